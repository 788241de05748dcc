/*
 * Gathers facts about the machine at start-up, writes them to the log and keeps the operating
 * system text, processor count, speed and instruction-set flags in Engine().system for later use.
 * WriteSystemReport also raises the system timer's resolution and remembers the period in
 * gTimerPeriod, which EndFineTimerPeriod hands back. Both go through the winmm pointers, so the
 * report has to run after LoadSystemLibraries and the period must end before FreeSystemLibraries
 * clears them.
 */
#include "engine/core/system_report.h"

#include <windows.h>
#include <cpuid.h>
#include <x86intrin.h>

#include <cstdio>
#include <cstring>

#include "engine/core/clock.h"
#include "engine/core/engine_state.h"
#include "engine/core/log.h"
#include "engine/core/system_libraries.h"
#include "engine/core/format_text.h"

namespace mirel {

namespace {

// The time-stamp counter is timed over this long for the processor speed line.
constexpr int CPU_SPEED_INTERVAL_MS = 10;

UINT gTimerPeriod = 0;  // the period given to timeBeginPeriod, 0 when none

struct CpuInfo {
  bool hasCpuid, hasTsc, mmx, sse, sse2;
  // Twelve vendor characters and, below, 48 name characters, each with one byte more for the
  // terminator.
  char vendor[13];
  char name[49];
};

CpuInfo ReadCpuInfo() {
  // Zeroing everything leaves the flags false and both texts terminated, so an early return is a
  // valid "nothing known" answer.
  CpuInfo info = {};
  unsigned a, b, c, d;
  if (__get_cpuid(0, &a, &b, &c, &d) == 0) return info;
  info.hasCpuid = true;
  // CPUID leaf 0 spreads the vendor text over EBX, EDX, ECX in that order: "Genu", "ineI", "ntel".
  // Copying in register-letter order would scramble it.
  memcpy(info.vendor + 0, &b, 4);
  memcpy(info.vendor + 4, &d, 4);
  memcpy(info.vendor + 8, &c, 4);
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    info.hasTsc = (d >> 4) & 1;
    info.mmx = (d >> 23) & 1;
    info.sse = (d >> 25) & 1;
    info.sse2 = (d >> 26) & 1;
  }
  // The name takes three leaves, 0x80000002 to 0x80000004, of four 4-byte registers each, 48 bytes
  // in all. Unless the highest extended leaf covers them, the name stays empty and its log line is
  // left out.
  if (__get_cpuid(0x80000000, &a, &b, &c, &d) && a >= 0x80000004) {
    unsigned words[12];
    for (unsigned i = 0; i < 3; i++)
      __get_cpuid(0x80000002 + i, &words[i * 4], &words[i * 4 + 1], &words[i * 4 + 2], &words[i * 4 + 3]);
    memcpy(info.name, words, 48);
    info.name[48] = 0;
  }
  return info;
}

// The real version: GetVersionEx answers what the manifest lets it.
RTL_OSVERSIONINFOEXW RealVersion() {
  RTL_OSVERSIONINFOEXW v = {};
  v.dwOSVersionInfoSize = sizeof(v);
  using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);
  // ntdll is already mapped into the process, and GetModuleHandleA adds no reference, so nothing
  // has to be freed.
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
  if (rtlGetVersion == nullptr || rtlGetVersion(&v) != 0) {
    OSVERSIONINFOEXW old = {};
    old.dwOSVersionInfoSize = sizeof(old);
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&old));
    memcpy(&v, &old, sizeof(old) < sizeof(v) ? sizeof(old) : sizeof(v));
  }
  return v;
}

void WriteOsLine() {
  RTL_OSVERSIONINFOEXW v = RealVersion();
  char servicePack[128];
  WideCharToMultiByte(CP_ACP, 0, v.szCSDVersion, -1, servicePack, sizeof(servicePack), nullptr, nullptr);
  // Guarantees an end to the text even if the conversion ran out of room.
  servicePack[sizeof(servicePack) - 1] = 0;
  const char* extra = "";
  const char* word = WindowsVersionWord(v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion, servicePack[1], &extra);
  char windows[64];
  FormatText(windows, sizeof(windows), "Windows%s%s", word, extra);
  // The mask keeps the low word because Windows 9x puts its version in the high one: 0x040A08AE is
  // version 4.10, build 0x08AE = 2222.
  FormatText(Engine().system.osDescription, sizeof(Engine().system.osDescription), "%s ( Build %d %s )", windows,
             static_cast<int>(v.dwBuildNumber & 0xFFFF), servicePack);
  LogWrite("ＯＳ  ");
  LogWriteFormat("%s", Engine().system.osDescription);
}

}  // namespace

// Returns string literals, so the caller frees nothing; extra must not be null. A version outside
// the list gives an empty word, leaving just "Windows" and the build number in the log.
const char* WindowsVersionWord(unsigned platform, unsigned major, unsigned minor, char serviceLetter,
                               const char** extra) {
  *extra = "";
  switch (platform) {
    case VER_PLATFORM_WIN32s:
      return "3.1";
    case VER_PLATFORM_WIN32_WINDOWS:
      if (minor == 0) {
        if (serviceLetter == 'C') *extra = "OSR2";
        return "95";
      }
      if (minor == 10) {
        if (serviceLetter == 'A') *extra = "SE";
        return "98";
      }
      if (minor == 90) return "Me";
      return "";
    case VER_PLATFORM_WIN32_NT:
      if (major == 3) return "NT 3.51";
      if (major == 4) return "4.0";
      if (major == 5 && minor == 0) return "2000";
      if (major == 5 && minor == 1) return "XP";
      if (major == 6 && minor == 0) return "Vista";
      if (major == 6 && minor == 1) return "7";
      if (major == 6 && minor == 2) return "8";
      return "";
    default:
      return "";
  }
}

void WriteSystemReport(void) {
  LogWrite("システムの情報を出力します\n");
  // Paired with LogUnindent at the end; an early return in between would leave later log lines
  // indented.
  LogIndent();
  LogWriteFormat("Ｍｉｒｅｌライブラリ Ver%s", MIREL_VERSION_TEXT);

  SYSTEM_INFO system;
  GetSystemInfo(&system);
  Engine().system.logicalProcessors = static_cast<int>(system.dwNumberOfProcessors);
  LogWriteFormat("論理プロセッサの数 : %d", Engine().system.logicalProcessors);

  WriteOsLine();

  // The zero check stops a second report from raising the resolution again, since each
  // timeBeginPeriod needs its own timeEndPeriod with the same value. The period is stored only
  // once the call has succeeded.
  if (SystemLibraries().timeGetDevCaps && SystemLibraries().timeBeginPeriod && gTimerPeriod == 0) {
    TIMECAPS caps;
    if (SystemLibraries().timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR &&
        SystemLibraries().timeBeginPeriod(caps.wPeriodMin) == TIMERR_NOERROR) {
      gTimerPeriod = caps.wPeriodMin;
    }
  }

  CpuInfo cpu = ReadCpuInfo();
  Engine().system.hasMMX = cpu.mmx;
  Engine().system.hasSSE = cpu.mmx && cpu.sse;
  Engine().system.hasSSE2 = cpu.mmx && cpu.sse && cpu.sse2;
  // Each level implies the ones below it, and 2 is not used. A processor with SSE but no SSE2 gets
  // 4, so the log below names MMX and SSE only.
  Engine().system.cpuLevel = !cpu.hasCpuid ? 0 : !cpu.mmx ? 1 : !cpu.sse ? 3 : !cpu.sse2 ? 4 : 5;

  Engine().system.cpuSpeedMHz = 0;
  LARGE_INTEGER frequency, start, now;
  if (cpu.hasTsc && QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
    // Timed by the performance counter rather than the millisecond clock, a
    // short interval gives the same figure: start-up does not wait 100 ms for it.
    const LONGLONG interval = frequency.QuadPart * CPU_SPEED_INTERVAL_MS / 1000;
    QueryPerformanceCounter(&start);
    const unsigned long long startTicks = __rdtsc();
    // Spins instead of sleeping, and the real elapsed time is used afterwards, so overshooting the
    // interval does not skew the result. 30,000,000 ticks in 0.01 s give 3000 MHz, logged as
    // 3.00GHz.
    do {
      QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < interval);
    const unsigned long long ticks = __rdtsc() - startTicks;
    const double seconds = static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    Engine().system.cpuSpeedMHz = static_cast<int>(static_cast<double>(ticks) / seconds / 1e6);
    LogWriteFormat("ＣＰＵ動作速度：大体%.2fGHz", Engine().system.cpuSpeedMHz / 1000.0);
  }

  switch (Engine().system.cpuLevel) {
    case 0:
      LogWrite("ＣＰＵＩＤ命令は使えません\n");
      break;
    case 1:
      LogWrite("ＭＭＸは使えません\n");
      break;
    default:
      LogWrite("ＭＭＸ命令を使用します\n");
      if (Engine().system.cpuLevel >= 4) LogWrite("ＳＳＥ命令が使用可能です\n");
      if (Engine().system.cpuLevel >= 5) LogWrite("ＳＳＥ２命令が使用可能です\n");
      break;
  }

  if (cpu.hasCpuid) {
    // The fifth byte stays zero and terminates each four-character piece.
    char part[5] = {};
    LogWrite("ＣＰＵベンダ：");
    for (int i = 0; i < 3; i++) {
      memcpy(part, cpu.vendor + i * 4, 4);
      LogWrite(part);
    }
    LogWrite("\n");
    if (cpu.name[0] != 0) LogWriteFormat("ＣＰＵ名：%s", cpu.name);
  }
  LogUnindent();
}

void EndFineTimerPeriod(void) {
  if (gTimerPeriod != 0 && SystemLibraries().timeEndPeriod) SystemLibraries().timeEndPeriod(gTimerPeriod);
  // Clearing the period makes a second call harmless and lets a later start-up request it again.
  gTimerPeriod = 0;
}

}  // namespace mirel
