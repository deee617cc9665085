// The program's one way of failing: a numbered error raised where a failure
// happens. Raising unwinds to the top of the run, which reports it once and
// ends the program; no operation returns an error to its caller.
#pragma once

#include <cstdint>
#include <string_view>

namespace torvan {

// The place a failure happened, printed in the error report as SSSS:OOOO.
// The segment names the subsystem, the offset the operation within it.
struct CodeLocation {
  std::uint16_t segment;
  std::uint16_t offset;
};

namespace where {
inline constexpr CodeLocation create_star_field{0x0001, 0x0001};
inline constexpr CodeLocation build_target_galaxy{0x0001, 0x0002};
inline constexpr CodeLocation advance_one_step{0x0001, 0x0003};
inline constexpr CodeLocation set_graphics_mode{0x0002, 0x0001};
inline constexpr CodeLocation display_argument{0x0002, 0x0002};
inline constexpr CodeLocation write_formatted{0x0002, 0x0003};
inline constexpr CodeLocation read_numeric_line{0x0002, 0x0004};
inline constexpr CodeLocation render_frame{0x0004, 0x0002};
}  // namespace where

namespace error_number {
inline constexpr std::int16_t illegal_function_call = 5;
inline constexpr std::int16_t overflow = 6;
inline constexpr std::int16_t out_of_memory = 7;
inline constexpr std::int16_t subscript_out_of_range = 9;
inline constexpr std::int16_t division_by_zero = 11;
inline constexpr std::int16_t type_mismatch = 13;
inline constexpr std::int16_t input_past_end = 62;
}  // namespace error_number

// What raise_fatal_error throws. Only the top of the run catches it.
struct FatalError {
  std::int16_t number;
  CodeLocation location;
};

// The message of an error number; "Unprintable error" for a number without one.
std::string_view fatal_message(std::int16_t number);

[[noreturn]] void raise_fatal_error(std::int16_t number, CodeLocation location);

}  // namespace torvan
