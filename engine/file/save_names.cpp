/*
 * Decides whether a text can serve as one file or folder name, refusing separators, wildcards,
 * double dots and the reserved device names.
 */
#include "engine/file/save_names.h"

#include <cwchar>

namespace mirel {

namespace {

wchar_t Upper(wchar_t c) {
  return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// CON, AUX.txt, com1 ...: the part before the first dot, in any case.
bool IsDeviceName(const std::wstring& name) {
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
  // Without a dot, find gives npos and the whole name is kept. "con .txt" is cut to "con ", then
  // to "con", and matches CON.
  std::wstring stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem) c = Upper(c);
  for (const wchar_t* device : kDevices) {
    if (stem == device) return true;
  }
  // The size test comes first so that stem[3] exists: COM1 matches, COM0 and COM10 do not.
  return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) && stem[3] >= L'1' &&
         stem[3] <= L'9';
}

}  // namespace

bool SaveNameAllowed(const std::wstring& name, bool saveFileName) {
  if (name.empty() || name.find(L"..") != std::wstring::npos) return false;
  for (wchar_t c : name) {
    if (c < 0x20 || wcschr(L"\\/:*?\"<>|", c) != nullptr) return false;
  }
  const wchar_t last = name.back();
  if (last == L'.' || last == L' ') return false;
  if (saveFileName && last == SAVE_TEMPORARY_SUFFIX) return false;
  return !IsDeviceName(name);
}

}  // namespace mirel
