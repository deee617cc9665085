// What the exit status tells a script. Without --headless every end of the
// run is status 0, a failure and a break too, as on the PC; what the program
// adds (the files asked for, the command line) has statuses of its own, and
// a headless run, which a script starts, also tells how the run ended.
#pragma once

#include <string>

#include "base/exit_status.h"
#include "console/program_end.h"

namespace torvan {

// The status of a program that ended as `how` says; `all_written` is false
// when a file asked for was not written. How the run ended comes first.
int exit_status_of(bool headless, const ProgramExit& how, bool all_written);

// The table as --help shows it and the manual page says it.
std::string exit_status_text();

}  // namespace torvan
