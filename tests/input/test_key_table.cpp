// The virtual-key table of the Win32 path, row by row against the names
// Windows and DirectInput give the keys, and the filling of the key table.
#define DIRECTINPUT_VERSION 0x0800
#include <windows.h>
#include <dinput.h>

#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "engine/input/key_table.h"

using namespace mirel;

namespace {

// Compares the engine's virtual-key table with a second copy written here, then runs the fill
// function over made-up key states. Two tests look at the rows themselves: their order, their
// pairs and that no key code occurs twice. The other two hand FillKeyStatesFromVirtualKeys an
// array indexed by virtual key and check the array it fills, which is indexed by DirectInput code.
// One virtual key may feed several codes, but a code has a single source. The tests share only
// constant rows, so they can run in any order.
struct Row {
  int virtualKey;
  int keyCode;
};

// In the table's order; the punctuation rows are the keys of a Japanese
// keyboard (";" is DIK_SEMICOLON, ":" DIK_COLON, "@" DIK_AT, "^" DIK_CIRCUMFLEX
// which DirectInput also calls DIK_PREVTRACK, "\" DIK_YEN, "_" DIK_BACKSLASH).
const Row kExpected[VIRTUAL_KEY_ROW_COUNT] = {
    {'A', DIK_A},
    {'B', DIK_B},
    {'C', DIK_C},
    {'D', DIK_D},
    {'E', DIK_E},
    {'F', DIK_F},
    {'G', DIK_G},
    {'H', DIK_H},
    {'I', DIK_I},
    {'J', DIK_J},
    {'K', DIK_K},
    {'L', DIK_L},
    {'M', DIK_M},
    {'N', DIK_N},
    {'O', DIK_O},
    {'P', DIK_P},
    {'Q', DIK_Q},
    {'R', DIK_R},
    {'S', DIK_S},
    {'T', DIK_T},
    {'U', DIK_U},
    {'V', DIK_V},
    {'W', DIK_W},
    {'X', DIK_X},
    {'Y', DIK_Y},
    {'Z', DIK_Z},
    {'0', DIK_0},
    {'1', DIK_1},
    {'2', DIK_2},
    {'3', DIK_3},
    {'4', DIK_4},
    {'5', DIK_5},
    {'6', DIK_6},
    {'7', DIK_7},
    {'8', DIK_8},
    {'9', DIK_9},
    {VK_LEFT, DIK_LEFT},
    {VK_UP, DIK_UP},
    {VK_RIGHT, DIK_RIGHT},
    {VK_DOWN, DIK_DOWN},
    {VK_OEM_PLUS, DIK_SEMICOLON},
    {VK_OEM_1, DIK_COLON},
    {VK_OEM_4, DIK_LBRACKET},
    {VK_OEM_6, DIK_RBRACKET},
    {VK_OEM_3, DIK_AT},
    {VK_OEM_102, DIK_BACKSLASH},
    {VK_OEM_COMMA, DIK_COMMA},
    {VK_OEM_7, DIK_CIRCUMFLEX},
    {VK_OEM_MINUS, DIK_MINUS},
    {VK_OEM_5, DIK_YEN},
    {VK_OEM_PERIOD, DIK_PERIOD},
    {VK_OEM_2, DIK_SLASH},
    {VK_DELETE, DIK_DELETE},
    {VK_ESCAPE, DIK_ESCAPE},
    {VK_SPACE, DIK_SPACE},
    {VK_BACK, DIK_BACK},
    {VK_TAB, DIK_TAB},
    {VK_RETURN, DIK_RETURN},
    {VK_NUMPAD0, DIK_NUMPAD0},
    {VK_NUMPAD1, DIK_NUMPAD1},
    {VK_NUMPAD2, DIK_NUMPAD2},
    {VK_NUMPAD3, DIK_NUMPAD3},
    {VK_NUMPAD4, DIK_NUMPAD4},
    {VK_NUMPAD5, DIK_NUMPAD5},
    {VK_NUMPAD6, DIK_NUMPAD6},
    {VK_NUMPAD7, DIK_NUMPAD7},
    {VK_NUMPAD8, DIK_NUMPAD8},
    {VK_NUMPAD9, DIK_NUMPAD9},
    {VK_MULTIPLY, DIK_MULTIPLY},
    {VK_ADD, DIK_ADD},
    {VK_SUBTRACT, DIK_SUBTRACT},
    {VK_DECIMAL, DIK_DECIMAL},
    {VK_DIVIDE, DIK_DIVIDE},
    {VK_RETURN, DIK_NUMPADENTER},
    {VK_LSHIFT, DIK_LSHIFT},
    {VK_RSHIFT, DIK_RSHIFT},
    {VK_LCONTROL, DIK_LCONTROL},
    {VK_RCONTROL, DIK_RCONTROL},
    {VK_PRIOR, DIK_PRIOR},
    {VK_NEXT, DIK_NEXT},
    {VK_END, DIK_END},
    {VK_HOME, DIK_HOME},
    {VK_INSERT, DIK_INSERT},
    {VK_LMENU, DIK_LMENU},
    {VK_RMENU, DIK_RMENU},
    {VK_SCROLL, DIK_SCROLL},
    {VK_CAPITAL, DIK_CAPITAL},
    {VK_PAUSE, DIK_PAUSE},
    {VK_F1, DIK_F1},
    {VK_F2, DIK_F2},
    {VK_F3, DIK_F3},
    {VK_F4, DIK_F4},
    {VK_F5, DIK_F5},
    {VK_F6, DIK_F6},
    {VK_F7, DIK_F7},
    {VK_F8, DIK_F8},
    {VK_F9, DIK_F9},
    {VK_F10, DIK_F10},
    {VK_F11, DIK_F11},
    {VK_F12, DIK_F12},
};

TEST(VirtualKeyTable, EveryRowMapsItsKeyToTheDirectInputCode) {
  // Rows are compared by index, so a row that moved fails even if its pair is still right. If the
  // row count grows and kExpected does not, its last entries are {0, 0} and the new rows fail
  // here.
  for (int i = 0; i < VIRTUAL_KEY_ROW_COUNT; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(VirtualKeyTable[i].virtualKey, kExpected[i].virtualKey);
    EXPECT_EQ(VirtualKeyTable[i].keyCode, kExpected[i].keyCode);
  }
}

TEST(VirtualKeyTable, NoTwoRowsFillTheSameKeyCode) {
  std::set<int> codes;
  // insert() reports false for a code already in the set. Only key codes must be unique: VK_RETURN
  // stands in two rows, for DIK_RETURN and DIK_NUMPADENTER. Two rows with one code would compete
  // for the same byte of the key table.
  for (const VirtualKeyRow& row : VirtualKeyTable) EXPECT_TRUE(codes.insert(row.keyCode).second) << row.keyCode;
}

TEST(FillKeyStates, EachVirtualKeyReachesItsCodesOnly) {
  struct Case {
    int virtualKey;
    std::set<int> codes;
  } cases[] = {
      {'1', {0x02}},       {'0', {0x0B}},      {'9', {0x0A}},     {VK_UP, {0xC8}},
      {VK_LEFT, {0xCB}},   {VK_RIGHT, {0xCD}}, {VK_DOWN, {0xD0}}, {VK_RETURN, {0x1C, 0x9C}},
      {VK_ESCAPE, {0x01}}, {VK_F12, {0x58}},   {VK_KANA, {}},     {VK_NONCONVERT, {}},
      {VK_LBUTTON, {}},    {VK_SHIFT, {}},
  };
  // Each case holds one key alone. An empty set means the key has no row and must leave the whole
  // output zero; VK_SHIFT is such a key, since the table lists the left and right Shift
  // separately.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.virtualKey);
    uint8_t virtualKeys[KEY_STATE_COUNT] = {};
    virtualKeys[c.virtualKey] = 0x81;  // held, and toggled: the whole byte is copied
    uint8_t keyStates[KEY_STATE_COUNT];
    memset(keyStates, 0xEE, sizeof(keyStates));  // stale values must go
    FillKeyStatesFromVirtualKeys(virtualKeys, keyStates);
    // The whole output is checked, not just the expected codes, so a stray write shows too. For
    // VK_RETURN the bytes 0x1C and 0x9C must be 0x81 and the others 0.
    for (int code = 0; code < KEY_STATE_COUNT; code++)
      EXPECT_EQ(keyStates[code], c.codes.count(code) ? 0x81 : 0) << "code " << code;
  }
}

TEST(FillKeyStates, AllKeysHeldFillExactlyTheTablesCodes) {
  uint8_t virtualKeys[KEY_STATE_COUNT];
  memset(virtualKeys, KEY_HELD_BIT, sizeof(virtualKeys));
  uint8_t keyStates[KEY_STATE_COUNT] = {};
  FillKeyStatesFromVirtualKeys(virtualKeys, keyStates);
  int filled = 0;
  // Each byte equal to KEY_HELD_BIT adds one. The sum reaches the row count only if every row
  // wrote a byte of its own and nothing else was set.
  for (uint8_t state : keyStates) filled += state == KEY_HELD_BIT;
  EXPECT_EQ(filled, VIRTUAL_KEY_ROW_COUNT);
  // No row has code 0, so this byte stays 0 even with every virtual key held.
  EXPECT_EQ(keyStates[0x00], 0);
  EXPECT_EQ(keyStates[0x70], 0);  // DIK_KANA has no row
}

}  // namespace
