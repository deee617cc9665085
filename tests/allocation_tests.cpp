// The step loop allocates nothing: counted by replacing the global
// allocation functions of the test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "display/frame.h"
#include "display/run_layout.h"
#include "tests/support/screen_fixture.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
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

  const long before = allocations.load();
  ASSERT_GT(before, 0) << "the counter sees the star field being created";
  for (state.step = 1; state.step <= 50; ++state.step) {
    advance_one_step(state);
    render_frame(screen(), state);
    screen().frame_complete();
    EXPECT_TRUE(screen().poll_key().empty());
  }
  EXPECT_EQ(allocations.load(), before);
}

}  // namespace
}  // namespace torvan
