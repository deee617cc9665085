#include "frontend/window/sdl_library.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace torvan {
namespace {

#ifdef _WIN32
SdlLibrary linked() {
  SdlLibrary sdl;
#define TORVAN_SDL_LINKED(name) sdl.name = &::SDL_##name;
  TORVAN_SDL_FUNCTIONS(TORVAN_SDL_LINKED)
#undef TORVAN_SDL_LINKED
  return sdl;
}
#else
// The name Debian's package gives the library (its soname), found where the
// system's loader finds libraries.
constexpr const char* library_name = "libSDL2-2.0.so.0";

// Loads the library and takes every function from it, or says why not.
struct Loaded {
  SdlLibrary functions;
  bool complete = false;
  std::string why;
};

Loaded load() {
  Loaded loaded;
  void* const library = dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = dlerror();
    loaded.why = error != nullptr ? error : library_name;
    return loaded;
  }
  // Kept open for the rest of the process: SDL's threads and handlers
  // outlive any one window.
  bool complete = true;
#define TORVAN_SDL_FOUND(name)                                                                        \
  if (complete) {                                                                                     \
    void* const address = dlsym(library, "SDL_" #name);                                               \
    if (address == nullptr) {                                                                         \
      complete = false;                                                                               \
      loaded.why = std::string(library_name) + " has no SDL_" #name ": it is older than this program"; \
    }                                                                                                 \
    loaded.functions.name = reinterpret_cast<decltype(loaded.functions.name)>(address);               \
  }
  TORVAN_SDL_FUNCTIONS(TORVAN_SDL_FOUND)
  TORVAN_SDL_FOUND(GetWindowWMInfo)
#undef TORVAN_SDL_FOUND
  loaded.complete = complete;
  return loaded;
}
#endif

}  // namespace

const SdlLibrary* sdl_library(std::string& why) {
#ifdef _WIN32
  static const SdlLibrary sdl = linked();
  (void)why;
  return &sdl;
#else
  static const Loaded loaded = load();
  if (!loaded.complete) {
    why = loaded.why;
    return nullptr;
  }
  return &loaded.functions;
#endif
}

}  // namespace torvan
