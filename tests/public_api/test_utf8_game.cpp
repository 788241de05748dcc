// A game that writes its texts in UTF-8 (SetTextEncoding(TEXT_UTF8)), built
// as an outside project builds one: Japanese file names load, paths that code
// page 932 cannot hold are refused by every door that takes a path, with a
// line in Log.txt (which stays code page 932) and the reason handed back in
// UTF-8; the window shows a title code page 932 has no form for.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mirel.h"

namespace {

// The game's UTF-8 text: u8 literals keep their UTF-8 bytes, whatever the
// narrow literals of this program are compiled into.
const char* U8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

std::wstring Wide(const char* utf8) {
  wchar_t out[MAX_PATH] = {};
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out, MAX_PATH);
  return out;
}

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Files are made under their UTF-8 names through the wide calls.
void WriteFileNamed(const char* utf8Path, const std::vector<uint8_t>& bytes) {
  FILE* file = _wfopen(Wide(utf8Path).c_str(), L"wb");
  ASSERT_NE(file, nullptr) << utf8Path;
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

// A 32 × 16 24-bit picture, red left half, green right half.
std::vector<uint8_t> TwoColourBmp() {
  const int width = 32, height = 16, rowBytes = width * 3;
  std::vector<uint8_t> out = {'B', 'M'};
  Put(out, 54 + rowBytes * height, 4), Put(out, 0, 4), Put(out, 54, 4);
  Put(out, 40, 4), Put(out, width, 4), Put(out, height, 4), Put(out, 1, 2), Put(out, 24, 2);
  Put(out, 0, 4), Put(out, rowBytes * height, 4), Put(out, 2835, 4), Put(out, 2835, 4), Put(out, 0, 4), Put(out, 0, 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) Put(out, x < width / 2 ? 0xFF0000 : 0x00FF00, 3);
  return out;
}

// A tenth of a second of silence, 16-bit mono at 22050 Hz.
std::vector<uint8_t> ShortWav() {
  const int rate = 22050, samples = rate / 10;
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  Put(out, 36 + samples * 2, 4);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
  Put(out, 16, 4), Put(out, 1, 2), Put(out, 1, 2), Put(out, rate, 4), Put(out, rate * 2, 4), Put(out, 2, 2);
  Put(out, 16, 2);
  for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
  Put(out, samples * 2, 4);
  for (int i = 0; i < samples; ++i) Put(out, 0, 2);
  return out;
}

std::vector<std::string> LogLines() {
  std::ifstream in("Log.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    const size_t colon = line.find(':');
    line = colon == std::string::npos ? line : line.substr(colon + 1);
    line.erase(0, line.find_first_not_of('\t'));
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

bool Logged(const std::string& line) {
  for (const std::string& l : LogLines())
    if (l == line) return true;
  return false;
}

bool WaitForLoads() {
  for (int i = 0; i < 2000 && GetPendingAsyncCount() > 0; ++i) {
    if (PumpMessages() != 0) return false;
    WaitMilliseconds(5);
  }
  return GetPendingAsyncCount() == 0;
}

// Each door that takes a path, as a call that gives 0 when it did its work
// (its handles deleted again) and -1 when it refused.
struct PathDoor {
  const char* name;
  const char* extension;
  int (*call)(const char* path);
};

int LoadPicture(const char* path) {
  const int handle = LoadImageHandle(path);
  int width = 0, height = 0;
  const bool sized = handle != -1 && GetImageSize(handle, &width, &height) == 0 && width == 32 && height == 16;
  if (handle != -1) DeleteImageHandle(handle);
  return sized ? 0 : -1;
}

int LoadCells(const char* path) {
  int cells[2] = {0, 0};
  const int result = LoadImageDivided(path, 2, 2, 1, 16, 16, cells);
  for (int cell : cells)
    if (cell != -1) DeleteImageHandle(cell);
  return result;
}

int LoadSound(const char* path) {
  const int handle = LoadSoundHandle(path);
  if (handle != -1) DeleteSoundHandle(handle);
  return handle != -1 ? 0 : -1;
}

int SaveShot(const char* path) {
  if (SaveScreenshot(path) != 0) return -1;
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES ? 0 : -1;
}

// Queued: the path is converted at the call, so the game may even change the
// encoding before the load runs.
int LoadPictureQueued(const char* path) {
  SetAsyncLoading(1);
  const int handle = LoadImageHandle(path);
  SetAsyncLoading(0);
  SetTextEncoding(TEXT_CP932);
  const bool done = WaitForLoads();
  SetTextEncoding(TEXT_UTF8);
  int width = 0;
  const bool loaded = done && handle != -1 && GetImageSize(handle, &width, nullptr) == 0 && width == 32;
  if (handle != -1) DeleteImageHandle(handle);
  return loaded ? 0 : -1;
}

const PathDoor kDoors[] = {
    {"LoadImageHandle", ".bmp", LoadPicture},
    {"LoadImageDivided", ".bmp", LoadCells},
    {"LoadSoundHandle", ".wav", LoadSound},
    {"SaveScreenshot", ".bmp", SaveShot},
    {"LoadImageHandle, queued", ".bmp", LoadPictureQueued},
};

TEST(PublicApiUtf8, AGameWritingUtf8) {
  // Kept out of the checks' own text, which is code page 932.
  const char* title = U8(u8"Ærøskøbing の旅");
  const std::wstring titleShown = L"Ærøskøbing の旅";
  const char* unheldKey = U8(u8"Æble");
  ASSERT_EQ(SetTextEncoding(TEXT_UTF8), 0);
  ASSERT_EQ(SetWindowedMode(1), 0);
  ASSERT_EQ(SetScreenSize(320, 240), 0);
  ASSERT_EQ(SetWindowTitle(title), 0);
  ASSERT_EQ(StartEngine(), 0);

  // The window shows the title whole.
  std::vector<std::wstring> titles;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM list) {
        wchar_t text[128] = {};
        GetWindowTextW(window, text, 128);
        reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(text);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&titles));
  EXPECT_NE(std::find(titles.begin(), titles.end(), titleShown), titles.end());

  // Japanese names load; a name code page 932 has no form for is refused
  // even though the file is there, and so is malformed UTF-8.
  CreateDirectoryW(L"絵と音", nullptr);
  for (const char8_t* picture : {u8"絵と音/赤と緑.bmp", u8"Æble.bmp"}) WriteFileNamed(U8(picture), TwoColourBmp());
  for (const char8_t* sound : {u8"絵と音/赤と緑.wav", u8"Æble.wav"}) WriteFileNamed(U8(sound), ShortWav());
  ClearDrawTarget();
  for (const PathDoor& door : kDoors) {
    const std::string japanese =
        std::string(door.name == std::string("SaveScreenshot") ? U8(u8"絵と音/写真") : U8(u8"絵と音/赤と緑")) +
        door.extension;
    EXPECT_EQ(door.call(japanese.c_str()), 0) << door.name;

    const std::string unheld = U8(u8"Æble") + std::string(door.extension);
    EXPECT_EQ(door.call(unheld.c_str()), -1) << door.name;
    const std::string unheldLine = "ファイルパス ?ble" + std::string(door.extension) +
                                   " にはコードページ932で表せない文字が含まれているため使えません";
    EXPECT_TRUE(Logged(unheldLine)) << door.name;
    EXPECT_EQ(std::string(GetLastErrorText(0)),
              U8(u8"ファイルパス ?ble") + std::string(door.extension) +
                  U8(u8" にはコードページ932で表せない文字が含まれているため使えません"))
        << door.name;
    EXPECT_EQ(std::string(GetLastErrorText(1)), "the path ?ble" + std::string(door.extension) +
                                                    " holds characters code page 932 cannot hold, so it cannot be used")
        << door.name;

    const std::string malformed = "bad\xFF" + std::string(door.extension);
    EXPECT_EQ(door.call(malformed.c_str()), -1) << door.name;
    EXPECT_TRUE(Logged("ファイルパス bad?" + std::string(door.extension) + " は正しい UTF-8 ではないため使えません"))
        << door.name;
    EXPECT_EQ(std::string(GetLastErrorText(1)),
              "the path bad?" + std::string(door.extension) + " is not well-formed UTF-8")
        << door.name;
  }
  EXPECT_EQ(GetPendingAsyncCount(), 0);

  // Log lines are written in code page 932, '?' for what it cannot hold.
  EXPECT_EQ(WriteLogLine(title), 0);
  EXPECT_TRUE(Logged("?r?sk?bing の旅"));
  // The archive key is used in its code page 932 form.
  EXPECT_EQ(SetArchiveKey(U8(u8"秘密の鍵")), 0);
  EXPECT_EQ(SetArchiveKey(unheldKey), -1);
  EXPECT_STREQ(GetLastErrorText(1), "the archive key holds characters code page 932 cannot hold, so it cannot be used");
  EXPECT_EQ(SetArchiveKey(nullptr), 0);

  EXPECT_EQ(ShutdownEngine(), 0);
  ASSERT_EQ(SetTextEncoding(TEXT_CP932), 0);
}

}  // namespace
