// The three ways the program ends: the normal end, the break typed while an
// answer is edited, and a FatalError. All three run the same end sequence:
// back to the screen mode the program started in, then exit with status 0.
#pragma once

#include "screen/display_surface.h"
#include "base/fatal_error.h"

namespace torvan {

// Thrown once the end sequence is done; the program's entry catches it and
// exits. It says which end it was, for an entry that tells it in its status.
struct ProgramExit {
  std::int16_t error_number = 0;  // the FatalError reported; 0 for none
  bool broken_off = false;        // the break
};

inline constexpr const char* module_name_field = "TORVAN  ";  // 8 characters

// What the closing prompt says, on the interactive console only.
inline constexpr const char* closing_prompt_text = "Hit any key to return to system";

// The report line of an error, as the screen shows it.
std::string error_report_line(const FatalError& error);

// What a report line says without where it was raised: "Overflow" of
// "Overflow in module TORVAN   at address 0001:0003"; another line (a
// "*Break*") whole.
std::string report_message(const std::string& report_line);

// The error report of raise_fatal_error: the report, the closing prompt, the end.
[[noreturn]] void report_fatal_error(DisplaySurface& screen, const FatalError& error);

// "*Break*" at the cursor, the closing prompt, the end.
[[noreturn]] void break_program(DisplaySurface& screen);

// The end sequence alone, with no report and no prompt.
[[noreturn]] void end_program(DisplaySurface& screen);

}  // namespace torvan
