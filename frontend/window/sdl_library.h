// SDL's functions, as the window calls them. Where SDL is a shared library
// (Linux) it is loaded when the first window opens, not when the program
// starts: SDL and the libraries it stands on take longer to load than the
// rest of the program together, and a headless run, a sweep's cell or
// --version never open a window. Windows links SDL into the program.
#pragma once

#include <SDL.h>

#include <string>

// Every SDL function the window calls, by its name without SDL_.
#define TORVAN_SDL_FUNCTIONS(F)                                                                               \
  F(CloseAudioDevice) F(CreateRenderer) F(CreateTexture) F(CreateWindow) F(Delay) F(DestroyRenderer)         \
  F(DestroyTexture) F(DestroyWindow) F(GetCurrentDisplayMode) F(GetCurrentVideoDriver) F(GetDisplayUsableBounds) \
  F(GetError) F(GetMouseState) F(GetQueuedAudioSize) F(GetRendererInfo) F(GetRendererOutputSize)              \
  F(GetWindowSize) F(Init) F(InitSubSystem) F(LockTexture) F(OpenAudioDevice)              \
  F(PauseAudioDevice) F(PeepEvents) F(PumpEvents) F(QueueAudio) F(Quit) F(RenderClear) F(RenderCopy)          \
  F(RenderPresent) F(SetHint) F(SetRenderDrawColor) F(SetWindowMinimumSize) F(SetWindowTitle)                 \
  F(StartTextInput) F(UnlockTexture) F(WaitEventTimeout) F(getenv)

namespace torvan {

struct SdlLibrary {
#define TORVAN_SDL_MEMBER(name) decltype(&::SDL_##name) name = nullptr;
  TORVAN_SDL_FUNCTIONS(TORVAN_SDL_MEMBER)
#undef TORVAN_SDL_MEMBER
#ifndef _WIN32
  // For the X side (x_window.h), declared without SDL_syswm.h, which brings
  // in all of Xlib's names.
  SDL_bool (*GetWindowWMInfo)(SDL_Window* window, struct SDL_SysWMinfo* info) = nullptr;
#endif
};

// SDL, loaded at the first call and kept; null, with why (the loader's own
// words), where it is not installed or lacks a function.
const SdlLibrary* sdl_library(std::string& why);

}  // namespace torvan
