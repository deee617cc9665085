#include "keyboard/keymap.h"

#include <array>

#include "base/code_page_437.h"

namespace torvan {
namespace {

// PC scan codes of the letter keys a to z, which Alt+letter reports.
constexpr std::array<std::uint8_t, 26> letter_scan = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

struct Extended {
  std::uint8_t plain, shift, ctrl, alt;
};

// Scan codes of the cursor block by modifier; 0 where the key reports nothing.
constexpr Extended cursor_key(PhysicalKey key) {
  switch (key) {
    case PhysicalKey::up: return {72, 72, 141, 152};
    case PhysicalKey::down: return {80, 80, 145, 160};
    case PhysicalKey::left: return {75, 75, 115, 155};
    case PhysicalKey::right: return {77, 77, 116, 157};
    case PhysicalKey::home: return {71, 71, 119, 151};
    case PhysicalKey::end: return {79, 79, 117, 159};
    case PhysicalKey::page_up: return {73, 73, 132, 153};
    case PhysicalKey::page_down: return {81, 81, 118, 161};
    case PhysicalKey::insert: return {82, 82, 146, 162};
    case PhysicalKey::del: return {83, 83, 147, 163};
    default: return {0, 0, 0, 0};
  }
}

KeyText function_key(const KeyPress& p) {
  const int n = p.function_number;
  if (n < 1 || n > 12) return {};
  if (n <= 10) {
    const int offset = n - 1;
    if (p.alt) return KeyText::extended(static_cast<std::uint8_t>(scan::alt_f1 + offset));
    if (p.ctrl) return KeyText::extended(static_cast<std::uint8_t>(scan::ctrl_f1 + offset));
    if (p.shift) return KeyText::extended(static_cast<std::uint8_t>(scan::shift_f1 + offset));
    return KeyText::extended(static_cast<std::uint8_t>(scan::f1 + offset));
  }
  const int offset = n - 11;
  if (p.alt) return KeyText::extended(static_cast<std::uint8_t>(scan::alt_f11 + offset));
  if (p.ctrl) return KeyText::extended(static_cast<std::uint8_t>(scan::ctrl_f11 + offset));
  if (p.shift) return KeyText::extended(static_cast<std::uint8_t>(scan::shift_f11 + offset));
  return KeyText::extended(static_cast<std::uint8_t>(scan::f11 + offset));
}

}  // namespace

KeyText translate_key(const KeyPress& p) {
  switch (p.key) {
    case PhysicalKey::letter: {
      if (p.letter < 'a' || p.letter > 'z') return {};
      const int index = p.letter - 'a';
      if (p.alt) return KeyText::extended(letter_scan[static_cast<std::size_t>(index)]);
      if (p.ctrl) return KeyText::character(static_cast<std::uint8_t>(index + 1));
      return {};
    }
    case PhysicalKey::digit:
      if (p.alt) return KeyText::extended(static_cast<std::uint8_t>(scan::alt_1 + (p.digit + 9) % 10));
      if (p.ctrl && p.digit == 6) return KeyText::character(30);  // Ctrl+^
      if (p.ctrl && p.digit == 2) return KeyText::extended(3);    // Ctrl+@
      return {};
    case PhysicalKey::minus:
      return p.ctrl && !p.alt ? KeyText::character(31) : KeyText{};  // Ctrl+_
    case PhysicalKey::left_bracket:
      return p.ctrl && !p.alt ? KeyText::character(27) : KeyText{};
    case PhysicalKey::right_bracket:
      return p.ctrl && !p.alt ? KeyText::character(29) : KeyText{};
    case PhysicalKey::backslash:
      return p.ctrl && !p.alt ? KeyText::character(28) : KeyText{};
    case PhysicalKey::enter:
      if (p.alt) return {};
      return KeyText::character(p.ctrl ? 10 : 13);
    case PhysicalKey::backspace:
      if (p.alt) return {};
      return KeyText::character(p.ctrl ? 127 : 8);
    case PhysicalKey::tab:
      if (p.alt || p.ctrl) return {};
      return p.shift ? KeyText::extended(scan::shift_tab) : KeyText::character(9);
    case PhysicalKey::escape:
      return p.alt ? KeyText{} : KeyText::character(27);
    case PhysicalKey::pause:
      return p.ctrl ? KeyText::extended(scan::ctrl_break) : KeyText{};
    case PhysicalKey::function:
      return function_key(p);
    case PhysicalKey::other:
      return {};
    default: {
      const Extended codes = cursor_key(p.key);
      const std::uint8_t code = p.alt ? codes.alt : p.ctrl ? codes.ctrl : p.shift ? codes.shift : codes.plain;
      return code == 0 ? KeyText{} : KeyText::extended(code);
    }
  }
}

KeyboardFirmware::Action KeyboardFirmware::key_down(const KeyPress& p, bool repeat) {
  // Printing does not end a pause: a pause is the moment to print. F12, which
  // the PC's firmware of old kept from programs as well, prints too, for the
  // desktops that take Print Screen for themselves; with a modifier it is a
  // key of the program's.
  const bool prints = (p.key == PhysicalKey::print_screen && !p.ctrl && !p.alt) ||
                      (p.key == PhysicalKey::function && p.function_number == 12 && !p.shift && !p.ctrl && !p.alt);
  if (prints) return repeat ? Action::ignore : Action::print_screen;
  if (paused_) {
    if (repeat || p.key == PhysicalKey::modifier) return Action::ignore;
    paused_ = false;
    // Ctrl+Break ends a pause and still breaks.
    return p.key == PhysicalKey::pause && p.ctrl ? Action::pass : Action::resume;
  }
  if (p.key == PhysicalKey::pause && !p.ctrl) {
    // A held Pause repeats; its repeats must not end the pause it began.
    if (repeat) return Action::ignore;
    paused_ = true;
    return Action::pause;
  }
  return Action::pass;
}

std::vector<std::uint8_t> typed_text_to_cp437(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    int extra = 0;
    char32_t c = lead;
    if (lead >= 0xF0) {
      extra = 3;
      c = lead & 0x07;
    } else if (lead >= 0xE0) {
      extra = 2;
      c = lead & 0x0F;
    } else if (lead >= 0xC0) {
      extra = 1;
      c = lead & 0x1F;
    } else if (lead >= 0x80) {
      ++i;  // a stray continuation byte
      continue;
    }
    if (i + static_cast<std::size_t>(extra) >= utf8.size()) break;  // cut off mid-character
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    if (c < 32 || c == 127) continue;  // control codes come as keys, not text
    if (const auto code = unicode_to_cp437(c)) out.push_back(*code);
  }
  return out;
}

}  // namespace torvan
