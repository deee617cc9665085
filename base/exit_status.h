// The exit statuses a script tells outcomes by, in the ground floor so that
// every program of the house (a run, an orbit, a sweep) and the tests say
// them by name. What each means is the manual's EXIT STATUS section and
// --help's table (app/exit_status.h).
#pragma once

#include <array>

namespace torvan::exit_status {

inline constexpr int ended = 0;
inline constexpr int output_not_written = 1;
inline constexpr int command_line_refused = 2;
inline constexpr int run_failed = 3;   // headless only
inline constexpr int input_ended = 4;  // headless only
inline constexpr int broken_off = 5;   // headless only

// Every status the program has, for the tests that hold the manual to them.
inline constexpr std::array all = {ended, output_not_written, command_line_refused, run_failed, input_ended,
                                   broken_off};

}  // namespace torvan::exit_status
