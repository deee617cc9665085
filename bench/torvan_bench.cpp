// The step loop's costs: the time step, a frame's worth of points, a whole
// frame, one pass of step and frame, one present of the real window, and
// what --record adds to a frame; and a held run's step back from its end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "bench/whirlpool_state.h"
#include "capture/gif_recording.h"
#include "display/frame.h"
#include "display/run_layout.h"
#include "frontend/headless/headless_device.h"
#include "frontend/window/window_device.h"
#include "screen/display_surface.h"
#include "run/run_replay.h"
#include "screen/font_file.h"
#include "sim/step_engine.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"

// The C library's allocations, counted, so that what the GIF library does
// inside a frame shows as well as what the program does.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);
namespace {
std::atomic<long> c_allocations{0};
}
extern "C" void* malloc(std::size_t size) {
  ++c_allocations;
  return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
  ++c_allocations;
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
  ++c_allocations;
  return __libc_realloc(p, size);
}

namespace torvan {
namespace {

const Font& font() {
  static const Font f = read_font_file(default_font_path).value();
  return f;
}

struct RunScreen {
  std::istringstream no_input;
  LineInputDevice device{no_input, nullptr};
  std::unique_ptr<DisplaySurface> screen = std::make_unique<DisplaySurface>(font(), device);
  explicit RunScreen(const SimulationState& state) {
    screen->set_graphics_mode();
    draw_layout(*screen, state);
  }
};

std::int16_t rings_of(const benchmark::State& b) { return static_cast<std::int16_t>(b.range(0)); }
std::int16_t stars_of(const benchmark::State& b) { return static_cast<std::int16_t>(b.range(1)); }

void BM_AdvanceOneStep(benchmark::State& b) {
  SimulationState state = whirlpool(rings_of(b), stars_of(b));
  for (auto _ : b) {
    advance_one_step(state);
    benchmark::DoNotOptimize(state.stars.x[1]);
  }
  b.counters["star_steps/s"] =
      benchmark::Counter(static_cast<double>(state.star_count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AdvanceOneStep)->Args({128, 128})->Args({20, 50});

void BM_PlotPointsOfAFrame(benchmark::State& b) {
  const SimulationState state = whirlpool(128, 128);
  RunScreen run(state);
  for (auto _ : b) {
    for (std::int16_t k = 1; k <= state.star_count; ++k) {
      run.screen->plot_point(state.stars.x[k] + 160.0f, state.stars.y[k] + 160.0f, 14);
      run.screen->plot_point(state.stars.x[k] + 480.0f, state.stars.z[k] + 160.0f, 14);
    }
  }
  b.counters["points/s"] = benchmark::Counter(32768.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlotPointsOfAFrame);

void BM_RenderFrame(benchmark::State& b) {
  SimulationState state = whirlpool(rings_of(b), stars_of(b));
  RunScreen run(state);
  for (auto _ : b) render_frame(*run.screen, state);
}
BENCHMARK(BM_RenderFrame)->Args({128, 128})->Args({20, 50});

void BM_StepLoopPass(benchmark::State& b) {
  SimulationState state = whirlpool(rings_of(b), stars_of(b));
  RunScreen run(state);
  for (auto _ : b) {
    advance_one_step(state);
    render_frame(*run.screen, state);
    run.screen->frame_complete();
    benchmark::DoNotOptimize(run.screen->poll_key());
  }
  b.counters["passes/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StepLoopPass)->Args({128, 128})->Args({20, 50});

// Left and Right at the end of a held run whose copies are 512 steps apart,
// as in the longest run of the largest field: Left recomputes the 511 steps
// from the copy before, Right takes one step on.
void BM_HeldStepBackAndOn(benchmark::State& b) {
  constexpr int interval = 512;
  constexpr std::int16_t bound = 2 * interval;
  SimulationState state = whirlpool(rings_of(b), stars_of(b));
  StepEngine engine;
  RunReplay replay;
  const std::size_t copy = std::size_t{24} * static_cast<std::size_t>(state.star_count) + 2 * sizeof(PointMass);
  replay.prepare(state, bound, 3 * copy);
  replay.keep(state);
  for (state.step = 1; state.step < bound; ++state.step) {
    engine.advance(state);
    replay.keep(state);
  }
  --state.step;
  if (replay.interval() != interval) b.SkipWithError("the copies are not 512 steps apart");
  SimulationState view = state;
  for (auto _ : b) {
    replay.seek(view, state.step - 1, engine);
    replay.seek(view, state.step, engine);
  }
  b.counters["bytes kept"] = static_cast<double>(replay.bytes());
}
BENCHMARK(BM_HeldStepBackAndOn)->Args({128, 128})->Args({20, 60})->Unit(benchmark::kMillisecond);

void BM_WindowPresent(benchmark::State& b) {
  WindowOptions options;
  options.fast = true;
  std::string why_not;
  const std::unique_ptr<WindowDevice> window = WindowDevice::open(options, why_not);
  if (!window) {
    b.SkipWithError(("no window: " + why_not).c_str());
    return;
  }
  Raster raster{};
  for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<std::uint8_t>(i % 16);
  for (auto _ : b) window->mode_changed(ScreenMode::graphics, raster);  // one present each
}
BENCHMARK(BM_WindowPresent)->Iterations(200);

// One recorded frame of a 300-step run, the step and its frame not counted;
// the frames grow busier as the run goes, as a real recording's do.
void BM_RecordFrame(benchmark::State& b) {
  SimulationState state = whirlpool(rings_of(b), stars_of(b));
  RunScreen run(state);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("torvan-bench-" + std::to_string(getpid()) + ".gif")).string();
  Recorder recording(gif_format());
  std::string why;
  const long before_open = c_allocations.load();
  if (!recording.open(path, RecordingTiming{}, why)) {
    b.SkipWithError(why.c_str());
    return;
  }
  // Shows that the count sees the GIF library at all.
  b.counters["allocations_opening"] = static_cast<double>(c_allocations.load() - before_open);
  render_frame(*run.screen, state);
  recording.add_frame(run.screen->raster(), 0, why);
  long allocations = 0;
  for (auto _ : b) {
    b.PauseTiming();
    ++state.step;
    advance_one_step(state);
    render_frame(*run.screen, state);
    const long before = c_allocations.load();
    b.ResumeTiming();
    recording.add_frame(run.screen->raster(), state.step, why);
    allocations += c_allocations.load() - before;
  }
  if (!recording.finish(run.screen->raster(), state.step, why)) b.SkipWithError(why.c_str());
  b.counters["bytes/frame"] =
      benchmark::Counter(static_cast<double>(std::filesystem::file_size(path)) / static_cast<double>(state.step));
  b.counters["allocations/frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.step));
  std::filesystem::remove(path);
}
BENCHMARK(BM_RecordFrame)->Args({128, 128})->Args({20, 60})->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torvan
