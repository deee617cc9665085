// The browser's kernel: four stars a step in WebAssembly's 128-bit vectors,
// two lanes of double at a time, with the guard of star_kernels.cpp. Exists
// only in a build for WebAssembly with SIMD (-msimd128).
#pragma once

#include <cstdint>

#include "sim/simulation_state.h"

#if defined(__wasm_simd128__)
#define TORVAN_SIMD128 1

namespace torvan {

// advance_star_range's contract, with the same stored singles and fallbacks.
std::uint32_t advance_simd128(StarField& stars, int first, int last, const PointMass& target,
                              const PointMass& intruder, float softening, float step_length);

// The guard as the kernel makes it, two lanes at once: bit i of the result is
// set when lane i fails.
unsigned simd128_guard_failures(const double (&values)[2]);

}  // namespace torvan
#endif
