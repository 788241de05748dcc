// The hostile program: every public operation called with bad input, each
// case in a process of its own so that a crash or a hang shows as that case.
//
//   test_hostile.exe          runs every case as a child, one at a time (the
//                             engine refuses a second running copy), and lists
//                             the cases that failed, crashed or hung
//   test_hostile.exe <n>      runs case n: exit 0 when the result is the
//                             documented one, 1 (with what it got) when not
//   test_hostile.exe --list   prints the cases' numbers and names
//
// Written as a game is: the public header only. Fixtures are made in the
// working folder.
#include <windows.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mirel.h"

namespace {

// ---- Reporting -----------------------------------------------------------

bool gOk = true;

// Prints the mismatch and clears gOk, which RunOne turns into exit code 1. It does not stop the
// case, so one run can show several wrong results. The long long parameters take int results as
// well as 64-bit file sizes and positions.
void Fail(const char* what, long long got, long long wanted) {
  printf("    %s: got %lld, wanted %lld\n", what, got, wanted);
  gOk = false;
}

void Expect(const char* what, long long got, long long wanted) {
  if (got != wanted) Fail(what, got, wanted);
}

void ExpectTrue(const char* what, bool value) {
  if (!value) {
    printf("    %s: not so\n", what);
    gOk = false;
  }
}

// Undocumented results: only that the call returns one of the usual values.
void ExpectZeroOrMinusOne(const char* what, int got) {
  // When it does fail, the message shows 0 as the wanted value although -1 would have passed too.
  if (got != 0 && got != -1) Fail(what, got, 0);
}

// A failure the contract asks to be explained: the thread's last error is not empty.
void ExpectReason(const char* what) {
  // Language 0 is the logged text and 1 the English one; both have to be there. The check reads
  // whatever error was stored last, so it belongs close behind the refused call it is about.
  const char* logged = GetLastErrorText(0);
  const char* english = GetLastErrorText(1);
  if (logged == nullptr || english == nullptr || logged[0] == '\0' || english[0] == '\0') {
    printf("    %s: no last error text\n", what);
    gOk = false;
  }
}

void ExpectLastError(const char* what, const char* english) {
  // Compares the whole English text, unlike ExpectReason, which accepts any that is not empty.
  const char* got = GetLastErrorText(1);
  if (got == nullptr || strcmp(got, english) != 0) {
    printf("    %s: last error \"%s\", wanted \"%s\"\n", what, got ? got : "(null)", english);
    gOk = false;
  }
}

// ---- Fixtures --------------------------------------------------------------

constexpr const char* PICTURE = "hostile_pic.bmp";  // 32 x 16, 24-bit
constexpr const char* SOUND = "hostile_snd.wav";    // 0.2 s of 16-bit mono PCM
// The ending belongs to a picture but the content does not, so a loader has to notice it from the
// bytes.
constexpr const char* JUNK = "hostile_junk.png";    // not a picture nor a sound
// MakeFixtures creates this as a directory. Its name passes a check of the ending, and only
// opening it can fail.
constexpr const char* FOLDER = "hostile_folder.bmp";
constexpr const char* MISSING = "hostile_missing.bmp";

// Inside this namespace the plain name means this helper, which is why EndOnException writes
// ::WriteFile to reach the system's function.
void WriteFile(const char* name, const std::vector<unsigned char>& bytes) {
  FILE* file = fopen(name, "wb");
  if (file == nullptr) return;
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

// Low byte first, as both BMP and RIFF store numbers. Negative values come out in two's
// complement: -5000 is written as 78 EC.
void Put16(std::vector<unsigned char>& v, int x) {
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
void Put32(std::vector<unsigned char>& v, int x) {
  Put16(v, x & 0xFFFF);
  Put16(v, (x >> 16) & 0xFFFF);
}

// Builds the files from code, so the program needs no data beside it. It may run repeatedly: the
// files are overwritten, and creating a folder that exists already just fails without effect.
void MakeFixtures() {
  std::vector<unsigned char> bmp = {'B', 'M'};
  // A row is 32 * 3 = 96 bytes, a multiple of 4, so the padding a BMP row would otherwise need
  // does not arise. A different width would have to add it.
  const int width = 32, height = 16, row = width * 3;
  // The whole file is 54 header bytes plus 96 * 16 = 1536 pixel bytes, 1590 in all.
  Put32(bmp, 54 + row * height);
  Put32(bmp, 0);
  Put32(bmp, 54);
  Put32(bmp, 40);
  Put32(bmp, width);
  Put32(bmp, height);
  Put16(bmp, 1);
  Put16(bmp, 24);
  // The six zeros fill the rest of the 40-byte info header: 16 bytes are written from its size
  // field to the bit count, and 24 are left.
  for (int i = 0; i < 6; ++i) Put32(bmp, 0);
  for (int i = 0; i < row * height; ++i) bmp.push_back(static_cast<unsigned char>(i * 7));
  WriteFile(PICTURE, bmp);

  std::vector<unsigned char> wav = {'R', 'I', 'F', 'F'};
  // 22050 / 5 = 4410 samples are 0.2 s. The case on sound length expects 200 ms from exactly this
  // number.
  const int samples = 22050 / 5;
  // The RIFF size counts everything after itself: 36 header bytes and 4410 * 2 bytes of samples
  // make 8856.
  Put32(wav, 36 + samples * 2);
  // Going through a std::string leaves out the terminating zero that a loop over the literal
  // itself would append to the file.
  for (char c : std::string("WAVEfmt ")) wav.push_back(c);
  Put32(wav, 16);
  Put16(wav, 1);
  Put16(wav, 1);
  Put32(wav, 22050);
  // Bytes per second and, below it, bytes per sample frame follow from the format: 22050 * 2 =
  // 44100 and 1 channel * 2 bytes = 2. They must change along with the rate or the channel count.
  Put32(wav, 44100);
  Put16(wav, 2);
  Put16(wav, 16);
  for (char c : std::string("data")) wav.push_back(c);
  Put32(wav, samples * 2);
  // A sawtooth that repeats after 50 samples and runs from -5000 to 4800, well inside the 16-bit
  // range.
  for (int i = 0; i < samples; ++i) Put16(wav, (i % 50) * 200 - 5000);
  WriteFile(SOUND, wav);

  std::vector<unsigned char> junk;
  for (int i = 0; i < 300; ++i) junk.push_back(static_cast<unsigned char>(i * 37 + 11));
  WriteFile(JUNK, junk);
  CreateDirectoryA(FOLDER, nullptr);
  // Removes what an earlier run may have left under this name, since the cases rely on the file
  // not being there.
  DeleteFileA(MISSING);
}

// A relative path whose full form is far over the system's 259 bytes.
std::string LongPath(const char* ending) {
  return std::string(300, 'a') + ending;
}

// ---- Engine states ---------------------------------------------------------

enum class Needs { Nothing, Engine, EngineEnded };

// Windowed mode is chosen before StartEngine, so the engine comes up in a window. On failure the
// English reason is printed and false returned, and the caller must not go on.
bool Start() {
  SetWindowedMode(1);
  if (StartEngine() != 0) {
    printf("    StartEngine failed: %s\n", GetLastErrorText(1));
    return false;
  }
  return true;
}

// A failed load is recorded, but the -1 is still returned and goes into the case's next calls. The
// wanted 0 in the message only means a handle other than -1. LoadSound and MakeFont work the same
// way.
int LoadPicture() {
  int h = LoadImageHandle(PICTURE);
  if (h == -1) Fail("LoadImageHandle(fixture)", h, 0);
  return h;
}

int LoadSound() {
  int h = LoadSoundHandle(SOUND);
  if (h == -1) Fail("LoadSoundHandle(fixture)", h, 0);
  return h;
}

int MakeFont() {
  int h = CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, -1);
  if (h == -1) Fail("CreateFontHandle(default)", h, 0);
  return h;
}

// True when every pixel of a screenshot of the back buffer is black: drawing
// that should have drawn nothing left the cleared screen as it was.
bool ScreenIsBlack() {
  // The picture is judged through the public screenshot call and read back as a file, because the
  // program uses nothing but the public header.
  const char* name = "hostile_shot.bmp";
  if (SaveScreenshot(name) != 0) {
    printf("    SaveScreenshot failed\n");
    return false;
  }
  FILE* file = fopen(name, "rb");
  if (file == nullptr) return false;
  // 4 MiB hold the 640 x 480 screen with room to spare: at 4 bytes a pixel it takes 1228800 bytes
  // plus the header.
  std::vector<unsigned char> bytes(4 << 20);
  size_t size = fread(bytes.data(), 1, bytes.size(), file);
  fclose(file);
  if (size < 54) return false;
  // Bytes 10 onwards of a BMP header hold the offset of the pixels, low byte first; bytes 36 00 00
  // give 54. Starting there keeps the header, which is not zero, out of the test.
  size_t offset = bytes[10] | bytes[11] << 8 | bytes[12] << 16;
  for (size_t i = offset; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// ---- Cases -----------------------------------------------------------------

struct Case {
  // Printed by RunAll and --list. To pick a case on the command line its number is used, not this
  // name.
  const char* name;
  // The state RunOne brings about before calling run: Nothing leaves the engine alone, Engine
  // starts it, EngineEnded starts it and shuts it down again.
  Needs needs;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*run)();
};

// A case's number is its position here, so inserting one shifts the numbers of those behind it.
// Cases that need several runs of the engine are marked Nothing and call Start themselves.
const Case kCases[] = {
    // -- Core, no engine ------------------------------------------------------
    {"last error is empty and not null at first", Needs::Nothing,
     [] {
       ExpectTrue("GetLastErrorText(0) not null", GetLastErrorText(0) != nullptr);
       ExpectTrue("GetLastErrorText(1) not null", GetLastErrorText(1) != nullptr);
       // An unknown language must still give a usable string rather than null.
       ExpectTrue("GetLastErrorText(7) not null", GetLastErrorText(7) != nullptr);
       // The pointer is tested first, so a null answer is reported as a failure and not as a crash
       // of the case.
       ExpectTrue("empty", GetLastErrorText(0) && GetLastErrorText(0)[0] == '\0');
     }},
    {"RandomInt(INT_MAX) stays in 0..INT_MAX", Needs::Nothing,
     [] {
       for (int i = 0; i < 2000; ++i) {
         int r = RandomInt(INT_MAX);
         // Only the lower end can be tested, as no int is larger than INT_MAX. A generator that
         // computed INT_MAX + 1 as its range would overflow and could come out negative.
         if (r < 0) {
           Fail("RandomInt(INT_MAX)", r, 0);
           break;
         }
       }
     }},
    {"RandomInt(0) is 0", Needs::Nothing,
     [] {
       for (int i = 0; i < 100; ++i) Expect("RandomInt(0)", RandomInt(0), 0);
     }},
    {"RandomInt(-1) is 0, RandomInt(-2) and RandomInt(INT_MIN) are -1", Needs::Nothing,
     [] {
       // The argument is the largest result, so the number of possible values is one more. For -1
       // that is none, which still gives 0; below that the call answers -1.
       Expect("RandomInt(-1)", RandomInt(-1), 0);
       Expect("RandomInt(-2)", RandomInt(-2), -1);
       Expect("RandomInt(INT_MIN)", RandomInt(INT_MIN), -1);
     }},
    {"ReadAllKeyStates before start: -1, zero-filled, no input started", Needs::Nothing,
     [] {
       uint8_t keys[256];
       // The fill value differs from 0, so finding zeros afterwards proves that the refused call
       // wrote all 256 entries.
       memset(keys, 0xAB, sizeof(keys));
       Expect("ReadAllKeyStates", ReadAllKeyStates(keys), -1);
       for (int i = 0; i < 256; ++i) {
         if (keys[i] != 0) {
           Fail("key entry", keys[i], 0);
           break;
         }
       }
       // The -1 here shows that the read above did not start the input as a side effect.
       Expect("IsKeyDown after it", IsKeyDown(KEY_A), -1);
     }},
    {"ReadAllKeyStates(null) before start", Needs::Nothing,
     [] { Expect("ReadAllKeyStates(null)", ReadAllKeyStates(nullptr), -1); }},
    {"clocks and log before start", Needs::Nothing,
     [] {
       Expect("GetTimeMilliseconds", GetTimeMilliseconds(), -1);
       Expect("GetTimeMicroseconds", GetTimeMicroseconds(), -1);
       Expect("WriteLogLine", WriteLogLine("x"), -1);
       Expect("WriteLogLine(null)", WriteLogLine(nullptr), -1);
       Expect("GetPendingAsyncCount", GetPendingAsyncCount(), -1);
     }},
    {"input before start", Needs::Nothing,
     [] {
       PadState pad;
       Expect("IsKeyDown", IsKeyDown(KEY_A), -1);
       // The wheel answers 0 before the start, not -1 as the other input calls around it do.
       Expect("ReadMouseWheel", ReadMouseWheel(), 0);
       Expect("GetPadCount", GetPadCount(), -1);
       Expect("ReadPadState", ReadPadState(0, &pad), -1);
       Expect("ReadPadState(null)", ReadPadState(0, nullptr), -1);
     }},
    {"drawing before start is refused", Needs::Nothing,
     [] {
       Expect("ClearDrawTarget", ClearDrawTarget(), -1);
       Expect("SelectDrawTarget(BACK)", SelectDrawTarget(DRAW_TARGET_BACK), -1);
       Expect("DrawBoxShape", DrawBoxShape(0, 0, 10, 10, 0xFFFFFF), -1);
       Expect("DrawCircleShape", DrawCircleShape(5, 5, 5, 0xFFFFFF), -1);
       Expect("DrawLineShape", DrawLineShape(0, 0, 5, 5, 0xFFFFFF), -1);
       Expect("DrawPixel", DrawPixel(1, 1, 0xFFFFFF), -1);
       Expect("DrawImage", DrawImage(0, 0, 0, 0), -1);
       Expect("SetDrawFilter", SetDrawFilter(FILTER_NEAREST), -1);
     }},
    {"loaders before start are refused", Needs::Nothing,
     [] {
       // The files are made first, so that a refusal comes from the engine not running and not
       // from a missing file.
       MakeFixtures();
       int cells[4] = {7, 7, 7, 7};
       Expect("LoadImageHandle", LoadImageHandle(PICTURE), -1);
       Expect("LoadImageDivided", LoadImageDivided(PICTURE, 4, 2, 2, 16, 8, cells), -1);
       Expect("LoadSoundHandle", LoadSoundHandle(SOUND), -1);
       Expect("CreateFontHandle", CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, -1), -1);
       Expect("MakeDrawableImage", MakeDrawableImage(16, 16, 0), -1);
       Expect("SaveScreenshot", SaveScreenshot("hostile_before.bmp"), -1);
     }},
    {"text before start is refused", Needs::Nothing,
     [] {
       Expect("GetTextWidth", GetTextWidth("a", 0), -1);
       Expect("DrawTextWithFont", DrawTextWithFont(0, 0, "a", 0xFFFFFF, 0), -1);
       Expect("GetFormattedTextWidth", GetFormattedTextWidth(0, "%d", 1), -1);
       Expect("DrawTextInBox", DrawTextInBox(0, 0, 100, 100, "a", 0xFFFFFF, 0, 0), -1);
       int w = 0, h = 0;
       Expect("GetTextBoxSize", GetTextBoxSize("a", 0, 100, &w, &h), -1);
     }},
    {"sound calls before start are refused", Needs::Nothing,
     [] {
       int volume = 0;
       Expect("PlaySoundHandle", PlaySoundHandle(0, PLAY_BACK), -1);
       Expect("StopSoundHandle", StopSoundHandle(0), -1);
       Expect("IsSoundPlaying", IsSoundPlaying(0), -1);
       Expect("GetSoundVolume", GetSoundVolume(0, &volume), -1);
       Expect("GetSoundLength", GetSoundLength(0), -1);
       Expect("DeleteSoundHandle", DeleteSoundHandle(0), -1);
     }},
    {"ShutdownEngine before start is 0, twice", Needs::Nothing,
     [] {
       // Shutting down an engine that is not running counts as success, however often it is
       // called.
       Expect("ShutdownEngine", ShutdownEngine(), 0);
       Expect("ShutdownEngine again", ShutdownEngine(), 0);
     }},
    {"screen size out of range refused before start, size kept", Needs::Nothing,
     [] {
       // The first rows spoil one side at a time, so a check that looks only at the width or only
       // at the height is caught. The last two spoil both with extreme numbers.
       const int bad[][2] = {{0, 480},    {640, 0},    {-1, 480},          {640, -1},
                             {8193, 480}, {640, 8193}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}};
       for (const auto& size : bad) {
         Expect("SetScreenSize", SetScreenSize(size[0], size[1]), -1);
         int w = 0, h = 0;
         GetScreenSize(&w, &h);
         // 640 x 480 is the size in force when nothing has been set; a refused call must leave
         // both sides as they were.
         Expect("width kept", w, 640);
         Expect("height kept", h, 480);
       }
       ExpectReason("SetScreenSize refused");
     }},
    {"GetScreenSize with null pointers", Needs::Nothing,
     [] {
       Expect("GetScreenSize(null, null)", GetScreenSize(nullptr, nullptr), 0);
       int w = 0;
       // Each pointer may be left out separately, and the other one is still filled.
       Expect("GetScreenSize(&w, null)", GetScreenSize(&w, nullptr), 0);
       Expect("width", w, 640);
     }},
    {"colour depth out of range refused, depth kept", Needs::Nothing,
     [] {
       // The depth in force is remembered rather than written as a number, so the case holds
       // whatever the default is.
       const int before = GetColorDepth();
       for (int bits : {0, -1, 24, 7, 64, INT_MAX, INT_MIN}) {
         Expect("SetColorDepth", SetColorDepth(bits), -1);
         Expect("depth kept", GetColorDepth(), before);
       }
     }},
    {"window title: null, too long, bad code page text", Needs::Nothing,
     [] {
       Expect("SetWindowTitle(null)", SetWindowTitle(nullptr), -1);
       Expect("64 bytes", SetWindowTitle(std::string(64, 'x').c_str()), -1);
       Expect("300 bytes", SetWindowTitle(std::string(300, 'x').c_str()), -1);
       // 0x81 is the first half of a two-byte CP932 character, and here the text ends before the
       // second half.
       Expect("lone lead byte", SetWindowTitle("abc\x81"), -1);
       // The longest title that is accepted; one byte more is refused above.
       Expect("63 bytes", SetWindowTitle(std::string(63, 'x').c_str()), 0);
       Expect("empty", SetWindowTitle(""), 0);
     }},
    {"archive key: null, empty, too long", Needs::Nothing,
     [] {
       Expect("SetArchiveKey(null)", SetArchiveKey(nullptr), 0);
       Expect("SetArchiveKey(\"\")", SetArchiveKey(""), 0);
       // 255 bytes are the longest key accepted and 256 the shortest refused. The 100000 bytes
       // would overrun a fixed buffer if the length were checked only after copying.
       Expect("255 bytes", SetArchiveKey(std::string(255, 'k').c_str()), 0);
       Expect("256 bytes", SetArchiveKey(std::string(256, 'k').c_str()), -1);
       Expect("100000 bytes", SetArchiveKey(std::string(100000, 'k').c_str()), -1);
     }},
    {"settings that may be made before start", Needs::Nothing,
     [] {
       Expect("ForgetArchiveProbes", ForgetArchiveProbes(), 0);
       Expect("SetWaitVerticalSync(INT_MIN)", SetWaitVerticalSync(INT_MIN), 0);
       Expect("SetAsyncLoading(0)", SetAsyncLoading(0), 0);
       Expect("SetRandomSeed(UINT_MAX)", SetRandomSeed(UINT_MAX), 0);
       // Unlike the vertical sync setting, which takes any number, this one accepts only -1, 0 and
       // 1.
       Expect("SetMouseCursorVisible(2)", SetMouseCursorVisible(2), -1);
       Expect("SetMouseCursorVisible(INT_MIN)", SetMouseCursorVisible(INT_MIN), -1);
       Expect("SetMouseCursorVisible(-1)", SetMouseCursorVisible(-1), 0);
     }},
    {"waits of zero and negative length return", Needs::Nothing,
     [] {
       Expect("WaitMilliseconds(0)", WaitMilliseconds(0), 0);
       Expect("WaitMilliseconds(-1)", WaitMilliseconds(-1), 0);
       // INT_MIN is the awkward one: turned into an unsigned number it would be a wait of about
       // 24.8 days, which the parent would report as a hang.
       Expect("WaitMilliseconds(INT_MIN)", WaitMilliseconds(INT_MIN), 0);
     }},
    {"MakeColor with values outside 0..255 returns", Needs::Nothing,
     [] {
       MakeColor(-1, 256, INT_MAX);
       MakeColor(INT_MIN, INT_MIN, INT_MIN);
     }},
    {"pad operations before start", Needs::Nothing,
     [] {
       Expect("SetPadDeadZone", SetPadDeadZone(0, 0.5), -1);
       Expect("StartPadVibration", StartPadVibration(0, 500, 10), -1);
       Expect("StopPadVibration", StopPadVibration(0), -1);
     }},

    // -- Core, engine running -------------------------------------------------
    {"the seed set before start repeats the sequence", Needs::Nothing,
     [] {
       int first[8], second[8];
       // The seed is set before each start, so starting the engine must neither reseed the
       // generator nor draw numbers from it in a way that differs between two runs.
       SetRandomSeed(12345);
       if (!Start()) return;
       for (int& v : first) v = RandomInt(1000000);
       ShutdownEngine();
       SetRandomSeed(12345);
       if (!Start()) return;
       for (int& v : second) v = RandomInt(1000000);
       for (int i = 0; i < 8; ++i) Expect("value", second[i], first[i]);
     }},
    {"StartEngine twice", Needs::Engine, [] { Expect("StartEngine again", StartEngine(), 0); }},
    {"WriteLogLine: null, huge, format characters", Needs::Engine,
     [] {
       Expect("WriteLogLine(null)", WriteLogLine(nullptr), -1);
       Expect("100000 bytes", WriteLogLine(std::string(100000, 'x').c_str()), 0);
       // The line is text, not a format. If it were handed to printf as one, %s would read and %n
       // write through arguments that do not exist, and %8000000d would ask for 8 million
       // characters.
       Expect("percent signs", WriteLogLine("%s%s%s%n%8000000d"), 0);
       Expect("empty", WriteLogLine(""), 0);
     }},
    {"ReadAllKeyStates(null) after start", Needs::Engine,
     [] {
       Expect("ReadAllKeyStates(null)", ReadAllKeyStates(nullptr), -1);
       uint8_t keys[256];
       Expect("ReadAllKeyStates", ReadAllKeyStates(keys), 0);
     }},
    {"screen size out of range refused after start, drawing goes on", Needs::Engine,
     [] {
       for (auto size : {std::pair{0, 0}, {-5, 100}, {8193, 8193}, {INT_MAX, 480}, {640, INT_MIN}}) {
         // The bad sizes now meet a running engine with a window and a device, which a refusal
         // must leave untouched. The clear, box and present at the end check that.
         Expect("SetScreenSize", SetScreenSize(size.first, size.second), -1);
         int w = 0, h = 0;
         GetScreenSize(&w, &h);
         Expect("width kept", w, 640);
         Expect("height kept", h, 480);
       }
       ExpectReason("SetScreenSize refused");
       Expect("ClearDrawTarget", ClearDrawTarget(), 0);
       Expect("DrawBoxShape", DrawBoxShape(0, 0, 10, 10, MakeColor(255, 0, 0)), 0);
       Expect("PresentFrame", PresentFrame(), 0);
     }},
    {"full screen without the display mode: -1, stays windowed", Needs::Engine,
     [] {
       Expect("SetScreenSize(320, 240)", SetScreenSize(320, 240), 0);
       // Whether full screen at 320 x 240 is possible depends on the display, so both outcomes are
       // allowed and only the refused one is checked closely.
       int result = SetWindowedMode(0);
       if (result == 0) {
         // A display that has the mode: the switch is allowed and undone.
         SetWindowedMode(1);
       } else {
         Expect("SetWindowedMode(0)", result, -1);
         // A refused switch has to leave the window mode in force, and the engine must still be
         // able to draw and present.
         Expect("GetWindowedMode", GetWindowedMode(), 1);
         ExpectReason("full screen refused");
         Expect("ClearDrawTarget", ClearDrawTarget(), 0);
         Expect("PresentFrame", PresentFrame(), 0);
       }
     }},
    {"colour depth out of range after start", Needs::Engine,
     [] {
       const int before = GetColorDepth();
       Expect("SetColorDepth(24)", SetColorDepth(24), -1);
       Expect("SetColorDepth(-1)", SetColorDepth(-1), -1);
       Expect("depth kept", GetColorDepth(), before);
       Expect("PresentFrame", PresentFrame(), 0);
     }},
    {"PumpMessages and clocks after start", Needs::Engine,
     [] {
       Expect("PumpMessages", PumpMessages(), 0);
       ExpectTrue("GetTimeMilliseconds >= 0", GetTimeMilliseconds() >= 0);
       ExpectTrue("GetPendingAsyncCount >= 0", GetPendingAsyncCount() >= 0);
     }},

    // -- Draw targets and state -------------------------------------------------
    {"SelectDrawTarget: only back, front and drawable pictures", Needs::Engine,
     [] {
       // None of these numbers is one of the two screen targets or a drawable picture. Several lie
       // close to each other around zero, where a loose range check would let one through.
       for (int t : {-3, -5, -1, 0, 1, -6, INT_MAX, INT_MIN}) Expect("SelectDrawTarget", SelectDrawTarget(t), -1);
       Expect("BACK", SelectDrawTarget(DRAW_TARGET_BACK), 0);
       Expect("FRONT", SelectDrawTarget(DRAW_TARGET_FRONT), 0);
       Expect("BACK again", SelectDrawTarget(DRAW_TARGET_BACK), 0);
     }},
    {"SelectDrawTarget: a loaded picture is not a target", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadPicture();
       // The handle is live and of the picture kind, but only pictures from MakeDrawableImage can
       // be drawn into.
       Expect("SelectDrawTarget(picture)", SelectDrawTarget(h), -1);
     }},
    {"SelectDrawTarget: deleted drawable picture", Needs::Engine,
     [] {
       int d = MakeDrawableImage(32, 32, 0);
       Expect("SelectDrawTarget(drawable)", SelectDrawTarget(d), 0);
       // The back buffer is selected again before the deletion, so this case covers a picture that
       // is no longer the target. The next case deletes one while it is selected.
       Expect("SelectDrawTarget(BACK)", SelectDrawTarget(DRAW_TARGET_BACK), 0);
       Expect("DeleteImageHandle", DeleteImageHandle(d), 0);
       Expect("SelectDrawTarget(deleted)", SelectDrawTarget(d), -1);
       ExpectLastError("deleted target", "invalid handle");
     }},
    {"deleting the selected drawable picture, then drawing", Needs::Engine,
     [] {
       int d = MakeDrawableImage(32, 32, 1);
       Expect("SelectDrawTarget", SelectDrawTarget(d), 0);
       Expect("DeleteImageHandle", DeleteImageHandle(d), 0);
       // What drawing does once its target is gone is left open, so either result passes.
       // Selecting the back buffer afterwards must bring the engine back to normal.
       ExpectZeroOrMinusOne("DrawBoxShape", DrawBoxShape(0, 0, 10, 10, 0xFFFFFF));
       ExpectZeroOrMinusOne("ClearDrawTarget", ClearDrawTarget());
       Expect("SelectDrawTarget(BACK)", SelectDrawTarget(DRAW_TARGET_BACK), 0);
       Expect("PresentFrame", PresentFrame(), 0);
     }},
    {"drawing into itself is refused", Needs::Engine,
     [] {
       int d = MakeDrawableImage(32, 32, 0);
       Expect("SelectDrawTarget", SelectDrawTarget(d), 0);
       // The picture is at once the target and the source, which the call has to refuse instead of
       // reading from what it is writing.
       Expect("DrawImage(itself)", DrawImage(0, 0, d, 0), -1);
       Expect("SelectDrawTarget(BACK)", SelectDrawTarget(DRAW_TARGET_BACK), 0);
     }},
    {"ClearDrawTarget after shut-down", Needs::EngineEnded,
     [] {
       Expect("ClearDrawTarget", ClearDrawTarget(), -1);
       Expect("PresentFrame", PresentFrame(), -1);
     }},
    {"a cleared screen reads back black, a box does not", Needs::Engine,
     [] {
       Expect("ClearDrawTarget", ClearDrawTarget(), 0);
       // Checks ScreenIsBlack both ways, black after clearing and not black after a box. The cases
       // that expect nothing to be drawn rest on it.
       ExpectTrue("cleared screen black", ScreenIsBlack());
       Expect("DrawBoxShape", DrawBoxShape(10, 10, 20, 20, MakeColor(255, 255, 255)), 0);
       ExpectTrue("a box shows", !ScreenIsBlack());
     }},
    {"SetDrawArea upside down: 0, and nothing is drawn", Needs::Engine,
     [] {
       Expect("ClearDrawTarget", ClearDrawTarget(), 0);
       Expect("SetDrawArea", SetDrawArea(300, 300, 100, 100), 0);
       Expect("DrawBoxShape", DrawBoxShape(0, 0, 640, 480, MakeColor(255, 255, 255)), 0);
       // (200, 200) lies between the two corners, so it would show if the area were put the right
       // way round instead of being treated as empty.
       DrawPixel(200, 200, MakeColor(255, 255, 255));
       ExpectTrue("screen still black", ScreenIsBlack());
     }},
    {"SetDrawArea with extreme values", Needs::Engine,
     [] {
       Expect("SetDrawArea(min, min, max, max)", SetDrawArea(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 0);
       Expect("DrawBoxShape", DrawBoxShape(0, 0, 5, 5, 0xFFFFFF), 0);
       // The reversed extremes are accepted as well; the order of the corners is no error, it only
       // makes the area empty.
       Expect("SetDrawArea(max, max, min, min)", SetDrawArea(INT_MAX, INT_MAX, INT_MIN, INT_MIN), 0);
       Expect("ResetDrawArea", ResetDrawArea(), 0);
     }},
    {"DrawBoxShape upside down draws nothing", Needs::Engine,
     [] {
       Expect("ClearDrawTarget", ClearDrawTarget(), 0);
       const unsigned white = MakeColor(255, 255, 255);
       // The corners are not swapped: each of these boxes would be visible if they were. The call
       // still returns 0, as an inverted box is not an error.
       Expect("left > right", DrawBoxShape(300, 10, 100, 200, white), 0);
       Expect("top > bottom", DrawBoxShape(10, 300, 200, 100, white), 0);
       Expect("outline, left > right", DrawBoxShape(300, 10, 100, 200, white, 0), 0);
       // Left and right are equal, so the box is zero pixels wide.
       Expect("empty", DrawBoxShape(10, 10, 10, 200, white), 0);
       ExpectTrue("screen still black", ScreenIsBlack());
     }},
    {"DrawBoxShape with extreme corners", Needs::Engine,
     [] {
       // From INT_MIN to INT_MAX the width is 4294967295, which does not fit an int. Clipping has
       // to come before the sizes are worked out in 32 bits.
       Expect("whole range", DrawBoxShape(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0xFFFFFF), 0);
       Expect("outline", DrawBoxShape(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0xFFFFFF, 0), 0);
       Expect("PresentFrame", PresentFrame(), 0);
     }},
    {"DrawCircleShape with huge radius returns promptly", Needs::Engine,
     [] {
       // Stepping such a circle point by point would take about 1.5 billion steps. The cost must
       // follow the visible rows, or the parent ends the case after 60 s.
       Expect("filled INT_MAX", DrawCircleShape(320, 240, INT_MAX, 0xFFFFFF, 1), 0);
       Expect("outline INT_MAX", DrawCircleShape(320, 240, INT_MAX, 0xFFFFFF, 0), 0);
       Expect("far centre", DrawCircleShape(INT_MAX, INT_MIN, INT_MAX, 0xFFFFFF, 1), 0);
       Expect("PresentFrame", PresentFrame(), 0);
     }},
    {"DrawCircleShape with negative radius", Needs::Engine,
     [] {
       // A negative radius is refused here, while radius 0 is accepted and returns 0.
       Expect("r = -1", DrawCircleShape(320, 240, -1, 0xFFFFFF), -1);
       Expect("r = INT_MIN", DrawCircleShape(320, 240, INT_MIN, 0xFFFFFF, 0), -1);
       Expect("r = 0", DrawCircleShape(320, 240, 0, 0xFFFFFF), 0);
     }},
    {"DrawLineShape with extreme ends and thicknesses returns", Needs::Engine,
     [] {
       // Only the return is checked. The differences between these ends overflow an int, and the
       // extreme thicknesses do the same once they are doubled or negated.
       ExpectZeroOrMinusOne("far ends", DrawLineShape(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0xFFFFFF));
       ExpectZeroOrMinusOne("thickness 0", DrawLineShape(0, 0, 100, 100, 0xFFFFFF, 0));
       ExpectZeroOrMinusOne("thickness -1", DrawLineShape(0, 0, 100, 100, 0xFFFFFF, -1));
       ExpectZeroOrMinusOne("thickness INT_MAX", DrawLineShape(0, 0, 100, 100, 0xFFFFFF, INT_MAX));
       ExpectZeroOrMinusOne("thickness INT_MIN", DrawLineShape(0, 0, 100, 100, 0xFFFFFF, INT_MIN));
       Expect("PresentFrame", PresentFrame(), 0);
     }},
    {"DrawPixel far outside", Needs::Engine,
     [] {
       ExpectZeroOrMinusOne("DrawPixel", DrawPixel(INT_MAX, INT_MIN, 0xFFFFFF));
       ExpectZeroOrMinusOne("DrawPixel", DrawPixel(-1, 480, 0xFFFFFF));
     }},
    {"SetBlendMode out of range", Needs::Engine,
     [] {
       // A wrong mode is refused, whereas a parameter out of range is clamped and accepted.
       for (int mode : {-1, 5, 100, INT_MAX, INT_MIN}) Expect("SetBlendMode", SetBlendMode(mode, 255), -1);
       Expect("param INT_MAX clamped", SetBlendMode(BLEND_ALPHA, INT_MAX), 0);
       Expect("param INT_MIN clamped", SetBlendMode(BLEND_ADD, INT_MIN), 0);
       Expect("BLEND_NONE", SetBlendMode(BLEND_NONE, 0), 0);
     }},
    {"SetDrawBrightness and SetDrawFilter out of range", Needs::Engine,
     [] {
       // Brightness is clamped like the blend parameter, but a filter that does not exist is
       // refused.
       Expect("SetDrawBrightness clamped", SetDrawBrightness(INT_MAX, -5, INT_MIN), 0);
       Expect("SetDrawFilter(2)", SetDrawFilter(2), -1);
       Expect("SetDrawFilter(-1)", SetDrawFilter(-1), -1);
       Expect("SetDrawFilter(BILINEAR)", SetDrawFilter(FILTER_BILINEAR), 0);
     }},
    {"SetTransparentColor outside 0..255 returns", Needs::Engine,
     [] {
       ExpectZeroOrMinusOne("SetTransparentColor", SetTransparentColor(-1, 256, INT_MAX));
       ExpectZeroOrMinusOne("SetTransparentColor", SetTransparentColor(INT_MIN, INT_MIN, INT_MIN));
     }},
    {"SetDrawableImageResetHandler(null)", Needs::Engine,
     [] { Expect("null", SetDrawableImageResetHandler(nullptr), 0); }},

    // -- Pictures -------------------------------------------------------------
    {"LoadImageHandle: null, empty, missing, junk, folder", Needs::Engine,
     [] {
       MakeFixtures();
       Expect("null", LoadImageHandle(nullptr), -1);
       Expect("empty", LoadImageHandle(""), -1);
       // The file exists and can be opened, so this refusal has to come from decoding. The folder
       // and the missing file fail one step earlier.
       Expect("junk", LoadImageHandle(JUNK), -1);
       ExpectReason("junk");
       Expect("folder", LoadImageHandle(FOLDER), -1);
       Expect("missing", LoadImageHandle(MISSING), -1);
       ExpectReason("missing");
       const char* english = GetLastErrorText(1);
       // Both texts must contain the file name, as a message without it would not tell which of
       // many loads failed.
       ExpectTrue("the English reason names the file", strstr(english, MISSING) != nullptr);
       ExpectTrue("the logged reason names the file", strstr(GetLastErrorText(0), MISSING) != nullptr);
     }},
    {"LoadImageHandle with notTexture 1 and junk values", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadImageHandle(PICTURE, 1);
       ExpectTrue("loads", h != -1);
       int w = 0, height = 0;
       // The size confirms that the handle belongs to the fixture, which is 32 pixels wide, and is
       // not merely some number other than -1.
       Expect("GetImageSize", GetImageSize(h, &w, &height), 0);
       Expect("width", w, 32);
     }},
    {"LoadImageHandle: path over 259 bytes", Needs::Engine,
     [] {
       Expect("LoadImageHandle(300 bytes)", LoadImageHandle(LongPath(".bmp").c_str()), -1);
       ExpectReason("long path");
       // Far longer than the first path, so that a copy into a fixed buffer ahead of the length
       // check would go well past its end.
       Expect("LoadImageHandle(100000 bytes)", LoadImageHandle(std::string(100000, 'b').c_str()), -1);
     }},
    {"LoadImageHandle asynchronous: path over 259 bytes", Needs::Engine,
     [] {
       SetAsyncLoading(1);
       // The length is checked in the call itself, so it answers -1 at once even in asynchronous
       // mode instead of giving a handle that fails later.
       Expect("LoadImageHandle(300 bytes)", LoadImageHandle(LongPath(".bmp").c_str()), -1);
       ExpectReason("long path");
       int cells[2] = {5, 5};
       Expect("LoadImageDivided(300 bytes)", LoadImageDivided(LongPath(".bmp").c_str(), 2, 2, 1, 8, 8, cells), -1);
       SetAsyncLoading(0);
     }},
    {"LoadImageHandle asynchronous: missing file", Needs::Engine,
     [] {
       SetAsyncLoading(1);
       int h = LoadImageHandle(MISSING);
       while (GetPendingAsyncCount() > 0) WaitMilliseconds(5);
       SetAsyncLoading(0);
       // The missing file may be noticed at the call or only by the loader. If a handle was given
       // out, it must be refused for drawing once no load is pending.
       if (h != -1) Expect("DrawImage(failed async load)", DrawImage(0, 0, h, 0), -1);
     }},
    {"LoadImageDivided: path over 259 bytes", Needs::Engine,
     [] {
       int cells[4] = {5, 5, 5, 5};
       Expect("LoadImageDivided", LoadImageDivided(LongPath(".bmp").c_str(), 4, 2, 2, 8, 8, cells), -1);
       // The entries start as 5, so finding -1 shows that a refused call overwrote them and left
       // no old values that could pass for handles.
       for (int c : cells) Expect("cell", c, -1);
     }},
    {"LoadImageDivided: cells that do not fit the picture", Needs::Engine,
     [] {
       MakeFixtures();
       int cells[8];
       struct Bad {
         int count, columns, rows, w, h;
       };
       // Against the 32 x 16 fixture: 2 * 17 = 34 is too wide, 2 * 9 = 18 too high, 4 * 9 = 36 too
       // wide, and 33 is one pixel over. The rest make the product overflow an int, where a
       // wrapped result could seem to fit.
       const Bad bad[] = {{2, 2, 1, 17, 16},           {2, 1, 2, 32, 9},      {4, 4, 1, 9, 16},     {1, 1, 1, 33, 1},
                          {1, 1, 1, INT_MAX, INT_MAX}, {4, INT_MAX, 1, 8, 8}, {4, 2, INT_MAX, 8, 8}};
       for (const Bad& b : bad) {
         // Refilled for each row, or the -1 left by the row before would satisfy the check.
         for (int& c : cells) c = 5;
         Expect("LoadImageDivided", LoadImageDivided(PICTURE, b.count, b.columns, b.rows, b.w, b.h, cells), -1);
         for (int i = 0; i < b.count && i < 8; ++i) Expect("cell", cells[i], -1);
       }
       ExpectReason("cells that do not fit");
     }},
    {"LoadImageDivided: zero and negative counts and sizes", Needs::Engine,
     [] {
       MakeFixtures();
       int cells[8];
       struct Bad {
         int count, columns, rows, w, h;
       };
       // Some rows defeat a single simple check: -2 * -2 gives the right count of 4, and 2 *
       // INT_MIN wraps to 0 in 32 bits. In the row with count 5 the grid has only four cells.
       const Bad bad[] = {{4, 2, 2, 0, 8}, {4, 2, 2, 8, 0},   {4, 2, 2, -8, 8}, {4, 0, 2, 8, 8},
                          {4, 2, 0, 8, 8}, {4, -2, -2, 8, 8}, {5, 2, 2, 8, 8},  {4, 2, 2, INT_MIN, INT_MIN}};
       for (const Bad& b : bad) {
         for (int& c : cells) c = 5;
         Expect("LoadImageDivided", LoadImageDivided(PICTURE, b.count, b.columns, b.rows, b.w, b.h, cells), -1);
         for (int i = 0; i < b.count && i < 8; ++i) Expect("cell", cells[i], -1);
       }
       for (int& c : cells) c = 5;
       Expect("count 0", LoadImageDivided(PICTURE, 0, 2, 2, 8, 8, cells), -1);
       // With a count of 0 there is no entry to clear, so the array must stay as it was. A
       // negative count must not be taken for a huge unsigned one.
       Expect("untouched entry", cells[0], 5);
       Expect("count -1", LoadImageDivided(PICTURE, -1, 2, 2, 8, 8, cells), -1);
       Expect("count INT_MIN", LoadImageDivided(PICTURE, INT_MIN, 2, 2, 8, 8, cells), -1);
     }},
    {"LoadImageDivided: null handles and null path", Needs::Engine,
     [] {
       MakeFixtures();
       int cells[4] = {5, 5, 5, 5};
       Expect("null handles", LoadImageDivided(PICTURE, 4, 2, 2, 8, 8, nullptr), -1);
       Expect("null path", LoadImageDivided(nullptr, 4, 2, 2, 8, 8, cells), -1);
       // A null path is refused only after the entries have been set to -1, like the other
       // failures with a usable array.
       for (int c : cells) Expect("cell", c, -1);
       Expect("missing", LoadImageDivided(MISSING, 4, 2, 2, 8, 8, cells), -1);
       ExpectReason("missing sheet");
     }},
    {"LoadImageDivided: valid cells load", Needs::Engine,
     [] {
       MakeFixtures();
       int cells[4] = {5, 5, 5, 5};
       // Two columns of 16 and two rows of 8 fill the 32 x 16 picture exactly, the largest grid
       // that fits.
       Expect("LoadImageDivided", LoadImageDivided(PICTURE, 4, 2, 2, 16, 8, cells), 0);
       for (int c : cells) Expect("DrawImage(cell)", DrawImage(0, 0, c, 0), 0);
     }},
    {"DrawImage with bad handles", Needs::Engine,
     [] {
       MakeFixtures();
       // The font and the sound are live handles of another kind, which a mere check for a used
       // number would accept.
       int font = MakeFont();
       int sound = LoadSound();
       for (int h : {-1, 0, 1, INT_MAX, INT_MIN, 0x04000000, font, sound})
         Expect("DrawImage", DrawImage(0, 0, h, 0), -1);
     }},
    {"a deleted picture handle is refused by every picture operation", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadPicture();
       Expect("DeleteImageHandle", DeleteImageHandle(h), 0);
       int w, height;
       Expect("DrawImage", DrawImage(0, 0, h, 0), -1);
       // The reason is checked straight after the drawing call, before the calls below store their
       // own.
       ExpectLastError("DrawImage", "invalid handle");
       // The other calls get arguments that would be fine with a live picture, so the handle is
       // the only ground for refusing them.
       Expect("DrawImageRotated", DrawImageRotated(0, 0, 1.0, 0.0, h, 0, 0), -1);
       Expect("DrawImageRect", DrawImageRect(0, 0, 0, 0, 4, 4, h, 0), -1);
       Expect("DrawImageStretched", DrawImageStretched(0, 0, 10, 10, h, 0), -1);
       Expect("GetImageSize", GetImageSize(h, &w, &height), -1);
       Expect("DeleteImageHandle again", DeleteImageHandle(h), -1);
     }},
    {"a wrong-kind handle gives invalid handle", Needs::Engine,
     [] {
       MakeFixtures();
       int sound = LoadSound();
       int w, h;
       Expect("GetImageSize(sound)", GetImageSize(sound, &w, &h), -1);
       ExpectLastError("GetImageSize(sound)", "invalid handle");
     }},
    {"a stale picture handle stays refused after many creations", Needs::Engine,
     [] {
       int old = MakeDrawableImage(1, 1, 0);
       Expect("DeleteImageHandle", DeleteImageHandle(old), 0);
       // Each round may reuse the place the first picture had. The old number must still not be
       // given out again, as a stale copy of it would then reach a stranger's picture.
       for (int i = 0; i < 1100; ++i) {
         int h = MakeDrawableImage(1, 1, 0);
         if (h == old) {
           // The first number reported is the round in which the old value returned.
           Fail("the old value came back at creation", i, -1);
           break;
         }
         DeleteImageHandle(h);
       }
       Expect("DrawImage(old)", DrawImage(0, 0, old, 0), -1);
     }},
    {"DrawImageRect reaching outside the picture", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadPicture();
       Expect("srcX -1", DrawImageRect(0, 0, -1, 0, 4, 4, h, 0), -1);
       Expect("width too large", DrawImageRect(0, 0, 0, 0, 33, 4, h, 0), -1);
       // 30 + INT_MAX overflows an int and would come out negative, below the picture's width. A
       // check has to avoid that sum.
       Expect("huge width", DrawImageRect(0, 0, 30, 0, INT_MAX, 4, h, 0), -1);
       Expect("huge offset", DrawImageRect(0, 0, INT_MAX, INT_MAX, 4, 4, h, 0), -1);
       Expect("negative size", DrawImageRect(0, 0, 4, 4, -4, -4, h, 0), -1);
       // The rectangle that covers the picture exactly is allowed, so the limits themselves are
       // inside.
       Expect("inside", DrawImageRect(0, 0, 0, 0, 32, 16, h, 0, 1), 0);
     }},
    {"DrawImageRotated with NaN and infinite numbers", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadPicture();
       // NaN fails every ordered comparison, so a range check written as below or above would not
       // catch it. HUGE_VAL is infinity.
       const double nan = std::nan(""), inf = HUGE_VAL;
       ExpectZeroOrMinusOne("scale NaN", DrawImageRotated(100, 100, nan, 0.0, h, 0, 0));
       ExpectZeroOrMinusOne("angle NaN", DrawImageRotated(100, 100, 1.0, nan, h, 0, 0));
       ExpectZeroOrMinusOne("scale inf", DrawImageRotated(100, 100, inf, 0.0, h, 0, 0));
       ExpectZeroOrMinusOne("angle -inf", DrawImageRotated(100, 100, 1.0, -inf, h, 1, 1));
       ExpectZeroOrMinusOne("scale DBL_MAX", DrawImageRotated(100, 100, DBL_MAX, 1e300, h, 0, 0));
       ExpectZeroOrMinusOne("scale 0", DrawImageRotated(100, 100, 0.0, 0.0, h, 0, 0));
       ExpectZeroOrMinusOne("scale negative", DrawImageRotated(INT_MAX, INT_MIN, -1e9, 0.0, h, 0, 7));
       // The frame has to go out even with whatever vertices the odd numbers led to.
       Expect("PresentFrame", PresentFrame(), 0);
     }},
    {"DrawImageStretched with extreme and empty rectangles", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadPicture();
       // A rectangle without width is accepted and draws nothing, like the empty box.
       Expect("empty", DrawImageStretched(10, 10, 10, 50, h, 0), 0);
       ExpectZeroOrMinusOne("whole range", DrawImageStretched(INT_MIN, INT_MIN, INT_MAX, INT_MAX, h, 1));
       ExpectZeroOrMinusOne("mirrored range", DrawImageStretched(INT_MAX, INT_MAX, INT_MIN, INT_MIN, h, 0));
       Expect("PresentFrame", PresentFrame(), 0);
     }},
    {"DrawImage far outside the screen", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadPicture();
       ExpectZeroOrMinusOne("INT_MAX", DrawImage(INT_MAX, INT_MAX, h, 0));
       ExpectZeroOrMinusOne("INT_MIN", DrawImage(INT_MIN, INT_MIN, h, 1));
       Expect("PresentFrame", PresentFrame(), 0);
     }},
    {"GetImageSize with null pointers", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadPicture();
       Expect("GetImageSize(null, null)", GetImageSize(h, nullptr, nullptr), 0);
     }},
    {"MakeDrawableImage: zero, negative and huge sizes", Needs::Engine,
     [] {
       // One bad side at a time, then both. 65536 * 65536 is 2 to the power 32, which wraps to 0
       // in 32 bits, so a size computed that way would look harmless.
       const int bad[][2] = {{0, 10},     {10, 0},     {-1, 10},           {10, -1},      {INT_MAX, INT_MAX},
                             {100000, 1}, {1, 100000}, {INT_MIN, INT_MIN}, {65536, 65536}};
       for (const auto& size : bad) Expect("MakeDrawableImage", MakeDrawableImage(size[0], size[1], 1), -1);
       MakeDrawableImage(8, 8, 7);  // an odd withAlpha: only that it returns
     }},
    {"SaveScreenshot: null, empty, wrong ending, missing folder", Needs::Engine,
     [] {
       Expect("null", SaveScreenshot(nullptr), -1);
       Expect("empty", SaveScreenshot(""), -1);
       // The ending decides the file type, so an unknown or absent one is refused.
       Expect(".gif", SaveScreenshot("hostile.gif"), -1);
       Expect("no ending", SaveScreenshot("hostile"), -1);
       Expect("missing folder", SaveScreenshot("no_such_folder\\shot.bmp"), -1);
       ExpectReason("missing folder");
       // This name has an accepted ending, but a directory stands where the file would go.
       Expect("folder", SaveScreenshot(FOLDER), -1);
     }},
    {"SaveScreenshot: path over 259 bytes", Needs::Engine,
     [] {
       Expect("300 bytes", SaveScreenshot(LongPath(".bmp").c_str()), -1);
       ExpectReason("long path");
     }},

    // -- Fonts and text -------------------------------------------------------
    {"CreateFontHandle: sizes out of range", Needs::Engine,
     [] {
       for (int size : {0, -2, INT_MIN, INT_MAX, 100000, 70000}) {
         Expect("CreateFontHandle", CreateFontHandle(nullptr, size, -1, -1, -1, -1, 0, -1), -1);
       }
       ExpectReason("font size refused");
       // FONT_DEFAULT is accepted as a size, although 0 and the other negative sizes above are
       // not.
       int h = CreateFontHandle(nullptr, FONT_DEFAULT, -1, -1, -1, -1, 0, -1);
       ExpectTrue("FONT_DEFAULT", h != -1);
       ExpectTrue("size 256", CreateFontHandle(nullptr, 256, -1, -1, -1, -1, 0, -1) != -1);
     }},
    {"CreateFontHandle: odd arguments return", Needs::Engine,
     [] {
       int results[] = {
           CreateFontHandle(std::string(300, 'f').c_str(), 16, -1, -1, -1, -1, 0, -1),
           CreateFontHandle("", 16, INT_MAX, 99, -5, INT_MAX, 7, -1),
           CreateFontHandle(nullptr, 16, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, -1),
           CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, 12345),
           CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, INT_MIN),
       };
       // It is left open which of these the engine accepts. A handle it does give must work,
       // though, so each one is measured.
       for (int h : results) {
         if (h != -1) ExpectTrue("a made font measures", GetTextWidth("abc", h) >= 0);
       }
     }},
    {"font handles run out with a reason", Needs::Engine,
     [] {
       int made = 0;
       // Nothing is deleted in between, so each round uses up another handle. The loop ends at the
       // first refusal, and 60 only keeps it finite if there were no limit.
       for (int i = 0; i < 60; ++i) {
         if (CreateFontHandle(nullptr, 12, -1, -1, -1, -1, 0, -1) == -1) break;
         ++made;
       }
       ExpectTrue("some fonts made", made > 0);
       ExpectTrue("a limit exists", made < 60);
       ExpectReason("font handles full");
     }},
    {"DrawTextWithFont and GetTextWidth: null and empty text, bad handles", Needs::Engine,
     [] {
       int f = MakeFont();
       Expect("DrawTextWithFont(null)", DrawTextWithFont(0, 0, nullptr, 0xFFFFFF, f), -1);
       Expect("DrawTextWithFont(\"\")", DrawTextWithFont(0, 0, "", 0xFFFFFF, f), 0);
       // Empty text would draw nothing anyway, but a bad handle is still reported. The handle
       // therefore has to be checked before the shortcut for empty text.
       Expect("DrawTextWithFont(\"\", -1)", DrawTextWithFont(0, 0, "", 0xFFFFFF, -1), -1);
       Expect("DrawTextWithFont(null, -1)", DrawTextWithFont(0, 0, nullptr, 0xFFFFFF, -1), -1);
       Expect("GetTextWidth(null)", GetTextWidth(nullptr, f), -1);
       Expect("GetTextWidth(\"\")", GetTextWidth("", f), 0);
       Expect("GetTextWidth(\"\", -1)", GetTextWidth("", -1), -1);
       Expect("GetTextWidth(\"\", INT_MAX)", GetTextWidth("", INT_MAX), -1);
       Expect("DrawTextWithFont(\"\", INT_MIN)", DrawTextWithFont(0, 0, "", 0, INT_MIN), -1);
     }},
    {"font files, measures, text encoding and hot reload before start", Needs::Nothing,
     [] {
       char name[8];
       int w = 0, h = 0;
       Expect("LoadFontFile", LoadFontFile("hostile.ttf"), -1);
       Expect("LoadFontFile(null)", LoadFontFile(nullptr), -1);
       Expect("DeleteFontFile", DeleteFontFile(0), -1);
       Expect("GetFontFileFamilyName", GetFontFileFamilyName(0, 0, name, sizeof name), -1);
       Expect("GetTextSize", GetTextSize("a", 0, &w, &h), -1);
       Expect("GetFontLineHeight", GetFontLineHeight(0), -1);
       Expect("SetTextEncoding(INT_MIN)", SetTextEncoding(INT_MIN), -1);
       Expect("SetTextEncoding(2)", SetTextEncoding(2), -1);
       // After two refused values the encoding must still be the one in force from the start.
       Expect("GetTextEncoding unchanged", GetTextEncoding(), TEXT_CP932);
       Expect("SetHotReload(2)", SetHotReload(2), -1);
       Expect("SetHotReload(INT_MIN)", SetHotReload(INT_MIN), -1);
       Expect("SetHotReload(0)", SetHotReload(0), 0);
     }},
    {"font files and measures: bad handles, null and huge arguments, files that are no fonts", Needs::Engine,
     [] {
       int f = MakeFont();
       char name[8] = "x";
       int w = 7, h = 7;
       Expect("LoadFontFile(null)", LoadFontFile(nullptr), -1);
       Expect("LoadFontFile(missing)", LoadFontFile("no_such_font.ttf"), -1);
       Expect("LoadFontFile(a picture)", LoadFontFile(PICTURE), -1);
       // The last entry is a live handle from CreateFontHandle. Font files have handles of their
       // own, so it has to be refused here.
       for (int bad : {-1, 0, INT_MIN, INT_MAX, f}) {
         Expect("DeleteFontFile(bad)", DeleteFontFile(bad), -1);
         Expect("GetFontFileFamilyName(bad)", GetFontFileFamilyName(bad, 0, name, sizeof name), -1);
       }
       Expect("GetTextSize(-1)", GetTextSize("a", -1, &w, &h), -1);
       Expect("GetTextSize(INT_MIN)", GetTextSize("a", INT_MIN, &w, &h), -1);
       Expect("GetTextSize(null)", GetTextSize(nullptr, f, &w, &h), -1);
       // Joins both values in one comparison: they were set to 7, and 7 * 100 + 7 = 707 only if
       // the refused calls wrote to neither.
       Expect("GetTextSize untouched", w * 100 + h, 707);
       // Both sizes may be left out, and the empty line in the middle of the text is no error.
       Expect("GetTextSize(null sizes)", GetTextSize("a\n\nb", f, nullptr, nullptr), 0);
       Expect("GetFontLineHeight(-1)", GetFontLineHeight(-1), -1);
       Expect("GetFontLineHeight(INT_MAX)", GetFontLineHeight(INT_MAX), -1);
       ExpectTrue("GetFontLineHeight(font) > 0", GetFontLineHeight(f) > 0);
       Expect("SetTextEncoding(INT_MAX)", SetTextEncoding(INT_MAX), -1);
       Expect("SetHotReload(-1)", SetHotReload(-1), -1);
     }},
    {"text boxes and ruby: bad handles, null text, inverted, empty and huge boxes", Needs::Engine,
     [] {
       int f = MakeFont();
       Expect("DrawTextInBox(-1)", DrawTextInBox(0, 0, 100, 100, "a", 0xFFFFFF, -1, 0), -1);
       Expect("DrawTextInBox(INT_MIN)", DrawTextInBox(0, 0, 100, 100, "a", 0xFFFFFF, INT_MIN, 0), -1);
       Expect("DrawTextInBox(null)", DrawTextInBox(0, 0, 100, 100, nullptr, 0xFFFFFF, f, 0), -1);
       // An inverted text box is refused, unlike DrawBoxShape, which returns 0 for one. An empty
       // text box, two lines down, is accepted.
       Expect("DrawTextInBox inverted", DrawTextInBox(100, 100, 0, 0, "a", 0xFFFFFF, f, 0), -1);
       Expect("DrawTextInBox align", DrawTextInBox(0, 0, 100, 100, "a", 0xFFFFFF, f, INT_MIN), -1);
       Expect("DrawTextInBox empty box", DrawTextInBox(5, 5, 5, 100, "a", 0xFFFFFF, f, 0), 0);
       // Width and height of this box do not fit an int, which matters most for the right and
       // centred alignments because they compute from the far edge.
       Expect("DrawTextInBox whole plane",
              DrawTextInBox(INT_MIN, INT_MIN, INT_MAX, INT_MAX, "a b\nc", 0xFFFFFF, f, TEXT_ALIGN_RIGHT), 0);
       Expect("DrawTextInBox whole plane, vertical",
              DrawTextInBox(INT_MIN, INT_MIN, INT_MAX, INT_MAX, "a b\nc", 0xFFFFFF, f, TEXT_ALIGN_CENTER, 0, 1), 0);
       // The box is narrower than a character. Wrapping must still move on through the text;
       // waiting for a character to fit would not end.
       Expect("DrawTextInBox one pixel", DrawTextInBox(0, 0, 1, 1000, "abc def", 0xFFFFFF, f, 0), 0);
       int w = 7, h = 7;
       Expect("GetTextBoxSize(-1)", GetTextBoxSize("a", -1, 100, &w, &h), -1);
       Expect("GetTextBoxSize(null)", GetTextBoxSize(nullptr, f, 100, &w, &h), -1);
       Expect("GetTextBoxSize(width 0)", GetTextBoxSize("a", f, 0, &w, &h), -1);
       Expect("GetTextBoxSize(width INT_MIN)", GetTextBoxSize("a", f, INT_MIN, &w, &h), -1);
       Expect("GetTextBoxSize untouched", w * 100 + h, 707);
       // The largest width is accepted with both sizes left out, whereas 0 and negative widths are
       // refused above.
       Expect("GetTextBoxSize(null sizes)", GetTextBoxSize("a", f, INT_MAX, nullptr, nullptr), 0);
       Expect("SetRubyMarkup(INT_MIN)", SetRubyMarkup(INT_MIN), 0);
       // Markup left open at the end of the text must not make the search for its end run past the
       // terminator.
       Expect("ruby unclosed", DrawTextInBox(0, 0, 1, 1, "\x8a\xbf\x8e\x9a\x81\x73", 0xFFFFFF, f, 0), 0);
       Expect("SetRubyMarkup(0)", SetRubyMarkup(0), 0);
     }},
    {"a deleted font handle", Needs::Engine,
     [] {
       int f = MakeFont();
       Expect("DeleteFontHandle", DeleteFontHandle(f), 0);
       Expect("DrawTextWithFont", DrawTextWithFont(0, 0, "a", 0xFFFFFF, f), -1);
       // Empty text does not hide the deleted handle.
       Expect("DrawTextWithFont(\"\")", DrawTextWithFont(0, 0, "", 0xFFFFFF, f), -1);
       Expect("GetTextWidth", GetTextWidth("a", f), -1);
       Expect("GetFormattedTextWidth", GetFormattedTextWidth(f, "%d", 1), -1);
       Expect("DeleteFontHandle again", DeleteFontHandle(f), -1);
       ExpectReason("deleted font");
     }},
    {"a picture handle used as a font", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadPicture();
       Expect("DrawTextWithFont", DrawTextWithFont(0, 0, "a", 0xFFFFFF, h), -1);
       Expect("GetTextWidth", GetTextWidth("a", h), -1);
       Expect("DeleteFontHandle", DeleteFontHandle(h), -1);
       int w = 0;
       // Trying to delete the picture as a font must have left it alone. The height pointer is
       // null because only the result counts.
       Expect("the picture survives", GetImageSize(h, &w, nullptr), 0);
     }},
    {"text far outside, vertical and very long", Needs::Engine,
     [] {
       int f = MakeFont();
       ExpectZeroOrMinusOne("INT_MAX", DrawTextWithFont(INT_MAX, INT_MAX, "abc", 0xFFFFFF, f));
       ExpectZeroOrMinusOne("INT_MIN", DrawTextWithFont(INT_MIN, INT_MIN, "abc", 0xFFFFFF, f, 0, 1));
       ExpectZeroOrMinusOne("vertical 7", DrawTextWithFont(0, 0, "abc", 0xFFFFFF, f, 0, 7));
       const std::string lots(100000, 'w');
       ExpectZeroOrMinusOne("100000 characters", DrawTextWithFont(0, 0, lots.c_str(), 0xFFFFFF, f));
       // Compared with 0 only: the width may be large or refused, but must not come out as if the
       // text were empty.
       ExpectTrue("width of 100000 characters", GetTextWidth(lots.c_str(), f) != 0);
       ExpectZeroOrMinusOne("lone lead byte", DrawTextWithFont(0, 0, "a\x81", 0xFFFFFF, f));
       // The second byte of the character is missing. Reading it anyway would go past the
       // terminating zero.
       ExpectTrue("width of a lone lead byte", GetTextWidth("a\x81", f) >= -1);
     }},
    {"formatted text: width 8000000", Needs::Engine,
     [] {
       int f = MakeFont();
       // The format is tiny but asks for 8 million characters. It must be refused before
       // formatting, with a reason, instead of filling a buffer that size.
       Expect("DrawFormattedTextWithFont", DrawFormattedTextWithFont(0, 0, 0xFFFFFF, f, "%8000000d", 1), -1);
       ExpectReason("huge width");
       Expect("GetFormattedTextWidth", GetFormattedTextWidth(f, "%8000000d", 1), -1);
     }},
    {"formatted text: * width INT_MAX", Needs::Engine,
     [] {
       int f = MakeFont();
       Expect("DrawFormattedTextWithFont", DrawFormattedTextWithFont(0, 0, 0xFFFFFF, f, "%*d", INT_MAX, 1), -1);
       Expect("GetFormattedTextWidth", GetFormattedTextWidth(f, "%*d", INT_MAX, 1), -1);
       // A negative * width means left alignment with the positive width, and the positive of
       // INT_MIN does not fit an int.
       Expect("* width INT_MIN", GetFormattedTextWidth(f, "%*d", INT_MIN, 1), -1);
     }},
    {"formatted text: precision 2147483647", Needs::Engine,
     [] {
       int f = MakeFont();
       Expect("DrawFormattedTextWithFont", DrawFormattedTextWithFont(0, 0, 0xFFFFFF, f, "%.2147483647f", 1.0), -1);
       Expect("GetFormattedTextWidth", GetFormattedTextWidth(f, "%.2147483647f", 1.0), -1);
       // The output would be three characters long, yet the precision alone is enough for the
       // refusal. The limit applies to the numbers in the format, not to the length of the result.
       Expect("* precision", GetFormattedTextWidth(f, "%.*s", INT_MAX, "abc"), -1);
       Expect("precision 3000", GetFormattedTextWidth(f, "%.3000d", 1), -1);
     }},
    {"formatted text: null format, largest allowed width", Needs::Engine,
     [] {
       int f = MakeFont();
       Expect("null format", DrawFormattedTextWithFont(0, 0, 0xFFFFFF, f, nullptr), -1);
       Expect("null format width", GetFormattedTextWidth(f, nullptr), -1);
       // 2047 is the largest width allowed and 2048 the first refused, so a change to the limit
       // has to move both lines.
       ExpectTrue("width 2047", GetFormattedTextWidth(f, "%2047d", 1) > 0);
       Expect("width 2048", GetFormattedTextWidth(f, "%2048d", 1), -1);
       Expect("empty format", GetFormattedTextWidth(f, ""), 0);
       Expect("bad handle", DrawFormattedTextWithFont(0, 0, 0xFFFFFF, -1, "%d", 1), -1);
     }},
    {"formatted text: long results are cut", Needs::Engine,
     [] {
       int f = MakeFont();
       const std::string lots(5000, 'x');
       // Here the length comes from the argument, not from a width in the format, so the text is
       // not refused for its format. At 10000 bytes it must be cut instead of overrunning the
       // buffer.
       ExpectZeroOrMinusOne("%s of 5000 bytes",
                            DrawFormattedTextWithFont(0, 0, 0xFFFFFF, f, "%s%s", lots.c_str(), lots.c_str()));
       ExpectTrue("width", GetFormattedTextWidth(f, "%s", lots.c_str()) > 0);
     }},

    // -- Input ----------------------------------------------------------------
    {"IsKeyDown outside 0..255", Needs::Engine,
     [] {
       for (int code : {-1, 256, INT_MAX, INT_MIN, 1000}) Expect("IsKeyDown", IsKeyDown(code), -1);
       // The first and last valid codes answer 0, key up, which sets them apart from the -1 for
       // codes outside.
       Expect("IsKeyDown(0)", IsKeyDown(0), 0);
       Expect("IsKeyDown(255)", IsKeyDown(255), 0);
     }},
    {"mouse with null pointers", Needs::Engine,
     [] {
       // Either coordinate may be left out, as with the size calls.
       Expect("ReadMousePosition(null, null)", ReadMousePosition(nullptr, nullptr), 0);
       ExpectTrue("ReadMouseButtons", ReadMouseButtons() >= 0);
       Expect("SetMouseCursorVisible(5)", SetMouseCursorVisible(5), -1);
       Expect("SetMouseCursorVisible(0)", SetMouseCursorVisible(0), 0);
       Expect("SetMouseCursorVisible(1)", SetMouseCursorVisible(1), 0);
     }},
    {"pads: numbers out of range and null out", Needs::Engine,
     [] {
       PadState state;
       const int count = GetPadCount();
       ExpectTrue("GetPadCount >= 0", count >= 0);
       // Pads are numbered from 0, so count itself is the first number without a pad, whether or
       // not pads are connected to the machine.
       for (int pad : {-1, INT_MIN, INT_MAX, count}) {
         memset(&state, 0x5A, sizeof(state));
         Expect("ReadPadState", ReadPadState(pad, &state), -1);
         Expect("SetPadDeadZone", SetPadDeadZone(pad, 0.5), -1);
         Expect("StartPadVibration", StartPadVibration(pad, 500, 100), -1);
         Expect("StopPadVibration", StopPadVibration(pad), -1);
       }
       Expect("ReadPadState(0, null)", ReadPadState(0, nullptr), -1);
     }},
    {"pads: dead zones and powers out of range", Needs::Engine,
     [] {
       const double nan = std::nan(""), inf = HUGE_VAL;
       // NaN has to be caught separately, since it is neither below 0 nor above 1.
       for (double zone : {nan, inf, -inf, -0.1, 1.5, DBL_MAX}) Expect("SetPadDeadZone", SetPadDeadZone(0, zone), -1);
       Expect("power 1001", StartPadVibration(0, 1001, 10), -1);
       Expect("power -1", StartPadVibration(0, -1, 10), -1);
       // -2 is below the range for the time, just as 1001 and -1 are outside the range for the
       // power.
       Expect("milliseconds -2", StartPadVibration(0, 500, -2), -1);
       Expect("INT_MIN", StartPadVibration(0, INT_MIN, INT_MIN), -1);
     }},

    // -- Sound ----------------------------------------------------------------
    {"LoadSoundHandle: null, empty, missing, junk, folder", Needs::Engine,
     [] {
       MakeFixtures();
       Expect("null", LoadSoundHandle(nullptr), -1);
       Expect("empty", LoadSoundHandle(""), -1);
       Expect("missing", LoadSoundHandle("hostile_missing.wav"), -1);
       ExpectReason("missing");
       ExpectTrue("the reason names the file", strstr(GetLastErrorText(1), "hostile_missing.wav") != nullptr);
       // The junk file has a picture's ending, but it exists and can be read, so the refusal must
       // come from its content.
       Expect("junk", LoadSoundHandle(JUNK), -1);
       ExpectReason("junk");
       Expect("folder", LoadSoundHandle(FOLDER), -1);
     }},
    {"LoadSoundHandle: path over 259 bytes", Needs::Engine,
     [] {
       Expect("300 bytes", LoadSoundHandle(LongPath(".wav").c_str()), -1);
       ExpectReason("long path");
       SetAsyncLoading(1);
       // As with pictures, the length is refused by the call itself and not left to the loader.
       Expect("300 bytes, asynchronous", LoadSoundHandle(LongPath(".wav").c_str()), -1);
       SetAsyncLoading(0);
     }},
    {"LoadSoundHandle: odd buffer counts and share handles return", Needs::Engine,
     [] {
       MakeFixtures();
       for (int count : {0, -1, INT_MIN, INT_MAX, 100000}) {
         int h = LoadSoundHandle(SOUND, count);
         // An odd count may be refused or adjusted. If a handle comes back, it has to be playable.
         if (h != -1) Expect("plays", PlaySoundHandle(h, PLAY_BACK), 0);
       }
       int picture = LoadPicture();
       // The last value is a live handle, but a picture's, so it cannot be taken for a sound to
       // share with.
       for (int share : {INT_MAX, INT_MIN, 0, picture}) {
         int h = LoadSoundHandle(SOUND, 3, share);
         if (h != -1) Expect("plays", PlaySoundHandle(h, PLAY_BACK), 0);
       }
     }},
    {"sound operations on bad handles", Needs::Engine,
     [] {
       MakeFixtures();
       int picture = LoadPicture();
       int volume, pan;
       for (int h : {-1, 0, INT_MAX, INT_MIN, picture}) {
         Expect("PlaySoundHandle", PlaySoundHandle(h, PLAY_BACK), -1);
         Expect("StopSoundHandle", StopSoundHandle(h), -1);
         Expect("IsSoundPlaying", IsSoundPlaying(h), -1);
         // This call takes the position first and the handle second, the reverse of the others in
         // the loop.
         Expect("SetSoundLoopStart", SetSoundLoopStart(0, h), -1);
         Expect("SetSoundVolume", SetSoundVolume(h, 0), -1);
         Expect("GetSoundVolume", GetSoundVolume(h, &volume), -1);
         Expect("SetSoundPan", SetSoundPan(h, 0), -1);
         Expect("GetSoundPan", GetSoundPan(h, &pan), -1);
         Expect("SetSoundFrequency", SetSoundFrequency(h, 0), -1);
         Expect("GetSoundFrequency", GetSoundFrequency(h), -1);
         Expect("GetSoundLength", GetSoundLength(h), -1);
         Expect("GetSoundPosition", GetSoundPosition(h), -1);
         Expect("DeleteSoundHandle", DeleteSoundHandle(h), -1);
       }
       int w = 0;
       // The picture's handle went through every sound call above, the deletion included, and must
       // still be intact.
       Expect("the picture survives", GetImageSize(picture, &w, nullptr), 0);
     }},
    {"a deleted sound handle", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadSound();
       Expect("DeleteSoundHandle", DeleteSoundHandle(h), 0);
       Expect("PlaySoundHandle", PlaySoundHandle(h, PLAY_BACK), -1);
       // The exact text is checked right after the refused play, before another refusal can store
       // its own.
       ExpectLastError("PlaySoundHandle", "invalid handle");
       Expect("GetSoundLength", GetSoundLength(h), -1);
       Expect("DeleteSoundHandle again", DeleteSoundHandle(h), -1);
     }},
    {"a playing sound deleted, its value refused", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadSound();
       // Looping makes sure the sound is still playing when it is deleted; the 0.2 s fixture might
       // otherwise have ended by itself.
       Expect("PlaySoundHandle(LOOP)", PlaySoundHandle(h, PLAY_LOOP), 0);
       Expect("DeleteSoundHandle", DeleteSoundHandle(h), 0);
       Expect("IsSoundPlaying", IsSoundPlaying(h), -1);
       int again = LoadSound();
       // The new sound may take the place of the old one, but must get another number, or the old
       // handle would silently control it.
       ExpectTrue("a new handle differs", again != h);
       Expect("IsSoundPlaying(old)", IsSoundPlaying(h), -1);
     }},
    {"volume and pan outside their ranges are clamped", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadSound();
       // Both start at 1, which is none of the expected results, so a call that leaves its output
       // alone is noticed.
       int v = 1, p = 1;
       Expect("SetSoundVolume(INT_MIN)", SetSoundVolume(h, INT_MIN), 0);
       GetSoundVolume(h, &v);
       Expect("volume", v, SOUND_VOLUME_MIN);
       Expect("SetSoundVolume(INT_MAX)", SetSoundVolume(h, INT_MAX), 0);
       GetSoundVolume(h, &v);
       // 0 is the top of the volume scale; the values below it down to SOUND_VOLUME_MIN are
       // quieter.
       Expect("volume", v, 0);
       Expect("SetSoundPan(INT_MAX)", SetSoundPan(h, INT_MAX), 0);
       GetSoundPan(h, &p);
       Expect("pan", p, SOUND_PAN_MAX);
       Expect("SetSoundPan(INT_MIN)", SetSoundPan(h, INT_MIN), 0);
       GetSoundPan(h, &p);
       // The pan range is symmetric, so the lower limit is the negative of the upper one.
       Expect("pan", p, -SOUND_PAN_MAX);
       ExpectZeroOrMinusOne("GetSoundVolume(null)", GetSoundVolume(h, nullptr));
       ExpectZeroOrMinusOne("GetSoundPan(null)", GetSoundPan(h, nullptr));
     }},
    {"frequency outside its range is refused", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadSound();
       const int own = GetSoundFrequency(h);
       // 99 is one below the lowest frequency allowed. After each refusal the sound must keep the
       // frequency read at the start.
       for (int hz : {99, 100001, INT_MAX, INT_MIN, -2}) {
         Expect("SetSoundFrequency", SetSoundFrequency(h, hz), -1);
         Expect("frequency kept", GetSoundFrequency(h), own);
       }
       // 0 and -1 are special values that are accepted although they lie outside the range; -2 is
       // refused with the others above.
       Expect("SetSoundFrequency(0)", SetSoundFrequency(h, 0), 0);
       Expect("SetSoundFrequency(-1)", SetSoundFrequency(h, -1), 0);
       Expect("SetSoundFrequency(100)", SetSoundFrequency(h, SOUND_FREQUENCY_MIN), 0);
       Expect("PlaySoundHandle", PlaySoundHandle(h, PLAY_BACK), 0);
     }},
    {"play types and loop starts out of range", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadSound();
       ExpectZeroOrMinusOne("play type 2", PlaySoundHandle(h, 2));
       ExpectZeroOrMinusOne("play type INT_MIN", PlaySoundHandle(h, INT_MIN, INT_MAX));
       Expect("StopSoundHandle", StopSoundHandle(h), 0);
       // The result for such positions is left open, but afterwards -1 has to clear the loop
       // start, and the sound must still take a play call.
       ExpectZeroOrMinusOne("loop start past the end", SetSoundLoopStart(INT_MAX, h));
       ExpectZeroOrMinusOne("loop start INT_MIN", SetSoundLoopStart(INT_MIN, h));
       Expect("loop start removed", SetSoundLoopStart(-1, h), 0);
       ExpectZeroOrMinusOne("play once", PlaySoundHandle(h, PLAY_NORMAL));
     }},
    {"sound length and position", Needs::Engine,
     [] {
       MakeFixtures();
       int h = LoadSound();
       // 4410 samples at 22050 per second are 0.2 s, so the length comes in milliseconds.
       Expect("GetSoundLength", GetSoundLength(h), 200);
       ExpectTrue("GetSoundPosition", GetSoundPosition(h) >= 0);
     }},

    // -- After shut-down ------------------------------------------------------
    {"everything refuses after shut-down", Needs::EngineEnded,
     [] {
       MakeFixtures();
       uint8_t keys[256];
       PadState pad;
       Expect("DrawImage", DrawImage(0, 0, 0, 0), -1);
       Expect("LoadImageHandle", LoadImageHandle(PICTURE), -1);
       Expect("LoadSoundHandle", LoadSoundHandle(SOUND), -1);
       Expect("CreateFontHandle", CreateFontHandle(nullptr, 16, -1, -1, -1, -1, 0, -1), -1);
       for (int language : {0, 1, -1, INT_MIN, INT_MAX}) {
         // The reason for a failure must stay readable without an engine, whatever language number
         // is asked for.
         const char* reason = GetLastErrorText(language);
         ExpectTrue("GetLastErrorText after shut-down is not null", reason != nullptr);
       }
       Expect("GetTextWidth", GetTextWidth("a", 0), -1);
       Expect("IsKeyDown", IsKeyDown(KEY_A), -1);
       Expect("ReadAllKeyStates", ReadAllKeyStates(keys), -1);
       Expect("ReadPadState", ReadPadState(0, &pad), -1);
       Expect("GetTimeMilliseconds", GetTimeMilliseconds(), -1);
       Expect("WriteLogLine", WriteLogLine("x"), -1);
       Expect("DrawBoxShape", DrawBoxShape(0, 0, 4, 4, 0), -1);
       Expect("MakeDrawableImage", MakeDrawableImage(4, 4, 0), -1);
       Expect("SaveScreenshot", SaveScreenshot("hostile_after.bmp"), -1);
       // RunOne has already shut the engine down once, so this second call must find nothing left
       // to do and still succeed.
       Expect("ShutdownEngine again", ShutdownEngine(), 0);
     }},
    {"handles made before shut-down are refused after it", Needs::Nothing,
     [] {
       MakeFixtures();
       if (!Start()) return;
       int picture = LoadPicture();
       int sound = LoadSound();
       int font = MakeFont();
       // The handles are not deleted first; shutting down has to release what they stood for, and
       // the numbers must then be refused.
       ShutdownEngine();
       Expect("DrawImage", DrawImage(0, 0, picture, 0), -1);
       Expect("DeleteImageHandle", DeleteImageHandle(picture), -1);
       Expect("PlaySoundHandle", PlaySoundHandle(sound, PLAY_BACK), -1);
       Expect("DeleteSoundHandle", DeleteSoundHandle(sound), -1);
       Expect("GetTextWidth", GetTextWidth("a", font), -1);
       Expect("DeleteFontHandle", DeleteFontHandle(font), -1);
     }},
    {"handles of a first run are refused in a second", Needs::Nothing,
     [] {
       MakeFixtures();
       if (!Start()) return;
       int picture = LoadPicture();
       int sound = LoadSound();
       ShutdownEngine();
       if (!Start()) return;
       // The second run starts with nothing loaded and may use the same places again. The numbers
       // of the first run must still not match anything in it.
       Expect("DrawImage(first run's picture)", DrawImage(0, 0, picture, 0), -1);
       Expect("IsSoundPlaying(first run's sound)", IsSoundPlaying(sound), -1);
       int again = LoadPicture();
       Expect("a picture of the second run draws", DrawImage(0, 0, again, 0), 0);
     }},

    // -- Data files and saves ---------------------------------------------------
    {"data files before start are refused", Needs::Nothing,
     [] {
       MakeFixtures();
       int64_t size = 5;
       char buffer[8];
       int local = 0;
       Expect("OpenDataFile", OpenDataFile(PICTURE), -1);
       ExpectReason("OpenDataFile before start");
       ExpectTrue("LoadDataFile gives null", LoadDataFile(PICTURE, &size) == nullptr);
       // The size starts at 5, so the -1 shows that a failed load writes it, and a caller cannot
       // mistake an old value for a length.
       Expect("LoadDataFile size", size, -1);
       Expect("ListDataFolder", ListDataFolder(".", nullptr, nullptr), -1);
       Expect("ReadDataFile", ReadDataFile(0, buffer, 8), -1);
       Expect("SeekDataFile", SeekDataFile(0, 0, SEEK_FROM_START), -1);
       Expect("TellDataFile", TellDataFile(0), -1);
       Expect("GetDataFileSize", GetDataFileSize(0), -1);
       Expect("CloseDataFile", CloseDataFile(0), -1);
       Expect("FreeDataFile(null)", FreeDataFile(nullptr), -1);
       // The address of a local variable did not come from LoadDataFile. It has to be recognised
       // as foreign and refused, as releasing it would damage the heap.
       Expect("FreeDataFile(not loaded)", FreeDataFile(&local), -1);
       ExpectReason("FreeDataFile of memory it did not hand out");
     }},
    {"data files: null, bad handles, negative counts, extreme seeks", Needs::Engine,
     [] {
       char buffer[64];
       Expect("OpenDataFile(null)", OpenDataFile(nullptr), -1);
       Expect("OpenDataFile(missing)", OpenDataFile(MISSING), -1);
       Expect("OpenDataFile(folder)", OpenDataFile(FOLDER), -1);
       Expect("OpenDataFile(\"\")", OpenDataFile(""), -1);
       ExpectTrue("LoadDataFile(null)", LoadDataFile(nullptr) == nullptr);
       const int file = OpenDataFile(PICTURE);
       ExpectTrue("OpenDataFile of a picture", file != -1);
       Expect("ReadDataFile(null buffer)", ReadDataFile(file, nullptr, 8), -1);
       Expect("ReadDataFile(INT_MIN)", ReadDataFile(file, buffer, INT_MIN), -1);
       // The position is 0, so from the start and from the current place these offsets lead to the
       // same spots: before the file, or far past its 1590 bytes. The extremes also test that the
       // sum does not overflow.
       for (int64_t offset : {INT64_MIN, INT64_MAX, int64_t{-1}, int64_t{1} << 40}) {
         Expect("SeekDataFile far outside", SeekDataFile(file, offset, SEEK_FROM_START), -1);
         Expect("SeekDataFile far outside (current)", SeekDataFile(file, offset, SEEK_FROM_CURRENT), -1);
       }
       Expect("SeekDataFile(origin INT_MIN)", SeekDataFile(file, 0, INT_MIN), -1);
       // Neither the refused reads nor the refused seeks may have moved the position.
       Expect("TellDataFile after refused seeks", TellDataFile(file), 0);
       // file ^ 1 differs from the live handle in its lowest bit only, a near miss that must not
       // reach the open file.
       for (int bad : {-1, 0, INT_MIN, INT_MAX, file ^ 1}) {
         Expect("ReadDataFile(bad handle)", ReadDataFile(bad, buffer, 8), -1);
         Expect("CloseDataFile(bad handle)", CloseDataFile(bad), -1);
       }
       Expect("ListDataFolder(null)", ListDataFolder(nullptr, nullptr, nullptr), -1);
       Expect("ListDataFolder(missing)", ListDataFolder(MISSING, nullptr, nullptr), -1);
       Expect("CloseDataFile", CloseDataFile(file), 0);
       Expect("CloseDataFile twice", CloseDataFile(file), -1);
       // Deliberately not closed: RunOne calls ShutdownEngine after the case, which has to cope
       // with an open file.
       const int left = OpenDataFile(PICTURE);  // left open for ShutdownEngine
       ExpectTrue("a second open", left != -1);
     }},
    {"saves: bad names, null data, sizes out of range", Needs::Nothing,
     [] {
       char folder[MAX_SAVE_FOLDER_BYTES];
       const char data[4] = {1, 2, 3, 4};
       // Saves need a game identity but no running engine, hence Needs::Nothing. The order matters
       // here: these two calls must come before the identity is set.
       Expect("GetSaveFolder before the identity", GetSaveFolder(folder, sizeof(folder)), -1);
       Expect("WriteSaveFile before the identity", WriteSaveFile("a", data, 4), -1);
       Expect("SetGameIdentity(null, null)", SetGameIdentity(nullptr, nullptr), -1);
       // The names become part of a folder path, so a parent folder or a separator in them would
       // lead somewhere else and is refused.
       Expect("SetGameIdentity(\"..\")", SetGameIdentity("..", "game"), -1);
       Expect("SetGameIdentity(separators)", SetGameIdentity("a\\b", "c/d"), -1);
       Expect("SetGameIdentity", SetGameIdentity("Mirel Tests", "Hostile"), 0);
       Expect("GetSaveFolder(null)", GetSaveFolder(nullptr, 100), -1);
       Expect("GetSaveFolder(INT_MIN bytes)", GetSaveFolder(folder, INT_MIN), -1);
       // One byte has room for the terminator only, so the path cannot fit and the call must
       // refuse instead of cutting it.
       Expect("GetSaveFolder(1 byte)", GetSaveFolder(folder, 1), -1);
       Expect("WriteSaveFile(null name)", WriteSaveFile(nullptr, data, 4), -1);
       Expect("WriteSaveFile(null data)", WriteSaveFile("a", nullptr, 4), -1);
       Expect("WriteSaveFile(INT_MIN)", WriteSaveFile("a", data, INT_MIN), -1);
       // The size is checked before the data is read; the buffer behind it has only 4 bytes.
       Expect("WriteSaveFile(INT_MAX)", WriteSaveFile("a", data, INT_MAX), -1);
       Expect("WriteSaveFile(\"..\\x\")", WriteSaveFile("..\\x", data, 4), -1);
       ExpectTrue("LoadSaveFile(null)", LoadSaveFile(nullptr, nullptr) == nullptr);
       Expect("GetSaveFileStatus(null)", GetSaveFileStatus(nullptr), -1);
       Expect("WriteSaveFile", WriteSaveFile("a", data, 4), 0);
       int bytes = 0;
       void* loaded = LoadSaveFile("a", &bytes);
       Expect("LoadSaveFile bytes", bytes, 4);
       Expect("FreeDataFile", FreeDataFile(loaded), 0);
       // LoadSaveFile hands out memory that FreeDataFile releases. The second release of the same
       // pointer must be noticed and refused.
       Expect("FreeDataFile twice", FreeDataFile(loaded), -1);
     }},
};  // namespace

// Taken from the table, so adding a case needs no change elsewhere.
constexpr int CASE_COUNT = static_cast<int>(sizeof(kCases) / sizeof(kCases[0]));

// A crash ends the case at once with the exception's code, without the
// system's debugger (which under Wine prints pages of registers).
LONG WINAPI EndOnException(EXCEPTION_POINTERS* info) {
  // The text is built in a small buffer on the stack and written straight to the handle, since the
  // heap or the C library may be what broke.
  char text[96];
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  int length = snprintf(text, sizeof(text), "    exception 0x%08lX at %p\n", static_cast<unsigned long>(code),
                        info->ExceptionRecord->ExceptionAddress);
  DWORD written = 0;
  ::WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
  // The exception code becomes the exit code: an access violation ends the child with 0xC0000005,
  // which RunAll reports as a crash.
  TerminateProcess(GetCurrentProcess(), code);
  // Needed for the signature only, as the process has been ended by the line above.
  return EXCEPTION_EXECUTE_HANDLER;
}

int RunOne(int index) {
  // Without these flags the system could show an error box and wait for a click, and a crash would
  // look like a hang.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(EndOnException);
  const Case& c = kCases[index];
  if (c.needs != Needs::Nothing) {
    MakeFixtures();
    // An engine that does not start gives exit code 1, so the case is listed as failed and not as
    // crashed.
    if (!Start()) return 1;
    if (c.needs == Needs::EngineEnded) ShutdownEngine();
  }
  c.run();
  // Part of the test: a case that left the engine in a bad state may crash or hang only here, and
  // that still counts against it.
  if (c.needs == Needs::Engine) ShutdownEngine();
  fflush(stdout);
  return gOk ? 0 : 1;
}

// Each case as a child of this program, one at a time.
int RunAll() {
  char self[MAX_PATH];
  // The children are started from this program's own path, so it works whatever the file is
  // called.
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  MakeFixtures();
  std::vector<std::string> bad;
  for (int i = 0; i < CASE_COUNT; ++i) {
    // Printed and flushed before the child starts, so that what the child writes appears under its
    // own heading.
    printf("[%3d] %s\n", i, kCases[i].name);
    fflush(stdout);
    // The path is quoted because it may contain spaces, and without a separate application name
    // the system reads the program from this line.
    std::string command = std::string("\"") + self + "\" " + std::to_string(i);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    // The child gets the parent's own output handles. This works only together with TRUE for
    // handle inheritance in the call below.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    // data() gives a writable buffer, which the parameter's type asks for. A child that cannot be
    // started is listed as bad, and the run goes on.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
      bad.push_back(std::to_string(i) + " " + kCases[i].name + ": could not start");
      continue;
    }
    // Generous: a case that takes this long hangs.
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    std::string outcome;
    // A wait that ends in another way than with the child's exit is treated as a hang.
    if (waited != WAIT_OBJECT_0) {
      TerminateProcess(process.hProcess, 99);
      // Ending a process is not immediate. The next child must not start while this one is still
      // alive, because the engine refuses a second running copy.
      WaitForSingleObject(process.hProcess, 10000);
      outcome = "HANG (killed after 60 s)";
    } else {
      GetExitCodeProcess(process.hProcess, &code);
      // 0 leaves the outcome empty, which means passed; 1 is a wrong result. Other codes count as
      // a crash, which is why RunOne returns nothing but 0 and 1.
      if (code == 1)
        outcome = "FAILED";
      else if (code != 0) {
        char text[64];
        snprintf(text, sizeof(text), "CRASH (exit code 0x%08lX)", static_cast<unsigned long>(code));
        outcome = text;
      }
    }
    // Both handles from CreateProcess belong to the parent and are closed once for each case,
    // after the exit code has been read.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!outcome.empty()) {
      printf("      %s\n", outcome.c_str());
      bad.push_back(std::to_string(i) + " " + kCases[i].name + ": " + outcome);
    }
  }
  printf("\n%d cases, %d bad\n", CASE_COUNT, static_cast<int>(bad.size()));
  for (const std::string& line : bad) printf("  %s\n", line.c_str());
  // The exit code follows the list, so a script can tell a clean run from one with bad cases.
  return bad.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Without buffering, lines reach the shared output in the order they were printed, and a child
  // that is killed or crashes loses none of them.
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2) return RunAll();
  if (strcmp(argv[1], "--list") == 0) {
    for (int i = 0; i < CASE_COUNT; ++i) printf("%3d %s\n", i, kCases[i].name);
    return 0;
  }
  const int index = atoi(argv[1]);
  // Keeps the number inside the table before RunOne indexes it. The exit code 2 sets a wrong
  // argument apart from a failed case.
  if (index < 0 || index >= CASE_COUNT) {
    printf("no case %s (0..%d)\n", argv[1], CASE_COUNT - 1);
    return 2;
  }
  return RunOne(index);
}
