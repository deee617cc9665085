// The step and the frame on one thread with each kernel this build offers,
// in millions of stars a second, for the Whirlpool encounter with 16384
// stars. Built natively and for the page (run under Node), so that
// bench/page_speed.sh can set the page's kernels beside the native ones in
// one run. It times; it checks nothing (the tests do that).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/whirlpool_state.h"
#include "display/frame.h"
#include "display/run_layout.h"
#include "screen/display_surface.h"
#include "screen/font_file.h"
#include "sim/star_kernels.h"
#include "sim/time_step.h"

namespace torvan {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int steps_per_pass = 300;

constexpr int passes = 5;

// The median of the passes' rates: not the best, which a quiet moment favours.
double median(std::array<double, passes> rates) {
  std::sort(rates.begin(), rates.end());
  return rates[passes / 2];
}

// The median of a few passes, each the whole 300 steps from the start, so
// that every kernel sees the same states.
double step_rate(StarKernel kernel, const SimulationState& start) {
  SimulationState state = start;
  std::array<double, passes> rates{};
  for (int pass = 0; pass < passes; ++pass) {
    state = start;
    const Clock::time_point begin = Clock::now();
    for (int step = 0; step < steps_per_pass; ++step) {
      advance_star_range(kernel, state.stars, 1, state.star_count, state.target, state.intruder, state.softening);
      advance_centres(state);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    rates[static_cast<std::size_t>(pass)] = static_cast<double>(start.star_count) * steps_per_pass / seconds;
  }
  return median(rates);
}

double frame_rate(FrameKernel kernel, DisplaySurface& screen, const SimulationState& state) {
  std::array<double, passes> rates{};
  for (int pass = 0; pass < passes; ++pass) {
    const Clock::time_point begin = Clock::now();
    constexpr int frames = 100;
    for (int frame = 0; frame < frames; ++frame) render_frame_with(kernel, screen, state);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    rates[static_cast<std::size_t>(pass)] = static_cast<double>(state.star_count) * frames / seconds;
  }
  return median(rates);
}

int run(const char* font_path) {
  const std::optional<Font> font = read_font_file(font_path);
  if (!font) {
    std::fprintf(stderr, "page_timing: cannot read the font %s\n", font_path);
    return 2;
  }
  const SimulationState start = whirlpool(128, 128);
  for (const StarKernel kernel :
       {StarKernel::portable, StarKernel::eight, StarKernel::avx2, StarKernel::avx512, StarKernel::simd128}) {
    if (!star_kernel_available(kernel)) continue;
    std::printf("step %s %.1f\n", star_kernel_name(kernel), step_rate(kernel, start) / 1e6);
    std::fflush(stdout);
  }

  DisplaySurface screen(*font, DeviceRoles{});
  screen.set_graphics_mode();
  SimulationState state = start;
  for (int step = 0; step < steps_per_pass / 2; ++step) advance_one_step(state);
  draw_layout(screen, state);
  struct NamedFrame {
    FrameKernel kernel;
    const char* name;
  };
  for (const NamedFrame k : {NamedFrame{FrameKernel::plain, "plain"}, NamedFrame{FrameKernel::portable, "portable"},
                             NamedFrame{FrameKernel::avx2, "avx2"}, NamedFrame{FrameKernel::simd128, "simd128"}}) {
    if (!frame_kernel_available(k.kernel)) continue;
    std::printf("frame %s %.1f\n", k.name, frame_rate(k.kernel, screen, state) / 1e6);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace torvan

int main(int argc, char** argv) { return torvan::run(argc > 1 ? argv[1] : torvan::default_font_path); }
