// From a physical key and its modifiers to the keystroke the program reads:
// a control code for Enter, Backspace, Tab, Esc and Ctrl+letter, or code 0
// and a PC scan code for an extended key. Ordinary characters arrive as typed
// text instead, so that the user's keyboard layout decides them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/key_text.h"

namespace torvan {

enum class PhysicalKey {
  other,
  letter,  // with `letter` set to 'a'..'z'
  digit,   // with `digit` set to 0..9
  enter, backspace, tab, escape,
  up, down, left, right, home, end, page_up, page_down, insert, del,
  function,  // with `function_number` 1..12
  pause,     // Pause/Break
  minus, left_bracket, right_bracket, backslash,
};

struct KeyPress {
  PhysicalKey key = PhysicalKey::other;
  char letter = 0;
  int digit = 0;
  int function_number = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The keystroke a key press makes on its own, or the empty text when the key
// makes none or makes only a typed character.
KeyText translate_key(const KeyPress& press);

// Typed text (UTF-8) as code-page-437 characters; characters the code page
// lacks are dropped.
std::vector<std::uint8_t> typed_text_to_cp437(std::string_view utf8);

}  // namespace torvan
