// A finished run whose picture is kept on the screen for a person to look
// at, and to step back and forth through. The window and the page say in
// their title which step is shown and what a key does next.
#pragma once

#include <string>

namespace torvan {

struct HeldRun {
  int step = 0;          // the step whose frame is shown
  int last_step = 0;     // the step the run ended on
  bool moved = false;    // the person has stepped away from where the run ended
  bool again = false;    // Enter runs again; otherwise any key but the stepping keys ends
};

// The time a run has taken by the end of `step`: "144 Myr", "1.2 Myr".
std::string myr_text(int step);

// "TORVAN - finished - press any key" until the person steps; then the step
// shown and its time, "TORVAN - step 120 of 300 - 144 Myr - press any key". With `again`, the end of
// the title tells that Enter runs again and any other key ends.
std::string held_title(const HeldRun& held);

}  // namespace torvan
