// The browser's frame kernel: the stars' panel points in WebAssembly's
// 128-bit vectors, with the exactness test of frame.cpp. Exists only in a
// build for WebAssembly with SIMD (-msimd128).
#pragma once

#include "sim/simulation_state.h"

#if defined(__wasm_simd128__)
#define TORVAN_SIMD128_FRAME 1

namespace torvan {

struct PanelOrigins {
  float left, right, vertical;
  float star_limit;  // a star's left point is drawn below it, its right one above it
};

// The points of stars first to last (1-based, inclusive) as the plain path
// would plot them, two for each star from xs[0] and ys[0] on, left then
// right, a NaN for a point the divider test leaves out; false as soon as a
// group of four holds a star whose double operations are not all exact or
// one of whose values is no finite single (the points then written are of
// no use).
bool collect_simd128(const StarField& stars, int first, int last, const Vec3& centre, const PanelOrigins& origins,
                     float* xs, float* ys);

}  // namespace torvan
#endif
