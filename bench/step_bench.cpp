// The time step side by side: the plain step, the plain double loop of the
// same model (inexact: the ceiling), the fast path on one core and on 2, 4,
// 8 and all threads, a step at a time and steps taken together, the frame
// with each of its kernels, one pass of step and frame as a run takes it,
// at 16384, 4000 and 1200 stars, and whole headless runs, every frame drawn
// and as `--headless` runs them; then the ratios from this same run, and
// the rates of stars handed back to the plain paths on the Whirlpool sample.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <thread>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/processor.h"
#include "bench/inexact_step.h"
#include "bench/whirlpool_state.h"
#include "console/program_end.h"
#include "display/frame.h"
#include "display/run_layout.h"
#include "frontend/headless/headless_device.h"
#include "run/run_driver.h"
#include "screen/display_surface.h"
#include "screen/font_file.h"
#include "sim/step_engine.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"

namespace torvan {
namespace {

// One galaxy size of the benchmarks. The name is the star count, so 128 by 128 is "16384", and it
// forms the middle part of the benchmark names.
struct Size {
  std::int16_t rings, stars_per_ring;
  std::string name() const { return std::to_string(rings * stars_per_ring); }
};
constexpr Size sizes[] = {{128, 128}, {40, 100}, {20, 60}};

// The library may report 0 when it cannot tell the number of threads; that counts as one.
int all_threads() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency())); }
// main registers its benchmarks from this list and print_ratios looks up its rows from it, so the
// names on both sides agree.
std::vector<int> thread_counts() {
  std::vector<int> counts = {1, 2, 4, 8};
  if (all_threads() != 8) counts.push_back(all_threads());
  return counts;
}

// A screen in graphics mode with the layout drawn, ready for frames. The members are built in the
// order declared: the device needs the stream, and the screen needs the font and the device. A
// font that cannot be read throws from value().
struct RunScreen {
  std::istringstream no_input;
  LineInputDevice device{no_input, nullptr};
  Font font = read_font_file(default_font_path).value();
  std::unique_ptr<DisplaySurface> screen = std::make_unique<DisplaySurface>(font, device);
  explicit RunScreen(const SimulationState& state) {
    screen->set_graphics_mode();
    draw_layout(*screen, state);
  }
};

// The Whirlpool encounter over and over, 300 steps at a time, so that every
// benchmark sees the same mix of states however many steps it takes. Copying
// the start back reuses the arrays and costs little beside 300 steps.
struct Encounter {
  // Must stay declared before state, which is initialised as a copy of it.
  const SimulationState start;
  SimulationState state = start;
  int steps = 0;
  explicit Encounter(Size size) : start(whirlpool(size.rings, size.stars_per_ring)) {}
  // Books count steps before the caller takes them, so the caller must then advance the state by
  // exactly that many. With 300 steps and a count of 100, the fourth call would reach 400, so it
  // restores the start and books 100 again.
  SimulationState& next(int count = 1) {
    steps += count;
    if (steps > start.parameters.step_count) {
      state = start;
      steps = count;
    }
    return state;
  }
};

void inexact(benchmark::State& b, Size size, InexactWidth width) {
  Encounter encounter(size);
  for (auto _ : b) {
    SimulationState& state = encounter.next();
    inexact_step(width, state);
    // Makes the result count as used, so that the compiler cannot drop the work being timed.
    benchmark::DoNotOptimize(state.stars.x[1]);
  }
  // The value is for one iteration; the library multiplies it by the iterations and divides by the
  // time. One iteration is one step, so the star count gives star-steps a second.
  b.counters["star_steps/s"] = benchmark::Counter(static_cast<double>(encounter.start.star_count),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// threads 0: the plain step.
void step(benchmark::State& b, Size size, int threads) {
  Encounter encounter(size);
  // A null engine selects advance_one_step in the loop below.
  std::unique_ptr<StepEngine> engine = threads > 0 ? std::make_unique<StepEngine>(threads) : nullptr;
  // As a run does after its set-up, so that no timed step starts a thread.
  if (engine) engine->prepare(encounter.start.star_count);
  for (auto _ : b) {
    SimulationState& state = encounter.next();
    if (engine) {
      engine->advance(state);
    } else {
      advance_one_step(state);
    }
    benchmark::DoNotOptimize(state.stars.x[1]);
  }
  b.counters["star_steps/s"] = benchmark::Counter(static_cast<double>(encounter.start.star_count),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// As a run that draws no frame between takes its steps: 100 at a time as
// one job, the positions watched; the rate is star-steps.
void steps_together(benchmark::State& b, Size size, int threads) {
  // Divides the encounter's 300 steps evenly, so the state is put back after every third batch.
  constexpr int together = 100;
  Encounter encounter(size);
  StepEngine engine(threads);
  engine.prepare(encounter.start.star_count);
  engine.watch_positions(frame_star_limit);
  for (auto _ : b) {
    SimulationState& state = encounter.next(together);
    // A false return marks the run as failed, and RatioReporter then leaves its rate out of the
    // tables.
    if (!engine.advance_steps(state, together, 1)) b.SkipWithError("a star left the frame's limit");
    benchmark::DoNotOptimize(state.stars.x[1]);
  }
  // One iteration takes 100 steps, hence the extra factor.
  b.counters["star_steps/s"] = benchmark::Counter(static_cast<double>(encounter.start.star_count) * together,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// One thread with the given kernel.
void kernel_step(benchmark::State& b, Size size, StarKernel kernel) {
  Encounter encounter(size);
  // The kernel must be one this processor can run; main asks star_kernel_available before it
  // registers the benchmark.
  StepEngine engine(1, kernel);
  for (auto _ : b) {
    SimulationState& state = encounter.next();
    engine.advance(state);
    benchmark::DoNotOptimize(state.stars.x[1]);
  }
  b.counters["star_steps/s"] = benchmark::Counter(static_cast<double>(encounter.start.star_count),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// Used both to register the kernel benchmarks and to print their table. A kernel that is not
// available is never registered, has no rate and so gets no row.
constexpr StarKernel step_kernels[] = {StarKernel::portable, StarKernel::eight, StarKernel::avx2,
                                       StarKernel::avx512};

// The frames of the encounter, stepped outside the timing by the fast engine.
void frame(benchmark::State& b, Size size, FrameKernel kernel) {
  Encounter encounter(size);
  StepEngine engine(1);
  RunScreen run(encounter.start);
  for (auto _ : b) {
    // The clock stands still while the engine makes the next state, so the rate covers the drawing
    // alone.
    b.PauseTiming();
    engine.advance(encounter.next());
    b.ResumeTiming();
    render_frame_with(kernel, *run.screen, encounter.state);
    benchmark::DoNotOptimize(run.screen->raster()[0]);
  }
  b.counters["frames/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// As the run takes them: with the fast frame, the frame shares the step's threads.
void step_and_frame(benchmark::State& b, Size size, int threads, FrameKernel kernel) {
  Encounter encounter(size);
  std::unique_ptr<StepEngine> engine = threads > 0 ? std::make_unique<StepEngine>(threads) : nullptr;
  if (engine) engine->prepare(encounter.start.star_count);
  // The shared frame works on the engine's pool, so it is declared after the engine and destroyed
  // before it. With the plain step, or with a kernel other than the best, it stays null and the
  // frame is drawn by render_frame_with.
  std::unique_ptr<SharedFrame> shared =
      engine && kernel == best_frame_kernel() ? std::make_unique<SharedFrame>(engine->pool())
                                              : nullptr;
  RunScreen run(encounter.start);
  for (auto _ : b) {
    SimulationState& state = encounter.next();
    if (engine) {
      engine->advance(state);
    } else {
      advance_one_step(state);
    }
    if (shared) {
      shared->render(*run.screen, state);
    } else {
      render_frame_with(kernel, *run.screen, state);
    }
    // Completing the frame and polling for a key are part of the pass, so their cost is inside the
    // timing.
    run.screen->frame_complete();
    benchmark::DoNotOptimize(run.screen->poll_key());
  }
  b.counters["passes/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The whole program's run, headless, from the answers to the last frame:
// set-up, layout, 1500 steps and their frames of a 16384-star encounter;
// with only_last_frame, as `torvan --headless` runs it, the frames nobody
// sees left undrawn and their steps taken together.
void whole_run(benchmark::State& b, int threads, bool only_last_frame) {
  // The font is read once, outside the timing. The answers, device, screen and state are made anew
  // for each iteration, because a run consumes its input and changes the rest.
  const Font font = read_font_file(default_font_path).value();
  for (auto _ : b) {
    std::istringstream answers("128\n128\n0.25\n-30.0, 30.0, 0.0\n0.0, -0.34, 0.34\n1500\n");
    LineInputDevice device(answers, nullptr);
    DisplaySurface screen(font, device);
    SimulationState state;
    try {
      RunSettings settings;
      settings.thread_count = threads;
      settings.only_last_frame = only_last_frame;
      run_simulation(screen, state, settings);
    } catch (const ProgramExit&) {
    }
    benchmark::DoNotOptimize(screen.raster()[0]);
  }
  b.counters["runs/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

// Turns a row number into the last part of a benchmark name: 0 is the plain step, -1 to -3 are the
// inexact loops, and a positive number is a thread count, as in "fast/1 thread" or "fast/4
// threads". main and print_ratios both use it, so a changed text still matches.
std::string engine_name(int threads) {
  if (threads == 0) return "reference";
  if (threads == -1) return "inexact double sse2";
  if (threads == -2) return "inexact double avx2";
  if (threads == -3) return "inexact double avx512";
  return "fast/" + std::to_string(threads) + (threads == 1 ? " thread" : " threads");
}

// The switch has no default, so a compiler that warns about unhandled enumerators will point here
// when a kernel is added.
std::string frame_name(FrameKernel kernel) {
  switch (kernel) {
    case FrameKernel::plain: return "plain";
    case FrameKernel::portable: return "portable";
    case FrameKernel::avx2: return "avx2";
    case FrameKernel::simd128: return "simd128";
  }
  return "";
}

constexpr FrameKernel frame_kernels[] = {FrameKernel::plain, FrameKernel::portable, FrameKernel::avx2};

// The console output as usual, with each run's rate kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The library calls this as results arrive. The base class prints them first, then the rates are
  // stored under the run's name.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, the median stands for the run; it comes after them.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // Failed runs are passed over, and so are aggregates other than the median, such as the mean
      // or the deviation.
      if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
      for (const char* counter : {"star_steps/s", "passes/s", "frames/s", "runs/s"}) {
        const auto found = run.counters.find(counter);
        // Storing overwrites an earlier value of the same name, which is how the median replaces
        // the single repetitions. Each benchmark here sets one of the four counters, so at most
        // one of them is found.
        if (found != run.counters.end()) rates_[run.run_name.str()] = found->second.value;
      }
    }
  }

  // Call it after the benchmarks have run. It rebuilds the names main registered and looks up
  // their rates; a benchmark left out by a filter has rate 0, which drops its row in most tables
  // and gives a ratio of 0.00x where it is the divisor.
  void print_ratios() const {
    std::printf("\n%-36s %16s %10s %10s %10s\n", "", "rate", "to plain", "to 1 thr.", "to inexact");
    for (const char* kind : {"step", "together", "step+frame"}) {
      for (const Size& size : sizes) {
        const std::string prefix = std::string(kind) + "/" + size.name() + "/";
        // Steps taken together are set beside the plain step taken one at a time.
        const std::string plain_kind = kind == std::string("together") ? "step" : kind;
        const double reference = rate(plain_kind + "/" + size.name() + "/" + engine_name(0));
        const double one = rate(prefix + engine_name(1));
        const StarKernel best = best_star_kernel();
        // Picks the inexact loop with the vector width of the best star kernel; a best kernel
        // other than the two AVX ones is set against the sse2 loop.
        const int ceiling_row = best == StarKernel::avx512 ? -3 : best == StarKernel::avx2 ? -2 : -1;
        const double ceiling = rate("step/" + size.name() + "/" + engine_name(ceiling_row));
        // The inexact rows exist only under "step", and "together" has no plain row either. Their
        // rate is 0 for the other kinds, so the check below skips them.
        std::vector<int> rows = {0, -1, -2, -3};
        for (int threads : thread_counts()) rows.push_back(threads);
        for (int threads : rows) {
          const std::string name = prefix + engine_name(threads);
          const double r = rate(name);
          if (r <= 0) continue;
          std::printf("%-36s %16.0f %9.2fx", name.c_str(), r, reference > 0 ? r / reference : 0.0);
          if (threads > 0) std::printf(" %9.2fx", one > 0 ? r / one : 0.0);
          // The inexact loop runs on one thread, so only the one-thread step is compared with it.
          if (threads == 1 && kind == std::string("step")) std::printf(" %9.2fx", ceiling > 0 ? r / ceiling : 0.0);
          std::printf("\n");
        }
      }
    }
    std::printf("\n%-36s %16s %10s %10s\n", "each kernel, one thread", "rate", "to avx2 loop", "to avx512 loop");
    for (const Size& size : sizes) {
      // Both loops serve as divisors for each kernel; on a processor that lacks one of them, that
      // column shows 0.00x.
      const double avx2_loop = rate("step/" + size.name() + "/" + engine_name(-2));
      const double avx512_loop = rate("step/" + size.name() + "/" + engine_name(-3));
      for (const StarKernel kernel : step_kernels) {
        const std::string name = "kernel/" + size.name() + "/" + star_kernel_name(kernel);
        const double r = rate(name);
        if (r <= 0) continue;
        std::printf("%-36s %16.0f %11.2fx %13.2fx\n", name.c_str(), r, avx2_loop > 0 ? r / avx2_loop : 0.0,
                    avx512_loop > 0 ? r / avx512_loop : 0.0);
      }
    }
    for (const char* kind : {"run", "headless run"}) {
      std::printf("\n%-36s %16s %10s\n", (std::string(kind) + ", 16384 x 1500").c_str(), "runs/s", "to 1 thr.");
      // Rows are compared with the one-thread run of the same kind, so "run" and "headless run"
      // each have their own base.
      const double one_run = rate(std::string(kind) + "/" + engine_name(1));
      for (int threads : thread_counts()) {
        const std::string name = std::string(kind) + "/" + engine_name(threads);
        const double r = rate(name);
        if (r > 0) std::printf("%-36s %16.3f %9.2fx\n", name.c_str(), r, one_run > 0 ? r / one_run : 0.0);
      }
    }
    std::printf("\n%-34s %16s %10s\n", "ratio to the plain frame", "rate", "ratio");
    for (const Size& size : sizes) {
      const std::string prefix = "frame/" + size.name() + "/";
      // The plain kernel is also a row of its own and shows 1.00x.
      const double plain = rate(prefix + frame_name(FrameKernel::plain));
      for (FrameKernel kernel : frame_kernels) {
        const std::string name = prefix + frame_name(kernel);
        const double r = rate(name);
        if (r > 0) std::printf("%-34s %16.0f %9.2fx\n", name.c_str(), r, plain > 0 ? r / plain : 0.0);
      }
    }
    std::printf("\n%-40s %16s %10s\n", "ratio to the step with the plain frame", "rate", "ratio");
    for (const Size& size : sizes) {
      // Both sides use one engine thread, so the ratio shows what the frame kernel alone changes
      // in a whole pass.
      const std::string suffix = "/" + size.name() + "/" + engine_name(1);
      const double plain = rate("step+plain frame" + suffix);
      const double fast = rate("step+frame" + suffix);
      std::printf("%-40s %16.0f\n", ("step+plain frame" + suffix).c_str(), plain);
      std::printf("%-40s %16.0f %9.2fx\n", ("step+frame" + suffix).c_str(), fast, plain > 0 ? fast / plain : 0.0);
    }
  }

 private:
  // Looks up by prefix because the library appends parts such as "/real_time" to the registered
  // name. lower_bound finds the first name not before the prefix, and the test then confirms that
  // it starts with it. "fast/1 thread" cannot match "fast/16 threads", where a 6 stands in place
  // of the space. Returns 0 when nothing matches.
  double rate(const std::string& prefix) const {
    const auto found = rates_.lower_bound(prefix);
    return found != rates_.end() && found->first.rfind(prefix, 0) == 0 ? found->second : 0.0;
  }
  // Must be an ordered map, since rate() relies on the sort order.
  std::map<std::string, double> rates_;
};

// Not a timing: how often the guard or the store check sends a star to the
// plain path over the whole Whirlpool sample, as the program runs it.
void print_fallback_rate() {
  SimulationState state = whirlpool(20, 60);
  StepEngine engine(1);
  RunScreen run(state);
  // The starting state is drawn before the first step, so the run has one frame more than it has
  // steps; the star count below adds that 1.
  std::uint64_t frame_fallbacks = render_frame_with(best_frame_kernel(), *run.screen, state);
  for (int k = 0; k < state.parameters.step_count; ++k) {
    engine.advance(state);
    frame_fallbacks += render_frame_with(best_frame_kernel(), *run.screen, state);
  }
  std::printf("\nWhirlpool sample, %d steps of %d stars: %llu fallbacks in %llu star-steps, %.2f per million\n",
              state.parameters.step_count, state.star_count, static_cast<unsigned long long>(engine.fallbacks()),
              static_cast<unsigned long long>(engine.star_steps()),
              1e6 * static_cast<double>(engine.fallbacks()) / static_cast<double>(engine.star_steps()));
  const double stars_drawn = static_cast<double>(state.star_count) * (state.parameters.step_count + 1);
  std::printf("the same run's %d frames (%s): %llu stars of %.0f drawn by the plain path, %.2f per million\n",
              state.parameters.step_count + 1, frame_name(best_frame_kernel()).c_str(),
              static_cast<unsigned long long>(frame_fallbacks), stars_drawn,
              1e6 * static_cast<double>(frame_fallbacks) / stars_drawn);
}

}  // namespace
}  // namespace torvan

// Registers the benchmarks under names that print_ratios can rebuild, then lets the library read
// the command line and run them. The ratios and the fallback rates follow, once the timings are
// done.
int main(int argc, char** argv) {
  using namespace torvan;
  std::printf("star kernel: %s, frame kernel: %s\n", star_kernel_name(best_star_kernel()),
              frame_name(best_frame_kernel()).c_str());
  for (const Size& size : sizes) {
    // Rates use wall time, because the library's default is the CPU time of the main thread, which
    // would miss the work of the engine's other threads.
    benchmark::RegisterBenchmark(("step/" + size.name() + "/" + engine_name(0)).c_str(), step, size, 0)->UseRealTime();
    benchmark::RegisterBenchmark(("step/" + size.name() + "/" + engine_name(-1)).c_str(), inexact, size,
                                 InexactWidth::sse2)
        ->UseRealTime();
    // Needed before registering: the loop built for AVX2 would stop with an illegal instruction on
    // a processor without it.
    if (processor_has_avx2()) {
      benchmark::RegisterBenchmark(("step/" + size.name() + "/" + engine_name(-2)).c_str(), inexact, size,
                                   InexactWidth::avx2)
          ->UseRealTime();
    }
    if (processor_has_avx512()) {
      benchmark::RegisterBenchmark(("step/" + size.name() + "/" + engine_name(-3)).c_str(), inexact, size,
                                   InexactWidth::avx512)
          ->UseRealTime();
    }
    for (const StarKernel kernel : step_kernels) {
      if (!star_kernel_available(kernel)) continue;
      benchmark::RegisterBenchmark(("kernel/" + size.name() + "/" + star_kernel_name(kernel)).c_str(), kernel_step,
                                   size, kernel)
          ->UseRealTime();
    }
    for (int threads : thread_counts()) {
      benchmark::RegisterBenchmark(("step/" + size.name() + "/" + engine_name(threads)).c_str(), step, size, threads)
          ->UseRealTime();
    }
    for (int threads : thread_counts()) {
      benchmark::RegisterBenchmark(("together/" + size.name() + "/" + engine_name(threads)).c_str(), steps_together,
                                   size, threads)
          ->UseRealTime();
    }
  }
  for (const Size& size : sizes) {
    for (FrameKernel kernel : frame_kernels) {
      if (!frame_kernel_available(kernel)) continue;
      benchmark::RegisterBenchmark(("frame/" + size.name() + "/" + frame_name(kernel)).c_str(), frame, size, kernel)
          ->UseRealTime();
    }
  }
  for (const Size& size : sizes) {
    // Row 0 pairs the plain step with the plain frame; the thread counts pair the engine with the
    // best frame kernel.
    std::vector<int> rows = {0};
    for (int threads : thread_counts()) rows.push_back(threads);
    for (int threads : rows) {
      benchmark::RegisterBenchmark(("step+frame/" + size.name() + "/" + engine_name(threads)).c_str(),
                                   step_and_frame, size, threads, threads == 0 ? FrameKernel::plain : best_frame_kernel())
          ->UseRealTime();
    }
    // One engine thread with the plain frame, the divisor of the last table in print_ratios.
    benchmark::RegisterBenchmark(("step+plain frame/" + size.name() + "/" + engine_name(1)).c_str(),
                                 step_and_frame, size, 1, FrameKernel::plain)
        ->UseRealTime();
  }
  for (const bool only_last_frame : {false, true}) {
    for (int threads : thread_counts()) {
      benchmark::RegisterBenchmark(
          ((only_last_frame ? "headless run/" : "run/") + engine_name(threads)).c_str(), whole_run, threads,
          only_last_frame)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  // Initialize takes out the flags it knows. Whatever is left is reported as unrecognised and ends
  // the program before anything is timed.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The same reporter must receive the runs and print the ratios, since it holds the rates in
  // between.
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  print_fallback_rate();
  benchmark::Shutdown();
  return 0;
}
