// The stars' part of the time step in plain double, with no guard and no
// extended format: not exact, but the loop the compiler vectorises best
// (no aliasing, no errno), and so the ceiling the exact fast path is held to.
#pragma once

#include "sim/simulation_state.h"

namespace torvan {

enum class InexactWidth {
  sse2,  // two stars at a time, any x86-64; the machine's own vectors elsewhere
  avx2,  // four at a time, where the processor has AVX2
  avx512,  // eight at a time in 512-bit registers, where the processor has AVX-512 F, DQ and VL
};

void inexact_step(InexactWidth width, SimulationState& state);

}  // namespace torvan
