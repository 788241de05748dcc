// Input set-up and shut-down: the steps and their log lines in order, the
// fall-back from DirectInput 7 to 8 to none, set-up again after shut-down,
// readers that find input not set up, and the fatal device failures.
#include <cstdio>
#include <cstdlib>

#include "tests/input/input_test_support.h"
#include "engine/core/engine_config.h"
#include "engine/core/engine_state.h"

using namespace mirel;

namespace {

using inputtest::FindExactLine;
using inputtest::WaitUntil;

// Whether XInput loads depends on the machine, so the tests accept either line. Those that compare
// a whole log first overwrite the line found with this one.
const char* const XINPUT_LOADED = "\tXInput DLL の読み込み中... 成功";
const char* const XINPUT_MISSING = "\tXInput DLL の読み込み中... 失敗、XInputは使用しません";

bool IsXInputLine(const std::string& line) {
  return line == XINPUT_LOADED || line == XINPUT_MISSING;
}

// The lines from the pads' end to the end of a DirectInput set-up (no pads
// are attached on the test machine).
const std::vector<std::string> kDevicesAndEnd = {
    "\tジョイパッドの初期化... ",
    "\tジョイパッドの初期化は正常に終了しました",
    "\tマウスデバイスの初期化... 初期化成功",
    "\tキーボードデバイスの初期化... 初期化成功",
    "DirectInput 関連の初期化は正常に終了しました",
};

// The first list is taken by value, so appending leaves the caller's list alone.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Like COM's own, except that the DirectInput classes in `refused` are not
// registered.
bool gRefuseDirectInput7 = false, gRefuseDirectInput8 = false;
// Must be installed through ReplaceCoCreateInstance, which stores the real function that other
// classes are passed on to. A refusal also nulls the output pointer, as COM requires of a failed
// creation.
HRESULT WINAPI PickyCoCreateInstance(REFCLSID classId, LPUNKNOWN outer, DWORD context, REFIID interfaceId,
                                     LPVOID* object) {
  if ((gRefuseDirectInput7 && IsEqualCLSID(classId, CLSID_DirectInput)) ||
      (gRefuseDirectInput8 && IsEqualCLSID(classId, CLSID_DirectInput8))) {
    *object = nullptr;
    // This is 0x80040154, the error code the tests expect to find in the log.
    return REGDB_E_CLASSNOTREG;
  }
  return inputtest::gRealCoCreateInstance(classId, outer, context, interfaceId, object);
}

// A winmm that reports `gJoysticks` pads; the first has Z and R axes.
UINT gJoysticks = 0;
UINT gHighestJoystickAsked = 0;
MMRESULT WINAPI FakeJoyGetDevCaps(UINT_PTR id, LPJOYCAPSA caps, UINT size) {
  // Noted before the range check, so that a question about a pad that does not exist is recorded
  // too.
  if (id > gHighestJoystickAsked) gHighestJoystickAsked = static_cast<UINT>(id);
  if (id >= gJoysticks || size != sizeof(JOYCAPSA)) return JOYERR_PARMS;
  memset(caps, 0, size);
  // Pad 0 gets both axes and the others lack R, which lets a test see hasZAndR come out true for
  // one and false for the next.
  caps->wCaps = id == 0 ? (JOYCAPS_HASZ | JOYCAPS_HASR) : JOYCAPS_HASZ;
  return JOYERR_NOERROR;
}

class InputSetUpTest : public inputtest::InputEngineTest {};

// Works from the log kept at suite start, because other tests in the suite end and restart input
// and add lines of their own.
TEST_F(InputSetUpTest, StartUpSetsInputUpAfterTheWindowWithItsLinesInOrder) {
  const std::vector<std::string>& lines = startLog_;
  const int window = FindExactLine(lines, "ウインドウの作成に成功しました");
  // The search begins at the window's line, so a set-up logged before the window existed would not
  // be found.
  const int first = FindExactLine(lines, "DirectInput関係初期化処理", window);
  ASSERT_GE(window, 0);
  ASSERT_GT(first, window);
  // Guards the fixed offsets below; a log cut short fails here instead of being read past its end.
  ASSERT_LT(first + 3, static_cast<int>(lines.size()));
  EXPECT_TRUE(IsXInputLine(lines[first + 1])) << lines[first + 1];
  // Wine answers DirectInput 7 through COM.
  EXPECT_EQ(lines[first + 2], "\tDirectInput7 の取得中... 成功");
  EXPECT_EQ(lines[first + 3], "\t\t引き続き初期化処理... 初期化成功");
  // The end is clamped to the log's size, so missing lines show up as a failed comparison and not
  // as an invalid range.
  const std::vector<std::string> rest(
      lines.begin() + first + 4, lines.begin() + std::min<size_t>(lines.size(), first + 4 + kDevicesAndEnd.size()));
  EXPECT_EQ(rest, kDevicesAndEnd);
  EXPECT_GT(FindExactLine(lines, "文字コードバッファの初期化を行います... 完了しました", first), first);

  EXPECT_EQ(Input().setUp, INPUT_WITH_DIRECTINPUT);
  EXPECT_EQ(DirectInputVersion(), 7);
  const KeyboardMouseDevices devices = CurrentKeyboardMouseDevices();
  EXPECT_NE(devices.mouse, nullptr);
  EXPECT_NE(devices.keyboard, nullptr);
  EXPECT_NE(devices.keyboardEvent, nullptr);
  EXPECT_EQ(Input().keyboardMouse, &kDirectInputKeyboardMouse);
  EXPECT_EQ(Input().padCount, 0);
}

TEST_F(InputSetUpTest, TerminateReleasesEverythingAndInitSetsItUpAgain) {
  // Taken before the shut-down, which clears the link and with it the handle.
  const HMODULE xinput = CurrentXInputLink().library;
  size_t before = LogSize();
  EXPECT_EQ(EndInput(), 0);
  EXPECT_EQ(LogSince(before), std::vector<std::string>{"DirectInput 関連の終了処理... 完了"});
  EXPECT_EQ(Input().setUp, INPUT_NOT_SET_UP);
  EXPECT_EQ(DirectInputVersion(), 0);
  const KeyboardMouseDevices devices = CurrentKeyboardMouseDevices();
  EXPECT_EQ(devices.mouse, nullptr);
  EXPECT_EQ(devices.keyboard, nullptr);
  EXPECT_EQ(devices.keyboardEvent, nullptr);
  EXPECT_EQ(CurrentXInputLink().library, nullptr);
  EXPECT_EQ(CurrentXInputLink().getState, nullptr);
  if (xinput != nullptr) {
    // Given back, but still mapped: its device thread may still run.
    HMODULE still = nullptr;
    // Asks which module holds this address without adding a reference, so the check itself does
    // not keep the library loaded.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(xinput), &still);
    EXPECT_EQ(still, xinput);
  }
  EXPECT_EQ(EndInput(), 0);
  // The one extra line is from the first shut-down.
  EXPECT_EQ(LogSize(), before + 1) << "a second shut-down has nothing to do";

  before = LogSize();
  EXPECT_EQ(StartInput(), 0);
  std::vector<std::string> lines = LogSince(before);
  // Four lines come before the devices: the heading, the XInput result and two for DirectInput.
  // With the five of kDevicesAndEnd that makes nine.
  ASSERT_EQ(lines.size(), 4 + kDevicesAndEnd.size());
  EXPECT_EQ(lines[0], "DirectInput関係初期化処理");
  EXPECT_TRUE(IsXInputLine(lines[1]));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), kDevicesAndEnd);

  before = LogSize();
  EXPECT_EQ(StartInput(), 0);
  EXPECT_EQ(LogSize(), before) << "input is set up already";
}

// A reader that finds input ended starts it, but has no key states to give on that call: it
// returns 0 and writes nothing. Callers must not take that 0 as a filled array.
TEST_F(InputSetUpTest, ReadersSetInputUpWithoutTouchingTheCallersArray) {
  EndInput();
  uint8_t keys[256];
  // 0xAA is no key value, since the table holds 0 or 1, so any write to the array would show.
  memset(keys, 0xAA, sizeof(keys));
  EXPECT_EQ(ReadAllKeyStates(keys), 0);
  for (uint8_t key : keys) ASSERT_EQ(key, 0xAA);
  EXPECT_EQ(Input().setUp, INPUT_WITH_DIRECTINPUT);

  EndInput();
  EXPECT_EQ(CheckKey(0x02), 0);
  EXPECT_EQ(Input().setUp, INPUT_WITH_DIRECTINPUT);
}

TEST_F(InputSetUpTest, WhileClosingReadersDoNotSetInputUp) {
  EndInput();
  // Set after input has ended, so the readers meet both conditions at once: input is down and the
  // window is about to close.
  MainWindow().closePosted = true;
  uint8_t keys[256];
  memset(keys, 0xAA, sizeof(keys));
  EXPECT_EQ(ReadAllKeyStates(keys), 0);
  // Unlike the reader that starts input, this one does fill the array: no 0xAA may remain.
  for (uint8_t key : keys) EXPECT_LE(key, 1);  // the table as it is
  EXPECT_EQ(CheckKey(0x02), 0);
  EXPECT_EQ(Input().setUp, INPUT_NOT_SET_UP);
  // The window state is shared by the suite. Input is left down here, and the fixture's tear-down
  // sets it up again.
  MainWindow().closePosted = false;
}

TEST_F(InputSetUpTest, DirectInput8IsTakenWhenDirectInput7CannotBeHad) {
  gRefuseDirectInput7 = true;
  gRefuseDirectInput8 = false;
  // Has to be in place before StartInput creates its objects, and input has to be ended first,
  // because StartInput does nothing while input is set up.
  ReplaceCoCreateInstance(PickyCoCreateInstance);
  EndInput();
  const size_t before = LogSize();
  ASSERT_EQ(StartInput(), 0);
  std::vector<std::string> lines = LogSince(before);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(IsXInputLine(lines[1]));
  // Evens out the one line that differs between machines, so that the rest can be compared as a
  // whole.
  lines[1] = XINPUT_LOADED;
  EXPECT_EQ(lines, Concat({"DirectInput関係初期化処理", XINPUT_LOADED, "\tDirectInput7 の取得中... 取得に失敗。",
                           "\tエラーコード 0x80040154", "\tDirectInput8 の取得を試みます...成功",
                           "\t\t引き続き初期化処理... 初期化成功"},
                          kDevicesAndEnd));
  EXPECT_EQ(DirectInputVersion(), 8);

  // The devices of DirectInput 8 read the keyboard as well.
  ASSERT_EQ(Reinit({.directInputOnNewerWindows = true}), 0);
  ASSERT_EQ(DirectInputVersion(), 8);
  ASSERT_TRUE(KeyboardThroughDirectInput());
  uint8_t state[256];
  EXPECT_EQ(CurrentKeyboardMouseDevices().keyboard->GetDeviceState(sizeof(state), state), DI_OK);
  // Time stands still 100 ticks after the last refresh, so the refresh below counts as a later one
  // however fast the test runs.
  inputtest::FakeClock clock(Input().lastRefreshTick + 100);
  inputtest::HoldVirtualKeys({VK_RSHIFT});
  EXPECT_EQ(RefreshKeyboardState(0), 1);
  // The whole list is compared, so the right Shift must not also report the left Shift or any
  // other code.
  EXPECT_EQ(inputtest::HeldCodes(), std::vector<int>{0x36});
  inputtest::HoldVirtualKeys({});
}

// Follows the last fall-back through a full cycle: set-up with both versions refused, reading
// keys, shut-down, then a second set-up that takes the short way.
TEST_F(InputSetUpTest, WithoutDirectInputPadsAreCountedThroughWinmm) {
  gRefuseDirectInput7 = true;
  gRefuseDirectInput8 = true;
  ReplaceCoCreateInstance(PickyCoCreateInstance);
  // Kept and put back by this test itself, since the fixture's tear-down restores just COM's
  // object creation.
  auto* const realJoyCaps = SystemLibraries().joyGetDevCapsA;
  SystemLibraries().joyGetDevCapsA = FakeJoyGetDevCaps;
  gJoysticks = 2;

  EndInput();
  size_t before = LogSize();
  ASSERT_EQ(StartInput(), 0);
  std::vector<std::string> lines = LogSince(before);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(IsXInputLine(lines[1]));
  lines[1] = XINPUT_LOADED;
  EXPECT_EQ(lines,
            (std::vector<std::string>{"DirectInput関係初期化処理", XINPUT_LOADED,
                                      "\tDirectInput7 の取得中... 取得に失敗。", "\tエラーコード 0x80040154",
                                      "\tDirectInput8 の取得を試みます...取得に失敗。DirectInput を使用しません。",
                                      "\tパッドの数は 2 個です", "入力関連の初期化をしました"}));
  EXPECT_EQ(Input().setUp, INPUT_WITHOUT_DIRECTINPUT);
  // The failed attempt is remembered in the settings. The fixture's tear-down sees the flag and
  // goes back to the defaults, so the next test gets DirectInput again.
  EXPECT_TRUE(Config().input.withoutDirectInput) << "later set-ups go without DirectInput at once";
  EXPECT_EQ(Input().padCount, 2);
  EXPECT_TRUE(Input().pads[0].hasZAndR);
  EXPECT_FALSE(Input().pads[1].hasZAndR);
  EXPECT_EQ(Input().pads[1].deadZone, 22937);
  EXPECT_EQ(Input().pads[1].backend, &kWinmmPads) << "no device of its own";
  EXPECT_EQ(Input().pads[1].backendIndex, 1);
  EXPECT_FALSE(KeyboardThroughDirectInput());
  EXPECT_FALSE(MouseThroughDirectInput());

  // Keys still read, through Win32; the pump's steps find no devices.
  inputtest::HoldVirtualKeys({'4'});
  // The 4 key has code 0x05 here: codes follow the keyboard's scan codes, where 1 is 0x02.
  EXPECT_TRUE(WaitUntil([] { return CheckKey(0x05) == 1; }));
  inputtest::HoldVirtualKeys({});
  EXPECT_TRUE(WaitUntil([] { return CheckKey(0x05) == 0; }));
  // Both steps must cope with having no devices to work on, and report 0.
  EXPECT_EQ(ReacquireInputDevices(), 0);
  EXPECT_EQ(ProcessPadVibration(), 0);

  before = LogSize();
  EXPECT_EQ(EndInput(), 0);
  EXPECT_EQ(LogSince(before), std::vector<std::string>{"入力関連の終了処理... 完了"});
  EXPECT_EQ(Input().setUp, INPUT_NOT_SET_UP);
  EXPECT_EQ(CurrentXInputLink().library, nullptr);

  // At most 16 pads, and winmm is not asked about a 17th.
  gJoysticks = 100;
  // The first set-up already raised this mark, so it starts over for the count below.
  gHighestJoystickAsked = 0;
  before = LogSize();
  ASSERT_EQ(StartInput(), 0);
  lines = LogSince(before);
  // Two lines instead of seven: with withoutDirectInput set, the heading, the XInput line and the
  // DirectInput attempts are left out.
  EXPECT_EQ(lines, (std::vector<std::string>{"\tパッドの数は 16 個です", "入力関連の初期化をしました"}));
  EXPECT_EQ(Input().padCount, MAX_PADS);
  // Ids start at 0, so the 16th pad is id 15; a question about a 17th would have left 16 here.
  EXPECT_EQ(gHighestJoystickAsked, 15u);

  SystemLibraries().joyGetDevCapsA = realJoyCaps;
}

// ---- Fatal failures: the program ends, in a child process ----

TEST(InputFatal, AMouseThatCannotBeSetUpEndsTheProgramWithItsLine) {
  const std::string folder = "input_fatal_mouse";
  // The path is worked out in this process, because the log file is how the child's last steps
  // become visible here.
  const std::string path = coretest::MakeFolder(folder) + "\\Log.txt";
  // The block runs in a child process, so the false window handle and the loaded libraries never
  // reach this one. Should StartInput return, the child exits with 0 instead of -1 and the check
  // fails.
  EXPECT_EXIT(
      {
        coretest::OpenLogIn(folder);
        LoadSystemLibraries();
        SystemLibraries().CoInitializeEx(nullptr, 0);
        // No window answers to this handle, so no device accepts it.
        MainWindow().mainWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0F0F));
        MainWindow().active = true;
        StartInput();
        fprintf(stderr, "survived\n");
        exit(0);
      },
      ::testing::ExitedWithCode(-1), "");
  const std::vector<std::string> lines = inputtest::LogLines(path);
  EXPECT_GE(FindExactLine(lines, "\tマウスデバイスの初期化... マウスデバイスの協調レベルの設定に失敗しました"), 0)
      << coretest::ReadFileBytes(path);
  // The closing line must be missing, which shows that set-up stopped at the mouse and did not
  // carry on to its end.
  EXPECT_EQ(FindExactLine(lines, "DirectInput 関連の初期化は正常に終了しました"), -1);
}

}  // namespace

namespace {

// Before start-up (and after shut-down) there are no keys: the reader says
// so, gives zeros, and brings nothing up.
TEST(InputBeforeStart, ReadAllKeyStatesRefusesWithZerosAndStartsNothing) {
  // Both conditions matter: with the engine running, a reader that finds input down would set it
  // up and return 0.
  ASSERT_FALSE(Engine().started);
  ASSERT_EQ(Input().setUp, INPUT_NOT_SET_UP);
  uint8_t keys[256];
  // Filled with a non-zero pattern so that the zeros checked below must have been written by the
  // refused call.
  memset(keys, 0xAA, sizeof(keys));
  EXPECT_EQ(ReadAllKeyStates(keys), -1);
  for (uint8_t key : keys) ASSERT_EQ(key, 0);
  // A null array is refused with the same -1, without being written to.
  EXPECT_EQ(ReadAllKeyStates(nullptr), -1);
  EXPECT_EQ(Input().setUp, INPUT_NOT_SET_UP);
}

}  // namespace
