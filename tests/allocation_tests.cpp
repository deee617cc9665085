// The step loop allocates nothing: counted by replacing the global
// allocation functions of the test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <sstream>

#include "capture/run_sharing.h"
#include "console/program_end.h"
#include "display/frame.h"
#include "display/run_layout.h"
#include "run/run_driver.h"
#include "run/run_observer.h"
#include "run/run_replay.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"
#include "tests/support/screen_fixture.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The forms that return null rather than throw (std::stable_sort's buffer)
// too: under AddressSanitizer they would otherwise stay its own, and the
// delete here would free what its new made.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace torvan {
namespace {

using StepLoopAllocationTest = testing::ScreenTest;

TEST_F(StepLoopAllocationTest, StepsAndFramesAllocateNothing) {
  SimulationState state;
  state.parameters = {20, 50, 0.25f, {-30.0f, 30.0f, 0.0f}, {0.0f, -0.34f, 0.34f}, 100};
  create_star_field(state);
  build_target_galaxy(state);
  screen().set_colour(9);
  draw_layout(screen(), state);
  render_frame(screen(), state);  // the first frame may size what later frames reuse
  RunReplay replay;  // the copies a held run replays from, made room for before the run
  replay.prepare(state, state.parameters.step_count);
  replay.keep(state);

  const long before = allocations.load();
  ASSERT_GT(before, 0) << "the counter sees the star field being created";
  for (state.step = 1; state.step <= 70; ++state.step) {  // past the copy of step 64
    advance_one_step(state);
    render_frame(screen(), state);
    screen().frame_complete();
    replay.keep(state);
    EXPECT_TRUE(screen().poll_key().empty());
  }
  EXPECT_EQ(allocations.load(), before);
}

// The run itself on eight threads, none of whose steps starts a thread: the
// step's threads are started before the first frame, whatever the set-up
// shared out (two rings of 8192 stars are placed on two threads and stepped
// on eight). Its frames before the last are not drawn, so that only the
// steps can start them.
TEST(StepLoopAllocation, ARunsStepsOnThreadsAllocateNothing) {
  struct Counting : RunObserver {
    long before_steps = -1, after_steps = -1;
    void frame_shown(const Raster&, const SimulationState& state) override {
      if (state.step == 0) before_steps = allocations.load();
      if (state.step == 4) after_steps = allocations.load();
    }
  } counting;
  testing::ScriptedDevice device;
  device.lines_mode = true;
  device.is_interactive = false;
  device.lines = {"2", "8192", "0.25", "-30, 30, 0", "0, -0.34, 0.34", "5"};
  device.polls_take_keys = false;
  DisplaySurface screen(testing::console_font(), device);
  SimulationState state;
  RunSettings settings;
  settings.thread_count = 8;
  settings.observer = &counting;
  settings.only_last_frame = true;
  EXPECT_THROW(run_simulation(screen, state, settings), ProgramExit);
  ASSERT_EQ(state.step, 5);
  ASSERT_GE(counting.before_steps, 0);
  EXPECT_EQ(counting.after_steps, counting.before_steps);
}

// Only the program's own allocations: the GIF library's go through malloc,
// which the benchmark of a recorded frame counts.
TEST_F(StepLoopAllocationTest, RecordingAndDumpingAFrameAllocateNothing) {
  SimulationState state;
  state.parameters = {20, 50, 0.25f, {-30.0f, 30.0f, 0.0f}, {0.0f, -0.34f, 0.34f}, 100};
  create_star_field(state);
  build_target_galaxy(state);
  screen().set_colour(9);
  draw_layout(screen(), state);
  std::string pattern = (std::filesystem::temp_directory_path() / "torvan-alloc-XXXXXX").string();
  const std::filesystem::path folder = mkdtemp(pattern.data());
  CaptureSettings options;
  options.record = (folder / "run.gif").string();
  options.dump = (folder / "run.csv").string();
  options.dump_every = 1;
  std::ostringstream messages;
  RunSharing sharing(options, messages);
  sharing.run_started(state);
  render_frame(screen(), state);
  sharing.frame_shown(screen().raster(), state);

  const long before = allocations.load();
  for (state.step = 1; state.step <= 20; ++state.step) {
    advance_one_step(state);
    render_frame(screen(), state);
    sharing.frame_shown(screen().raster(), state);
  }
  EXPECT_EQ(allocations.load(), before);
  --state.step;
  sharing.run_ended(screen().raster(), state);
  EXPECT_EQ(messages.str(), "");
  EXPECT_TRUE(std::filesystem::exists(options.record));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace torvan
