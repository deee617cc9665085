#include "frontend/window/x_window.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <string>

#include "frontend/window/sdl_library.h"

namespace torvan {
namespace {

// Xlib's calls, taken from the library SDL's X driver has already loaded:
// the program links neither SDL nor Xlib (sdl_library.h).
struct Xlib {
  decltype(&::XSetIOErrorHandler) set_io_error_handler = nullptr;
  decltype(&::XSetIOErrorExitHandler) set_io_error_exit_handler = nullptr;
  decltype(&::XSetErrorHandler) set_error_handler = nullptr;
  decltype(&::XSync) sync = nullptr;
};

Xlib xlib;

bool load_xlib() {
  void* const library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  xlib.set_io_error_handler = reinterpret_cast<decltype(xlib.set_io_error_handler)>(dlsym(library, "XSetIOErrorHandler"));
  xlib.set_io_error_exit_handler =
      reinterpret_cast<decltype(xlib.set_io_error_exit_handler)>(dlsym(library, "XSetIOErrorExitHandler"));
  xlib.set_error_handler = reinterpret_cast<decltype(xlib.set_error_handler)>(dlsym(library, "XSetErrorHandler"));
  xlib.sync = reinterpret_cast<decltype(xlib.sync)>(dlsym(library, "XSync"));
  return xlib.set_io_error_handler != nullptr && xlib.set_io_error_exit_handler != nullptr &&
         xlib.set_error_handler != nullptr && xlib.sync != nullptr;
}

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
  std::string why;
  const SdlLibrary* const sdl_calls = sdl_library(why);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (sdl_calls == nullptr || sdl_calls->GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return;
  }
  // Without Xlib's calls the window works as it would unwatched.
  if (!load_xlib()) return;
  watched_display = info.info.x11.display;
  watched_window = info.info.x11.window;
  xlib.set_io_error_handler(on_io_error);
  xlib.set_io_error_exit_handler(watched_display, on_io_error_exit, nullptr);
  earlier_error_handler = xlib.set_error_handler(on_error);
}

bool x_window_lost() { return lost.load(); }

void collect_x_events() {
  if (watched_display != nullptr && !lost.load()) xlib.sync(watched_display, False);
}

}  // namespace torvan
