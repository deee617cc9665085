#pragma once

#include <cstdint>

#include "display/frame_view.h"
#include "sim/simulation_state.h"

namespace torvan {

class DisplaySurface;

// Draws one frame: the step number and the two panels (by default x-y left,
// x-z right) of the centres and the stars, in the centre-of-mass frame of the
// two centres. The total mass 0 is "Division by zero" (0/0: "Overflow"); a
// view raises what the default view would raise, and nothing else.
void render_frame(DisplaySurface& screen, const SimulationState& state, const FrameView& view = {});

// How the stars' panel points are found. Every kind draws the same pixels
// and raises the same errors as the plain one, which is their definition.
enum class FrameKernel {
  plain,     // the extended format, star by star, each point through plot_point
  portable,  // double precision, star by star, on any x86-64 (slower than plain: the AVX2 kernel's tail)
  avx2,      // double precision, eight stars at a time, where the processor has AVX2
};

bool frame_kernel_available(FrameKernel kernel);

// The fastest kernel this processor offers: avx2 where present, else plain;
// render_frame uses it.
FrameKernel best_frame_kernel();

// render_frame with the given kernel; returns how many stars were handed to
// the plain computation because the fast one could not vouch for them. A
// view other than the default, other axes excepted, is drawn by the plain loop.
std::uint32_t render_frame_with(FrameKernel kernel, DisplaySurface& screen, const SimulationState& state,
                                const FrameView& view = {});

}  // namespace torvan
