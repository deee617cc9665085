// Whether the tests may start threads: the browser's build under Node has
// none, and runs every engine and frame on the calling thread.
#pragma once

namespace torvan::testing {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool threads_available = false;
#else
inline constexpr bool threads_available = true;
#endif

}  // namespace torvan::testing
