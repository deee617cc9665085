/*
 * Turns browser key events into a queue of keystrokes that the program takes out oldest first. An
 * event's code string becomes a KeyPress, which passes through the pause and print rules of
 * KeyboardFirmware before anything is queued. A key that gets through is queued as its own
 * keystroke if it has one, otherwise as the text it typed. The order matters: a key swallowed by a
 * pause must leave neither a keystroke nor text behind.
 */
#include "keyboard/page_keyboard.h"

#include <array>
#include <utility>

namespace torvan {
namespace {

// Letters, digits and function keys are worked out from the code's spelling, so only the other
// names are listed. A name missing here leaves the key as PhysicalKey::other.
constexpr std::array<std::pair<std::string_view, PhysicalKey>, 24> named_keys = {{
    {"Enter", PhysicalKey::enter},         {"NumpadEnter", PhysicalKey::enter},
    {"Backspace", PhysicalKey::backspace}, {"Tab", PhysicalKey::tab},
    {"Escape", PhysicalKey::escape},       {"ArrowUp", PhysicalKey::up},
    {"ArrowDown", PhysicalKey::down},      {"ArrowLeft", PhysicalKey::left},
    {"ArrowRight", PhysicalKey::right},    {"Home", PhysicalKey::home},
    {"End", PhysicalKey::end},             {"PageUp", PhysicalKey::page_up},
    {"PageDown", PhysicalKey::page_down},  {"Insert", PhysicalKey::insert},
    {"Delete", PhysicalKey::del},          {"Pause", PhysicalKey::pause},
    // Some keyboards send Ctrl+Pause as a key of its own.
    {"Cancel", PhysicalKey::pause},        {"Minus", PhysicalKey::minus},
    {"BracketLeft", PhysicalKey::left_bracket}, {"BracketRight", PhysicalKey::right_bracket},
    {"Backslash", PhysicalKey::backslash}, {"IntlBackslash", PhysicalKey::other},
    {"Space", PhysicalKey::other},         {"PrintScreen", PhysicalKey::print_screen},
}};

bool is_modifier(std::string_view code) {
  for (std::string_view m : {"ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",
                             "MetaLeft", "MetaRight", "CapsLock", "NumLock", "ScrollLock", "AltGraph"}) {
    if (code == m) return true;
  }
  return false;
}

// A decimal number of one or two digits and nothing else, or -1.
int small_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 2) return -1;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

KeyPress key_press_of_code(std::string_view code, bool shift, bool ctrl, bool alt) {
  KeyPress p;
  p.shift = shift;
  p.ctrl = ctrl;
  p.alt = alt;
  // The length test comes first, so "KeyAB" is no letter and code[3] is in range. "KeyQ" gives
  // 'q', the lower case that translate_key expects.
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    p.key = PhysicalKey::letter;
    p.letter = static_cast<char>(code[3] - 'A' + 'a');
  } else if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') {
    p.key = PhysicalKey::digit;
    p.digit = code[5] - '0';
  } else if (code.size() >= 2 && code[0] == 'F' && small_number(code.substr(1)) >= 1 &&
             small_number(code.substr(1)) <= 12) {
    p.key = PhysicalKey::function;
    p.function_number = small_number(code.substr(1));
  } else {
    for (const auto& [name, key] : named_keys) {
      if (name == code) p.key = key;
    }
  }
  return p;
}

KeyboardFirmware::Action PageKeyboard::key_down(const PageKeyEvent& event) {
  // This must come before the firmware is asked: key_press_of_code has no name for Shift or Ctrl
  // and would call them PhysicalKey::other, which ends a pause.
  if (is_modifier(event.code)) return KeyboardFirmware::Action::ignore;
  const KeyPress press = key_press_of_code(event.code, event.shift, event.ctrl, event.alt);
  const KeyboardFirmware::Action action = firmware_.key_down(press);
  if (action != KeyboardFirmware::Action::pass) return action;
  // As in the window: a key that makes a keystroke of its own (Enter, the
  // cursor block, Ctrl+letter) makes no typed character as well.
  const KeyText key = translate_key(press);
  if (!key.empty()) {
    keys_.push_back(key);
    return action;
  }
  // Shift is not tested here, since shifted characters are ordinary text. The caller still gets
  // pass when nothing was queued.
  if (event.ctrl || event.alt) return action;
  for (std::uint8_t c : typed_text_to_cp437(event.text)) keys_.push_back(KeyText::character(c));
  return action;
}

KeyText PageKeyboard::take() {
  if (keys_.empty()) return {};
  const KeyText key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace torvan
