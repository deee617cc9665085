/*
 * Ends the program by throwing ProgramExit instead of exiting in place. A fatal error or a break
 * first writes its text and runs the closing prompt, while the normal end goes straight to end_as.
 * That call has to come last on each path, because its throw skips whatever follows.
 */
#include "console/program_end.h"

#include <cstdio>
#include <string>

namespace torvan {
namespace {

void write_console_text(DisplaySurface& screen, std::string_view text) {
  for (char c : text) screen.put_char(static_cast<std::uint8_t>(c));
}

// Only on the interactive console: on a redirected one there is nobody to
// answer. A window closed while the prompt waits ends the prompt, and the
// program ends all the same.
void closing_prompt(DisplaySurface& screen) {
  if (!screen.interactive()) return;
  screen.report_line_end();
  write_console_text(screen, closing_prompt_text);
  screen.pause_before_prompt();
  // Dropped after the pause, so that a key typed before or during it does not answer the prompt.
  screen.discard_keys();
  if (screen.wait_key().closed) return;
  screen.report_line_end();
}

[[noreturn]] void end_as(DisplaySurface& screen, const ProgramExit& how) {
  if (screen.mode() != screen.startup_mode()) screen.set_text_mode();
  throw how;
}

}  // namespace

std::string error_report_line(const FatalError& error) {
  char location[16];
  // Zero-padded to four hex digits each: segment 1 and offset 3 give "0001:0003".
  std::snprintf(location, sizeof location, "%04X:%04X", unsigned{error.location.segment},
                unsigned{error.location.offset});
  std::string line(fatal_message(error.number));
  line += " in ";
  line += "module ";
  line += module_name_field;
  line += " at address ";
  line += location;
  return line;
}

std::string report_message(const std::string& report_line) {
  // Relies on the wording error_report_line joins together; without a match find gives npos, and
  // substr then keeps the whole line.
  return report_line.substr(0, report_line.find(" in module "));
}

[[noreturn]] void end_program(DisplaySurface& screen) { end_as(screen, ProgramExit{}); }

[[noreturn]] void report_fatal_error(DisplaySurface& screen, const FatalError& error) {
  const std::string line = error_report_line(error);
  screen.echo_report(line);
  screen.report_line_end();
  write_console_text(screen, line);
  screen.report_line_end();
  closing_prompt(screen);
  end_as(screen, ProgramExit{error.number, false});
}

[[noreturn]] void break_program(DisplaySurface& screen) {
  screen.discard_keys();
  screen.echo_report("*Break*");
  write_console_text(screen, "*Break*");
  closing_prompt(screen);
  end_as(screen, ProgramExit{0, true});
}

}  // namespace torvan
