// The X side of the window, where SDL leaves the program to Xlib: a lost
// connection to the X server (the server gone, the client killed by
// `xkill` or `xdotool windowkill`) or a window destroyed under the program
// would end the process from inside Xlib with status 1. Here they only mark
// the window lost, and the device reports it as closed.
#pragma once

struct SDL_Window;

namespace torvan {

// Starts watching the window's X connection; does nothing when the window is
// not on X (Wayland, the dummy driver).
void watch_x_window(SDL_Window* window);

// The connection or the window is gone: nothing more will be shown or typed.
bool x_window_lost();

// Waits until the X server has handed over every event it holds for the
// program, so that keys already typed are in SDL's hands.
void collect_x_events();

}  // namespace torvan
