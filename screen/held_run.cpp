#include "screen/held_run.h"

namespace torvan {

// A time step is 1.2 million years, the model's unit of time: in tenths of
// a million years a step is a whole 12, so the time is exact.
std::string myr_text(int step) {
  const long long tenths = 12LL * step;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text.append(1, '.').append(std::to_string(tenths % 10));
  return text.append(" Myr");
}

std::string held_title(const HeldRun& held) {
  std::string title = "TORVAN - ";
  title += held.moved ? "step " + std::to_string(held.step) + " of " + std::to_string(held.last_step) + " - " +
                            myr_text(held.step)
                      : "finished";
  title += held.again ? " - Enter runs again, any other key ends" : " - press any key";
  return title;
}

}  // namespace torvan
