// What the exit status tells a script. Without --headless every end of the
// run is status 0, a failure and a break too, as on the PC; what the program
// adds (the files asked for, the command line) has statuses of its own, and
// a headless run, which a script starts, also tells how the run ended.
#pragma once

#include <string>

#include "console/program_end.h"

namespace torvan {

namespace exit_status {
inline constexpr int ended = 0;
inline constexpr int output_not_written = 1;
inline constexpr int command_line_refused = 2;
inline constexpr int run_failed = 3;   // headless only
inline constexpr int input_ended = 4;  // headless only
inline constexpr int broken_off = 5;   // headless only
}  // namespace exit_status

// The status of a program that ended as `how` says; `all_written` is false
// when a file asked for was not written. How the run ended comes first.
int exit_status_of(bool headless, const ProgramExit& how, bool all_written);

// The table as --help shows it and the manual page says it.
std::string exit_status_text();

}  // namespace torvan
