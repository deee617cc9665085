#include "screen/held_run.h"

namespace torvan {

std::string held_title(const HeldRun& held) {
  std::string title = "TORVAN - ";
  title += held.moved ? "step " + std::to_string(held.step) + " of " + std::to_string(held.last_step) : "finished";
  title += held.again ? " - Enter runs again, any other key ends" : " - press any key";
  return title;
}

}  // namespace torvan
