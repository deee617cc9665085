#pragma once

#include <cstdint>
#include <vector>

#include "display/frame_view.h"
#include "screen/display_surface.h"
#include "sim/simulation_state.h"

namespace torvan {

class WorkerPool;

// Draws one frame: the step number and the two panels (by default x-y left,
// x-z right) of the centres and the stars, in the centre-of-mass frame of the
// two centres. The total mass 0 is "Division by zero" (0/0: "Overflow"); a
// view raises what the default view would raise, and nothing else.
void render_frame(DisplaySurface& screen, const SimulationState& state, const FrameView& view = {});

// True when render_frame could be shown to raise nothing for this state and
// view: the default view's values, centres and stars all so near the origin
// (within frame_star_limit) that no panel value can leave the single range.
// False says only that it might. stars_known_within: the caller has found
// every star's position within the limit (the step does, where it is asked
// to, on the stars it has just stored: sim/step_engine.h).
inline constexpr float frame_star_limit = 0x1p125f;
bool frame_raises_nothing(const SimulationState& state, const FrameView& view = {}, bool stars_known_within = false);

// How the stars' panel points are found. Every kind draws the same pixels
// and raises the same errors as the plain one, which is their definition.
enum class FrameKernel {
  plain,     // the extended format, star by star, each point through plot_point
  portable,  // double precision, two stars at a time in the compiler's vectors, on any processor
  avx2,      // double precision, eight stars at a time, where the processor has AVX2
  simd128,   // double precision, four stars at a time in WebAssembly's vectors, in a build for them
};

bool frame_kernel_available(FrameKernel kernel);

// The fastest kernel this processor offers that passes its self-check
// (checked_frame_kernel): simd128 or avx2 where present, else portable;
// render_frame uses it. TORVAN_KERNEL forces plain, portable (for portable and
// eight) or avx2 (for avx2 and avx512) where the processor has it.
FrameKernel best_frame_kernel();

// kernel itself if it draws the plain frame's pixels and raises its errors
// on the self-check's stars, which reach every branch of its tests; else,
// said once on standard error, the best kernel that passes (the plain one at
// the last). Each kernel is checked once, at its first use.
FrameKernel checked_frame_kernel(FrameKernel kernel);

// For tests: makes kernel draw one wrong pixel in every frame from now on,
// and forgets every self-check made so far.
void break_frame_kernel_for_tests(FrameKernel kernel);

// plain, portable, avx2 or simd128, as --version names it.
const char* frame_kernel_name(FrameKernel kernel);

// render_frame with the given kernel; returns how many stars were handed to
// the plain computation because the fast one could not vouch for them. A
// view other than the default, other axes excepted, is drawn by the plain loop.
std::uint32_t render_frame_with(FrameKernel kernel, DisplaySurface& screen, const SimulationState& state,
                                const FrameView& view = {});

// render_frame with the stars shared out over the threads of a pool, at
// least min_stars_per_part to a thread: each finds its stars' points in
// double precision and marks their pixels in a mask of its own; once every
// thread has vouched for all of its stars, each paints the marks of all the
// masks on its own band of rows. The pixels and the errors are
// render_frame's: the stars are all of one colour, so the order of their
// pixels does not matter, and a frame with a star that some thread could not
// vouch for is drawn by the calling thread alone, as render_frame draws it.
// So is a view that the plain loop alone draws (a zoom, a turned eye,
// coloured stars).
class SharedFrame {
 public:
  // Each part clears and merges a whole screen's mask, some microseconds,
  // which plotting 2048 stars alone costs too: fewer stars to a part would
  // make the frame slower, not faster.
  explicit SharedFrame(WorkerPool& pool, int min_stars_per_part = 2048);
  // Returns what render_frame_with returns.
  std::uint32_t render(DisplaySurface& screen, const SimulationState& state, const FrameView& view = {});

 private:
  struct alignas(64) Part {
    int first = 0, last = -1;  // stars, 1-based, inclusive
    int first_row = 0, last_row = -1;  // the rows it paints
    bool vouched = false;
  };
  enum class Phase { collect, paint };
  static void run_part(void* frame, int part);

  FrameKernel kernel_;  // best_frame_kernel(); the plain one is not shared
  WorkerPool& pool_;
  int min_stars_per_part_;
  std::vector<Part> parts_;
  std::vector<float> xs_, ys_;  // two points a star, left then right; NaN: not drawn
  std::vector<PixelMask> masks_;  // one for each part
  // The frame being drawn.
  Phase phase_ = Phase::collect;
  int count_ = 0;  // parts
  DisplaySurface* screen_ = nullptr;
  const StarField* stars_ = nullptr;
  Vec3 centre_;
  Panels panels_ = default_panels;
};

}  // namespace torvan
