// The browser's frame kernel: the stars' panel points in WebAssembly's
// 128-bit vectors, with the exactness test of frame.cpp. Exists only in a
// build for WebAssembly with SIMD (-msimd128).
#pragma once

#include "sim/simulation_state.h"

#if defined(__wasm_simd128__)
#define TORVAN_SIMD128_FRAME 1

namespace torvan {

// The two panels as the kernel takes them, from the projection table.
struct PanelTable {
  int horizontal[2], vertical[2];  // axis indices, 0 to 2
  float horizontal_origin[2], vertical_origin[2];
  // A point is drawn where its horizontal value times side is below
  // star_limit (side is 1 or -1).
  float side[2], star_limit[2];
};

// The points of stars first to last (1-based, inclusive) as the plain path
// would plot them, two for each star from xs[0] and ys[0] on, the first
// panel's then the second's, a NaN for a point the divider test leaves out;
// false as soon as a group of four holds a star whose double operations are
// not all exact or one of whose values is no finite single (the points then
// written are of no use).
bool collect_simd128(const StarField& stars, int first, int last, const float (&centre)[3], const PanelTable& panels,
                     float* xs, float* ys);

}  // namespace torvan
#endif
