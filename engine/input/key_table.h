// The key-state table's numbering is DirectInput's keyboard codes (DIK_*),
// whichever way the keyboard is read. Without DirectInput the Windows
// virtual-key states are translated through VirtualKeyTable; key codes that no
// row names stay 0 there. Free of Windows headers so the mapping can be tested
// on its own.
#pragma once

#include <cstdint>

namespace mirel {

constexpr int KEY_STATE_COUNT = 256;
constexpr uint8_t KEY_HELD_BIT = 0x80;  // the only bit of an entry readers look at
constexpr int VIRTUAL_KEY_ROW_COUNT = 100;

struct VirtualKeyRow {
  uint8_t virtualKey;
  uint8_t keyCode;
};

// Read in order; Enter (virtual key 0x0D) has two rows and fills both the main
// and the numeric-pad Enter codes.
extern const VirtualKeyRow VirtualKeyTable[VIRTUAL_KEY_ROW_COUNT];

// Clears `keyStates` and copies, row by row, the state byte of each virtual
// key (as GetKeyboardState gives them) into the row's key code.
void FillKeyStatesFromVirtualKeys(const uint8_t virtualKeyStates[KEY_STATE_COUNT], uint8_t keyStates[KEY_STATE_COUNT]);

}  // namespace mirel
