// Where the window is not on X (Windows), there is no X connection to lose:
// SDL reports a closed window as an event.
#include "frontend/window/x_window.h"

namespace torvan {

void watch_x_window(SDL_Window*) {}
bool x_window_lost() { return false; }
void collect_x_events() {}

}  // namespace torvan
