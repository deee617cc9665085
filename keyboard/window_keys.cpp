/*
 * Sorts a USB HID usage number into the PhysicalKey that translate_key and KeyboardFirmware work
 * with. Letters, digits and function keys lie in unbroken runs and are computed from their offset;
 * the rest are matched one by one.
 */
#include "keyboard/window_keys.h"

namespace torvan {

// Holds no state, and any number is accepted: one that matches nothing, negative ones included,
// gives PhysicalKey::other with the modifier flags still set.
KeyPress key_press_of_usage(int u, bool shift, bool ctrl, bool alt) {
  KeyPress p;
  p.shift = shift;
  p.ctrl = ctrl;
  p.alt = alt;
  if (u >= usage::a && u <= usage::z) {
    p.key = PhysicalKey::letter;
    p.letter = static_cast<char>('a' + (u - usage::a));
  } else if (u >= usage::digit_1 && u <= usage::digit_0) {
    p.key = PhysicalKey::digit;
    // The usages run 1 to 9 and then 0, so the remainder wraps the last one: 0x1E gives 1, and
    // 0x27 gives 9 + 1 = 10, which becomes 0.
    p.digit = (u - usage::digit_1 + 1) % 10;
  } else if (u >= usage::f1 && u <= usage::f12) {
    p.key = PhysicalKey::function;
    // Counts from 1, as function_key expects: 0x3A gives 1 and 0x45 gives 12.
    p.function_number = u - usage::f1 + 1;
  } else {
    switch (u) {
      case usage::enter: case usage::keypad_enter: p.key = PhysicalKey::enter; break;
      case usage::backspace: p.key = PhysicalKey::backspace; break;
      case usage::tab: p.key = PhysicalKey::tab; break;
      case usage::escape: p.key = PhysicalKey::escape; break;
      case usage::up: p.key = PhysicalKey::up; break;
      case usage::down: p.key = PhysicalKey::down; break;
      case usage::left: p.key = PhysicalKey::left; break;
      case usage::right: p.key = PhysicalKey::right; break;
      case usage::home: p.key = PhysicalKey::home; break;
      case usage::end: p.key = PhysicalKey::end; break;
      case usage::page_up: p.key = PhysicalKey::page_up; break;
      case usage::page_down: p.key = PhysicalKey::page_down; break;
      case usage::insert: p.key = PhysicalKey::insert; break;
      case usage::del: p.key = PhysicalKey::del; break;
      // Some keyboards send Ctrl+Pause as a key of its own.
      case usage::pause: case usage::cancel: p.key = PhysicalKey::pause; break;
      case usage::minus: p.key = PhysicalKey::minus; break;
      case usage::left_bracket: p.key = PhysicalKey::left_bracket; break;
      case usage::right_bracket: p.key = PhysicalKey::right_bracket; break;
      case usage::backslash: p.key = PhysicalKey::backslash; break;
      case usage::print_screen: case usage::sys_req: p.key = PhysicalKey::print_screen; break;
      // These need a kind of their own, because KeyboardFirmware ignores a modifier during a pause
      // but lets PhysicalKey::other end it.
      case usage::left_shift: case usage::right_shift: case usage::left_ctrl: case usage::right_ctrl:
      case usage::left_alt: case usage::right_alt: case usage::left_gui: case usage::right_gui:
      case usage::mode_switch: case usage::caps_lock: case usage::num_lock:
      case usage::scroll_lock: p.key = PhysicalKey::modifier; break;
      default: p.key = PhysicalKey::other; break;
    }
  }
  return p;
}

}  // namespace torvan
