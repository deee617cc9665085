// The threaded time step allocates nothing, on any of its threads: counted by
// replacing the global allocation functions of this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "sim/step_engine.h"
#include "sim/target_galaxy.h"

namespace {
std::atomic<long> allocations{0};
}

// The replacements pair malloc with free on purpose; with the sanitizers GCC
// inlines them into the library's calls and takes the pairs for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  ++allocations;
  const auto a = static_cast<std::size_t>(alignment);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace torvan {
namespace {

TEST(StepEngineAllocation, StepsOnEightThreadsAllocateNothing) {
  SimulationState state;
  state.parameters = {128, 128, 0.25f, {-30.0f, 30.0f, 0.0f}, {0.0f, -0.34f, 0.34f}, 100};
  create_star_field(state);
  build_target_galaxy(state);
  if (max_thread_count < 8) GTEST_SKIP() << "this build takes every step on one thread";
  StepEngine engine(8);
  ASSERT_EQ(engine.thread_count(), 8);
  // As a run does after its set-up: the threads are started before the steps.
  engine.prepare(state.star_count);

  const long before = allocations.load();
  ASSERT_GT(before, 0) << "the counter sees the star field and the threads being created";
  for (int step = 1; step <= 30; ++step) engine.advance(state);
  EXPECT_EQ(allocations.load(), before);
  EXPECT_EQ(engine.star_steps(), 30u * 16384u);
}

// Steps taken together too, watched, whether one look clears the batch or
// each step's positions are looked at (a softening too small for the look).
TEST(StepEngineAllocation, StepsTakenTogetherAllocateNothing) {
  if (max_thread_count < 8) GTEST_SKIP() << "this build takes every step on one thread";
  for (const bool looked_at_each_step : {false, true}) {
    SimulationState state;
    state.parameters = {128, 128, 0.25f, {-30.0f, 30.0f, 0.0f}, {0.0f, -0.34f, 0.34f}, 100};
    create_star_field(state);
    build_target_galaxy(state);
    if (looked_at_each_step) state.softening = 0x1p-140f;
    StepEngine engine(8);
    engine.prepare(state.star_count);
    engine.watch_positions(0x1p125f);

    const long before = allocations.load();
    EXPECT_TRUE(engine.advance_steps(state, 20, 1));
    EXPECT_TRUE(engine.advance_steps(state, 16, 16));
    EXPECT_EQ(allocations.load(), before) << "softening " << state.softening;
    EXPECT_EQ(engine.star_steps(), (20u + 256u) * 16384u);
  }
}

}  // namespace
}  // namespace torvan
