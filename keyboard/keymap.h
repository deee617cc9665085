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
  print_screen,  // Print Screen/SysRq
  modifier,      // Shift, Ctrl, Alt, the logo keys or a lock key on its own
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

// The PC's firmware acted on some keys itself, and programs never saw them:
// Pause held everything until the next key (which was swallowed too), and
// Print Screen printed the screen, also while paused; F12 alone, which the
// firmware's old keyboard calls never passed on, prints as Print Screen does.
// Ctrl+Pause is the break key and Alt+Print Screen is SysRq; those are not
// the firmware's.
class KeyboardFirmware {
 public:
  enum class Action {
    pass,          // the key goes on to the program
    pause,         // a pause begins: hold everything until the next key
    resume,        // the pause ends; this key goes nowhere, nor the text it types
    print_screen,  // print the screen; the key goes nowhere
    ignore,        // a modifier or a repeat while paused: nothing happens
  };

  // A key went down (`repeat` when it is the key's own repetition).
  Action key_down(const KeyPress& press, bool repeat = false);
  bool paused() const { return paused_; }

 private:
  bool paused_ = false;
};

// Typed text (UTF-8) as code-page-437 characters; characters the code page
// lacks are dropped.
std::vector<std::uint8_t> typed_text_to_cp437(std::string_view utf8);

}  // namespace torvan
