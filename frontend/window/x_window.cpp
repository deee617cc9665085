#include "frontend/window/x_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

namespace torvan {
namespace {

Display* watched_display = nullptr;
::Window watched_window = 0;
XErrorHandler earlier_error_handler = nullptr;
std::atomic<bool> lost{false};

// Xlib ends the process when this returns, unless the display's exit handler
// below returns too; together they leave a display on which every later
// call returns at once.
extern "C" int on_io_error(Display*) {
  lost.store(true);
  return 0;
}

extern "C" void on_io_error_exit(Display*, void*) { lost.store(true); }

// An error about the program's own window means it was destroyed by someone
// else; every other error is left to the handler that was there before.
extern "C" int on_error(Display* display, XErrorEvent* error) {
  if (display == watched_display && error->resourceid == watched_window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    lost.store(true);
    return 0;
  }
  return earlier_error_handler != nullptr ? earlier_error_handler(display, error) : 0;
}

}  // namespace

void watch_x_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  watched_display = info.info.x11.display;
  watched_window = info.info.x11.window;
  XSetIOErrorHandler(on_io_error);
  XSetIOErrorExitHandler(watched_display, on_io_error_exit, nullptr);
  earlier_error_handler = XSetErrorHandler(on_error);
}

bool x_window_lost() { return lost.load(); }

void collect_x_events() {
  if (watched_display != nullptr && !lost.load()) XSync(watched_display, False);
}

}  // namespace torvan
