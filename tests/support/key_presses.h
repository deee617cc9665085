// Key presses as the tests write them: the key, its modifiers, and the
// letter, digit or function number it carries.
#pragma once

#include "keyboard/keymap.h"

namespace torvan::test_keys {

inline KeyPress press(PhysicalKey key, bool shift = false, bool ctrl = false, bool alt = false) {
  KeyPress p;
  p.key = key;
  p.shift = shift;
  p.ctrl = ctrl;
  p.alt = alt;
  return p;
}

inline KeyPress letter(char c, bool ctrl = false, bool alt = false) {
  KeyPress p = press(PhysicalKey::letter, false, ctrl, alt);
  p.letter = c;
  return p;
}

inline KeyPress function(int n, bool shift = false, bool ctrl = false, bool alt = false) {
  KeyPress p = press(PhysicalKey::function, shift, ctrl, alt);
  p.function_number = n;
  return p;
}

inline KeyPress digit(int d, bool ctrl = false, bool alt = false) {
  KeyPress p = press(PhysicalKey::digit, false, ctrl, alt);
  p.digit = d;
  return p;
}

}  // namespace torvan::test_keys
