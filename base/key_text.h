#pragma once

#include <array>
#include <cstdint>

namespace torvan {

// A keystroke as the keyboard hands it over: one character code for an
// ordinary key, or code 0 followed by the PC scan code for an extended key.
// The empty text means no keystroke.
struct KeyText {
  std::uint8_t length = 0;
  std::array<std::uint8_t, 2> bytes{};

  static constexpr KeyText character(std::uint8_t code) { return {1, {code, 0}}; }
  static constexpr KeyText extended(std::uint8_t scan_code) { return {2, {0, scan_code}}; }

  constexpr bool empty() const { return length == 0; }
  constexpr bool is_character() const { return length == 1; }
  constexpr bool is_extended() const { return length == 2; }
  constexpr std::uint8_t code() const { return bytes[0]; }
  constexpr std::uint8_t scan_code() const { return bytes[1]; }
  friend constexpr bool operator==(const KeyText&, const KeyText&) = default;
};

// PC scan codes of the extended keys the program knows by name.
namespace scan {
inline constexpr std::uint8_t ctrl_break = 0;
inline constexpr std::uint8_t shift_tab = 15;
inline constexpr std::uint8_t f1 = 59;  // F1 to F10 are 59 to 68
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t shift_f1 = 84;  // to 93
inline constexpr std::uint8_t ctrl_f1 = 94;   // to 103
inline constexpr std::uint8_t alt_f1 = 104;   // to 113
inline constexpr std::uint8_t ctrl_left = 115;
inline constexpr std::uint8_t ctrl_right = 116;
inline constexpr std::uint8_t ctrl_end = 117;
inline constexpr std::uint8_t ctrl_page_down = 118;
inline constexpr std::uint8_t ctrl_home = 119;
inline constexpr std::uint8_t alt_1 = 120;  // Alt+1 to Alt+9, Alt+0: 120 to 129
inline constexpr std::uint8_t ctrl_page_up = 132;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
inline constexpr std::uint8_t shift_f11 = 135;
inline constexpr std::uint8_t shift_f12 = 136;
inline constexpr std::uint8_t ctrl_f11 = 137;
inline constexpr std::uint8_t ctrl_f12 = 138;
inline constexpr std::uint8_t alt_f11 = 139;
inline constexpr std::uint8_t alt_f12 = 140;
}  // namespace scan

}  // namespace torvan
