// The window's key table: a physical key as the window library numbers it, by
// the USB HID keyboard usage of its position, with the modifiers held. The
// window passes the numbers on unread; what they mean is decided here, once.
#pragma once

#include "keyboard/keymap.h"

namespace torvan {

// The usages the table knows, from the USB HID usage tables' keyboard page.
namespace usage {
inline constexpr int a = 0x04, z = 0x1D;
inline constexpr int digit_1 = 0x1E, digit_0 = 0x27;  // 1 to 9, then 0
inline constexpr int enter = 0x28, escape = 0x29, backspace = 0x2A, tab = 0x2B;
inline constexpr int minus = 0x2D, left_bracket = 0x2F, right_bracket = 0x30, backslash = 0x31;
inline constexpr int caps_lock = 0x39;
inline constexpr int f1 = 0x3A, f12 = 0x45;
inline constexpr int print_screen = 0x46, scroll_lock = 0x47, pause = 0x48;
inline constexpr int insert = 0x49, home = 0x4A, page_up = 0x4B, del = 0x4C, end = 0x4D, page_down = 0x4E;
inline constexpr int right = 0x4F, left = 0x50, down = 0x51, up = 0x52;
inline constexpr int num_lock = 0x53, keypad_enter = 0x58;
inline constexpr int sys_req = 0x9A, cancel = 0x9B;
inline constexpr int left_ctrl = 0xE0, left_shift = 0xE1, left_alt = 0xE2, left_gui = 0xE3;
inline constexpr int right_ctrl = 0xE4, right_shift = 0xE5, right_alt = 0xE6, right_gui = 0xE7;
// Not on the keyboard page: the window library's own number for the mode
// switch key (AltGr on some layouts).
inline constexpr int mode_switch = 257;
}  // namespace usage

// The physical key at `usage`, with the modifiers held; PhysicalKey::other
// for a key the program has no use for.
KeyPress key_press_of_usage(int usage, bool shift, bool ctrl, bool alt);

}  // namespace torvan
