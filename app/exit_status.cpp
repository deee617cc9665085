/*
 * Chooses the program's exit status from how the run ended and whether its files were written, and
 * holds the table that explains the statuses. The two must be changed together, since the table's
 * numbers are written out as text.
 */
#include "app/exit_status.h"

#include "base/fatal_error.h"
#include "frontend/stdio/line_input.h"

namespace torvan {

int exit_status_of(bool headless, const ProgramExit& how, bool all_written) {
  if (headless) {
    // The end of input is an error number too, so it is tested before the general failure, which
    // would otherwise take it. A headless run that failed and also missed a file returns
    // run_failed, as `all_written` is looked at last.
    if (how.error_number == error_number::input_past_end) return exit_status::input_ended;
    if (how.error_number != 0) return exit_status::run_failed;
    if (how.broken_off) return exit_status::broken_off;
  }
  return all_written ? exit_status::ended : exit_status::output_not_written;
}

std::string exit_status_text() {
  // Starting from a std::string lets + join the pieces around the bound, which follows the
  // constant.
  return std::string("Exit status:\n") +
         "  0  the program ended; without --headless every end of the run ends so,\n"
         "     a failure and a break too; with --sweep, its table is complete; with\n"
         "     --orbit, its answers were printed\n"
         "  1  a file asked for was not written (it is named on standard error); with\n"
         "     --sweep, also a file of the sweep, or --collect found cells without rows\n"
         "  2  the command line was refused (nothing ran): also --again without a\n"
         "     window, bad orbit elements, a bad sweep description, or a folder\n"
         "     holding another description's results\n"
         "  3  with --headless: a failure ended the run (its report on standard output)\n"
         "  4  with --headless: the input ended before the six answers, or a line\n"
         "     of it went on past " +
         std::to_string(answer_line_bound) +
         " bytes\n"
         "  5  with --headless: broken off at a question (*Break*) by SIGINT, SIGTERM\n"
         "     or SIGHUP\n"
         "  With --headless, 3, 4 and 5 come before 1.\n";
}

}  // namespace torvan
