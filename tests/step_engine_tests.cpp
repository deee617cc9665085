// The step engine against the plain time step, every stored single compared
// bit for bit after every step, for each kernel and several thread counts run
// side by side; the guard on its own; and the engine against the recorded
// trace of two small runs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "base/bit_cast.h"
#include "tests/support/fatal.h"
#include "tests/support/threads.h"
#include "sim/step_engine.h"
#include "sim/star_kernels_wasm.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"

namespace torvan {
namespace {

using testing::fatal_error_of;

SimulationState galaxy(std::int16_t rings, std::int16_t stars, float mass_ratio, Vec3 position, Vec3 velocity) {
  SimulationState state;
  state.parameters = {rings, stars, mass_ratio, position, velocity, 0};
  create_star_field(state);
  build_target_galaxy(state);
  return state;
}

std::uint32_t bits(float f) { return bit_cast<std::uint32_t>(f); }

// Where two states first differ in a stored single; empty when they agree.
std::string first_difference(const SimulationState& a, const SimulationState& b) {
  const auto body = [](const PointMass& p) {
    return std::vector<float>{p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z};
  };
  for (const auto& [pa, pb, name] : {std::tuple{&a.target, &b.target, "target"},
                                     std::tuple{&a.intruder, &b.intruder, "intruder"}}) {
    const std::vector<float> va = body(*pa), vb = body(*pb);
    for (std::size_t i = 0; i < va.size(); ++i) {
      if (bits(va[i]) != bits(vb[i])) return std::string(name) + " value " + std::to_string(i);
    }
  }
  const StarArray StarField::*arrays[] = {&StarField::x,  &StarField::y,  &StarField::z,
                                          &StarField::vx, &StarField::vy, &StarField::vz};
  const char* names[] = {"x", "y", "z", "vx", "vy", "vz"};
  for (int n = 0; n < 6; ++n) {
    const StarArray& sa = a.stars.*arrays[n];
    const StarArray& sb = b.stars.*arrays[n];
    for (std::int16_t k = 1; k <= a.star_count; ++k) {
      if (bits(sa[k]) != bits(sb[k])) {
        std::ostringstream out;
        out << names[n] << "[" << k << "]: " << std::hexfloat << sa[k] << " against " << sb[k];
        return out.str();
      }
    }
  }
  return {};
}

struct Scenario {
  const char* name;
  std::function<SimulationState()> build;
  int steps;
  std::optional<std::int16_t> error;  // the error the run ends with, if any
};

// Stars spread from near the centres out to where their pulls fall through
// the subnormal singles to zero.
SimulationState distant_stars() {
  SimulationState state = galaxy(5, 13, 0.25f, {-30, 30, 0}, {0, -0.34f, 0.34f});
  for (std::int16_t k = 1; k <= state.star_count; ++k) {
    const float r = std::pow(10.0f, 0.35f * static_cast<float>(k));
    state.stars.x[k] = r;
    state.stars.y[k] = -0.5f * r;
    state.stars.z[k] = k % 2 ? 0.25f * r : 0.0f;
  }
  return state;
}

// One star in the middle of the field moving so fast that its position
// overflows in the first step.
SimulationState runaway_star() {
  SimulationState state = galaxy(5, 13, 0.25f, {40, 10, 10}, {-1, 0, 0});
  state.stars.x[37] = 3e38f;
  state.stars.vx[37] = 3e38f;
  return state;
}

// The same in z alone, for a star inside a group of four.
SimulationState runaway_star_in_z() {
  SimulationState state = galaxy(5, 13, 0.25f, {40, 10, 10}, {-1, 0, 0});
  state.stars.z[42] = 3e38f;
  state.stars.vz[42] = 3e38f;
  return state;
}

// A star so far from the intruder that its distance to it overflows.
SimulationState star_beyond_reach() {
  SimulationState state = galaxy(5, 13, 0.25f, {40, 10, 10}, {-1, 0, 0});
  state.intruder.position.y = 2e38f;
  state.stars.y[23] = -2e38f;
  return state;
}

// Stars a hair's breadth off the axis through both centres, so that the
// across-axis parts of their accelerations and velocities lie just above the
// smallest normal single, where a fine step's products fall below it.
SimulationState stars_just_off_the_axis() {
  SimulationState state = galaxy(3, 14, 0.0f, {0, 0, 30}, {0, 0, 0});
  for (std::int16_t k = 1; k <= state.star_count; ++k) {
    state.stars.x[k] = std::ldexp(1.0f + static_cast<float>(k) / 64, -116 - k % 8);
    state.stars.y[k] = 1.0f + 0.5f * static_cast<float>(k);
    state.stars.z[k] = 0.0f;
    state.stars.vx[k] = k % 3 ? 0.0f : std::ldexp(1.0f + static_cast<float>(k) / 32, -122 - k % 5);
    state.stars.vy[k] = state.stars.vz[k] = 0.0f;
  }
  return state;
}

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"ring sample", [] { return galaxy(20, 60, 1.0f, {7.5f, 0, 35}, {0, 0, -1}); }, 100, {}},
      {"bridge sample", [] { return galaxy(20, 60, 0.25f, {40, 10, 10}, {-1, 0, 0}); }, 200, {}},
      {"whirlpool sample", [] { return galaxy(20, 60, 0.25f, {-30, 30, 0}, {0, -0.34f, 0.34f}); }, 300, {}},
      {"16384 stars", [] { return galaxy(128, 128, 0.25f, {-30, 30, 0}, {0, -0.34f, 0.34f}); }, 200, {}},
      {"intruder through the centre", [] { return galaxy(6, 11, 1.0f, {-40, 0, 0}, {1, 0, 0}); }, 80, {}},
      {"intruder starting on a star", [] { return galaxy(3, 4, 0.25f, {10, 0, 0}, {0, 0.5f, 0}); }, 60, {}},
      {"pulls underflowing", distant_stars, 40, {}},
      {"mass ratio 0", [] { return galaxy(4, 9, 0.0f, {20, -5, 3}, {-0.5f, 0, 0}); }, 60, {}},
      {"mass ratio negative", [] { return galaxy(4, 9, -0.5f, {20, -5, 3}, {-0.5f, 0, 0}); }, 60, {}},
      {"negative counts: six stars at the origin", [] { return galaxy(-2, -3, 0.25f, {5, 5, 0}, {0, -1, 0}); },
       30, {}},
      {"21 stars", [] { return galaxy(3, 7, 0.25f, {40, 10, 10}, {-1, 0, 0}); }, 60, {}},
      {"stars just off the axis", stars_just_off_the_axis, 40, {}},
      {"overflow in the star loop", runaway_star, 3, error_number::overflow},
      {"overflow of a new z position alone", runaway_star_in_z, 3, error_number::overflow},
      {"overflow of a distance to the intruder", star_beyond_reach, 3, error_number::overflow},
      {"overflow in the centres' update", [] { return galaxy(3, 4, 0.25f, {1e13f, 0, 0}, {0, 0, 0}); }, 3,
       error_number::overflow},
  };
  return all;
}

std::vector<std::unique_ptr<StepEngine>> engines_under_test(std::vector<int> thread_counts = {1, 2, 3, 8}) {
  std::vector<std::unique_ptr<StepEngine>> engines;
  for (StarKernel kernel :
       {StarKernel::portable, StarKernel::avx2, StarKernel::simd128, StarKernel::eight, StarKernel::avx512}) {
    if (!star_kernel_available(kernel)) continue;
    // Every thread takes a share of even the smallest fields here, and a
    // batch's shares are cut into pieces of a cache line's stars, so that
    // threads take each other's pieces in the small fields as well.
    for (int threads : thread_counts) {
      if (threads > 1 && !testing::threads_available) continue;
      engines.push_back(std::make_unique<StepEngine>(threads, kernel, 1, max_thread_count, 16));
    }
  }
  return engines;
}

std::string describe(const StepEngine& engine) {
  return std::string(star_kernel_name(engine.kernel())) + ", " + std::to_string(engine.thread_count()) + " threads";
}

// Each kernel on its own, skipped with the reason where this processor or
// build lacks it; every step length a run may take, every thread count up
// to 15.
class EveryKernel : public ::testing::TestWithParam<StarKernel> {};

TEST_P(EveryKernel, StoresTheSameSinglesAsThePlainStep) {
  const StarKernel kernel = GetParam();
  if (!star_kernel_available(kernel)) {
    const char* lacks = kernel == StarKernel::avx512 ? "processor lacks AVX-512 F, DQ and VL"
                        : kernel == StarKernel::avx2 ? "processor lacks AVX2 with FMA"
                                                     : "build is not for WebAssembly";
    GTEST_SKIP() << "this " << lacks;
  }
  std::vector<int> thread_counts;
  for (int threads = 1; threads <= (testing::threads_available ? 15 : 1); ++threads) {
#ifdef _WIN32
    // The Windows build's tests run under Wine, where every wake of a
    // sleeping thread passes through Wine's server: fifteen engines' steps
    // took minutes a kernel there. The native build takes every count.
    if (threads > 3 && threads != 8 && threads != 15) continue;
#endif
    thread_counts.push_back(threads);
  }
  std::vector<std::unique_ptr<StepEngine>> engines;
  for (const int threads : thread_counts) {
    engines.push_back(std::make_unique<StepEngine>(threads, kernel, 1, max_thread_count));
    ASSERT_EQ(engines.back()->kernel(), kernel) << "the kernel failed its self-check";
  }
  for (const float h : {1.0f, 0.5f, 0.125f, 0.015625f}) {
    for (const Scenario& scenario : scenarios()) {
      SCOPED_TRACE(std::string(scenario.name) + ", step length " + std::to_string(h));
      SimulationState plain = scenario.build();
      std::vector<SimulationState> fast(engines.size(), plain);
      std::vector<bool> failed(engines.size(), false);
      std::optional<FatalError> plain_error;
      for (int step = 1; step <= scenario.steps && !plain_error; ++step) {
        plain_error = fatal_error_of([&] { advance_one_step(plain, h); });
        for (std::size_t e = 0; e < engines.size(); ++e) {
          if (failed[e]) continue;
          const std::optional<FatalError> error = fatal_error_of([&] { engines[e]->advance(fast[e], h); });
          if (plain_error || error) {
            ASSERT_TRUE(plain_error && error)
                << describe(*engines[e]) << ": one faults, the other not, step " << step;
            EXPECT_EQ(error->number, plain_error->number) << describe(*engines[e]);
            EXPECT_EQ(error->location.segment, plain_error->location.segment);
            EXPECT_EQ(error->location.offset, plain_error->location.offset);
            failed[e] = true;
            continue;
          }
          const std::string difference = first_difference(plain, fast[e]);
          ASSERT_TRUE(difference.empty()) << describe(*engines[e]) << ", step " << step << ": " << difference;
        }
      }
      // The faults are those of the step of 1; a finer step may reach them later.
      if (h != 1.0f) continue;
      EXPECT_EQ(plain_error.has_value(), scenario.error.has_value());
      if (plain_error && scenario.error) {
        EXPECT_EQ(plain_error->number, *scenario.error);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(StepEngine, EveryKernel,
                         ::testing::Values(StarKernel::portable, StarKernel::avx2, StarKernel::simd128,
                                           StarKernel::eight, StarKernel::avx512),
                         [](const ::testing::TestParamInfo<StarKernel>& info) {
                           return std::string(star_kernel_name(info.param));
                         });

// Each share of the step's threads begins on a cache line of every array,
// so that no two threads write one line: the arrays themselves begin on
// one, copies too.
TEST(StepEngine, StarArraysBeginOnACacheLine) {
  for (const std::int16_t count : {std::int16_t{1}, std::int16_t{17}, max_star_count}) {
    SimulationState state;
    for (StarArray* array : {&state.stars.x, &state.stars.y, &state.stars.z, &state.stars.vx, &state.stars.vy,
                             &state.stars.vz}) {
      array->create(count);
    }
    const SimulationState copy = state;
    for (const SimulationState* s : {static_cast<const SimulationState*>(&state), &copy}) {
      for (const StarArray* array : {&s->stars.x, &s->stars.y, &s->stars.z, &s->stars.vx, &s->stars.vy, &s->stars.vz}) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array->data()) % 64, 0u) << count << " stars";
      }
    }
  }
}

// Asked to, the engine's threads look at the positions they have just
// stored: after a step it says whether every star is within the limit, as
// one scan of the whole field after the step says, wherever the one far star
// lies (in any thread's share, in any axis), and says nothing unasked.
TEST(StepEngine, WatchedPositionsAreThoseOfEveryStar) {
  const float limit = 0x1p125f;
  const SimulationState near = galaxy(5, 13, 0.25f, {-30, 30, 0}, {0, -0.34f, 0.34f});
  for (const auto& engine : engines_under_test()) {
    SimulationState unwatched = near;
    engine->advance(unwatched);
    EXPECT_FALSE(engine->positions_within()) << describe(*engine) << ": nobody asked";
    engine->watch_positions(limit);
    for (const std::int16_t far_star : {0, 1, 16, 17, 33, 40, 64, 65}) {
      SimulationState state = near;
      if (far_star > 0) {
        StarArray* const axes[] = {&state.stars.x, &state.stars.y, &state.stars.z};
        (*axes[far_star % 3])[far_star] = far_star % 2 ? 1e38f : -0x1p126f;
      }
      engine->advance(state);
      const bool expected = positions_within(state.stars, 1, state.star_count, limit);
      EXPECT_EQ(expected, far_star == 0) << "the fixture";
      EXPECT_EQ(engine->positions_within(), expected) << describe(*engine) << ", far star " << far_star;
    }
  }
}

// Steps taken together store what the same steps one at a time store, the
// centres of every step between included, with every kernel, thread count
// and step length; they are refused (false) exactly where one of them
// faults or leaves a star beyond the limit, which the caller then finds by
// taking them one at a time. Stars that one look shows cannot come near
// the limit are not looked at again within the batch; the far stars here
// are, each step.
TEST(StepEngine, StepsTakenTogetherAreTheStepsOneAtATime) {
  const float limit = 0x1p125f;
  // A star flung out so that it passes the limit at a given step (the
  // first, alone in its batch; the fifth, inside the batch of steps 2 to 6,
  // from a start at a quarter of the limit), and one already beyond it
  // that moves back within.
  const auto leaving = [](float x, float vx) {
    return [=] {
      SimulationState state = galaxy(5, 13, 0.25f, {-30, 30, 0}, {0, -0.34f, 0.34f});
      state.stars.x[30] = x;
      state.stars.vx[30] = vx;
      return state;
    };
  };
  const auto returning = [] {
    SimulationState state = galaxy(5, 13, 0.25f, {-30, 30, 0}, {0, -0.34f, 0.34f});
    state.stars.z[51] = 0x1.8p125f;
    state.stars.vz[51] = -0x1p124f;
    return state;
  };
  std::vector<Scenario> cases = scenarios();
  cases.push_back({"a star passing the limit at the first step", leaving(0x1.8p124f, 0x1p124f), 3, {}});
  cases.push_back({"a star passing the limit at the fifth step", leaving(0.0f, 0x1p123f), 12, {}});
  cases.push_back({"a star coming back within the limit", returning, 12, {}});
  std::vector<std::unique_ptr<StepEngine>> engines = engines_under_test();
  for (const std::unique_ptr<StepEngine>& engine : engines) engine->watch_positions(limit);
  for (const int substeps : {1, 4}) {
    for (const Scenario& scenario : cases) {
      SCOPED_TRACE(std::string(scenario.name) + ", " + std::to_string(substeps) + " substeps");
      const float h = 1.0f / float(substeps);
      SimulationState plain = scenario.build();
      // The largest field's finer steps add nothing the small fields' do not.
      if (substeps > 1 && plain.star_count > 4096) continue;
      std::vector<SimulationState> together(engines.size(), plain);
      // Batches of one step, of a few and of the most the engine takes.
      const int sizes[] = {1, 5, StepEngine::most_substeps_together / substeps};
      bool faulted = false;
      for (int step = 0, turn = 0; step < scenario.steps && !faulted; ++turn) {
        const int count = std::min(sizes[turn % 3], scenario.steps - step);
        std::vector<std::pair<PointMass, PointMass>> centres;
        bool within = true;
        for (int k = 0; k < count && !faulted; ++k) {
          for (int n = 0; n < substeps && !faulted; ++n) {
            faulted = fatal_error_of([&] { advance_one_step(plain, h); }).has_value();
          }
          within = within && positions_within(plain.stars, 1, plain.star_count, limit);
          centres.emplace_back(plain.target, plain.intruder);
        }
        for (std::size_t e = 0; e < engines.size(); ++e) {
          StepEngine& engine = *engines[e];
          const std::uint64_t moved_before = engine.star_steps();
          const bool taken = engine.advance_steps(together[e], count, substeps);
          ASSERT_EQ(taken, !faulted && within) << describe(engine) << ", steps " << step + 1 << " to " << step + count;
          if (!taken) continue;
          EXPECT_TRUE(engine.positions_within());
          // Each star once a substep, the short last piece of a part too.
          EXPECT_EQ(engine.star_steps() - moved_before,
                    static_cast<std::uint64_t>(std::max<int>(plain.star_count, 0)) * unsigned(count * substeps))
              << describe(engine) << ", steps " << step + 1 << " to " << step + count;
          const std::string difference = first_difference(plain, together[e]);
          ASSERT_TRUE(difference.empty()) << describe(engine) << ", step " << step + count << ": " << difference;
          for (int k = 1; k <= count; ++k) {
            const auto& [target, intruder] = centres[std::size_t(k - 1)];
            for (const auto& [got, expected] : {std::pair{engine.target_after(k), target},
                                                std::pair{engine.intruder_after(k), intruder}}) {
              const float values[][2] = {{got.position.x, expected.position.x}, {got.position.y, expected.position.y},
                                         {got.position.z, expected.position.z}, {got.velocity.x, expected.velocity.x},
                                         {got.velocity.y, expected.velocity.y}, {got.velocity.z, expected.velocity.z}};
              for (const auto& [a, b] : values) EXPECT_EQ(bits(a), bits(b)) << "centre after step " << step + k;
            }
          }
        }
        if (!within) break;
        step += count;
      }
    }
  }
}

// A kernel that stores one wrong single fails its self-check at its first
// use: the engine takes the next best kernel that passes (a kernel that
// hands its rare groups to the broken one fails too), and the program says
// so once.
TEST(StepEngine, SelfCheckRefusesABrokenKernel) {
  for (const StarKernel broken : {StarKernel::eight, StarKernel::portable}) {
    if (!star_kernel_available(broken)) continue;
    break_star_kernel_for_tests(broken);
    ::testing::internal::CaptureStderr();
    const StepEngine first(1, broken), second(testing::threads_available ? 2 : 1, broken);
    const std::string said = ::testing::internal::GetCapturedStderr();
    break_star_kernel_for_tests(StarKernel::reference);
    EXPECT_NE(first.kernel(), broken);
    EXPECT_NE(second.kernel(), broken);
    EXPECT_EQ(first.kernel(), second.kernel());
#ifndef __EMSCRIPTEN__
    // The page's build writes standard error through its runtime's console,
    // past the descriptor that the capture redirects.
    const std::string message =
        std::string("torvan: the ") + star_kernel_name(broken) + " step kernel does not store the plain step's singles";
    EXPECT_NE(said.find(message), std::string::npos) << said;
    EXPECT_EQ(said.find(message), said.rfind(message)) << "said more than once: " << said;
#endif
  }
  EXPECT_EQ(StepEngine(1, StarKernel::portable).kernel(), StarKernel::portable) << "mended, it passes again";
}

// A fine step's product of a single just above the smallest normal single
// falls below it and loses bits there: such stars go to the plain path, and
// at the step of 1, whose products are the singles themselves, none does.
TEST(StepEngine, HandsInexactStepProductsToThePlainPath) {
  for (const float h : {1.0f, 0.015625f}) {
    for (const std::unique_ptr<StepEngine>& engine : engines_under_test({1})) {
      SimulationState plain = stars_just_off_the_axis(), fast = plain;
      advance_one_step(plain, h);
      engine->advance(fast, h);
      EXPECT_EQ(first_difference(plain, fast), "") << describe(*engine) << ", step length " << h;
      if (h == 1.0f) {
        EXPECT_EQ(engine->fallbacks(), 0u) << describe(*engine);
      } else {
        EXPECT_GT(engine->fallbacks(), 0u) << describe(*engine);
      }
    }
  }
}

// Whether the exact product of two singles lies halfway between two singles:
// the bits of the product of their significands beyond the top 24 are 100...0.
bool product_is_halfway(float a, float b) {
  int exponent = 0;
  const auto significand = [&](float f) {
    return static_cast<std::uint64_t>(std::ldexp(std::fabs(std::frexp(f, &exponent)), 24));
  };
  const std::uint64_t product = significand(a) * significand(b);
  const int length = std::bit_width(product);
  if (length <= 24) return false;
  const std::uint64_t beyond = product & ((std::uint64_t{1} << (length - 24)) - 1);
  return beyond == std::uint64_t{1} << (length - 25);
}

// Stars at x = -1.5 and y = -k/4 from the target: the target's share of each
// acceleration is the exact product of the star's pull and 1.5 or k/4, and
// those have so few bits that a product is either exactly halfway between two
// singles or far from it. With a massless intruder the halfway sums are
// exact and need no plain path; with a faint, distant one each is off
// halfway by far less than the guard's window, and must go to the plain path.
TEST(StepEngine, HandsNearlyHalfwayAccelerationsToThePlainPath) {
  struct Case {
    float mass_ratio;
    bool halfway_stars_fall_back;
  };
  for (const Case c : {Case{0.0f, false}, Case{1e-20f, true}}) {
    SimulationState start = galaxy(3, 14, c.mass_ratio, {1000, 0, 0}, {0, 0, 0});
    int halfway_stars = 0;
    for (std::int16_t k = 1; k <= start.star_count; ++k) {
      const float y = 0.25f * static_cast<float>(k);
      start.stars.x[k] = -1.5f;
      start.stars.y[k] = -y;
      start.stars.z[k] = start.stars.vx[k] = start.stars.vy[k] = start.stars.vz[k] = 0.0f;
      const long double s = (1.5L * 1.5L + static_cast<long double>(y) * y) + 2.0L;
      const auto pull = static_cast<float>(5.0L / (s * std::sqrt(s)));
      halfway_stars += product_is_halfway(pull, 1.5f) || product_is_halfway(pull, y);
    }
    ASSERT_GT(halfway_stars, 3);
    const std::uint64_t expected = c.halfway_stars_fall_back ? static_cast<std::uint64_t>(halfway_stars) : 0;

    for (const std::unique_ptr<StepEngine>& engine : engines_under_test()) {
      SimulationState plain = start, fast = start;
      advance_one_step(plain);
      engine->advance(fast);
      EXPECT_EQ(first_difference(plain, fast), "") << describe(*engine);
      EXPECT_EQ(engine->fallbacks(), expected) << describe(*engine) << ", mass ratio " << c.mass_ratio;
      EXPECT_EQ(engine->star_steps(), static_cast<std::uint64_t>(start.star_count));
    }
  }
}

// The nearest double below and above: one unit in the last place of the double.
double ulps_from(double value, int ulps) {
  for (; ulps > 0; --ulps) value = std::nextafter(value, INFINITY);
  for (; ulps < 0; ++ulps) value = std::nextafter(value, -INFINITY);
  return value;
}

TEST(Guard, RejectsResultsNearHalfwayAndAtTheEdgesOfTheSingleRange) {
  constexpr int w = static_cast<int>(guard_window_ulps);
  struct Case {
    double value;
    bool passes;
    const char* what;
  };
  std::vector<Case> cases;
  for (const float single : {1.0f, 0.3f, -7.5e-20f, 123456.79f, 3.0e38f, 0x1p-126f}) {
    // Exactly between this single and the next one away from zero.
    const double next = std::nextafter(single, single < 0 ? -INFINITY : INFINITY);
    const double half = (static_cast<double>(single) + next) / 2;
    for (int ulps : {0, 1, -1, 3, -3, w, -w}) cases.push_back({ulps_from(half, ulps), false, "near halfway"});
    for (int ulps : {w + 1, -w - 1, 1000, -1000}) cases.push_back({ulps_from(half, ulps), true, "clear of halfway"});
    cases.push_back({single, true, "a single itself"});
    cases.push_back({ulps_from(single, 5), true, "just above a single"});
  }
  cases.push_back({0.0, true, "zero"});
  cases.push_back({-0.0, true, "negative zero"});
  cases.push_back({1e-40, false, "a subnormal single"});
  cases.push_back({-0x1p-127, false, "a subnormal single"});
  cases.push_back({1e-300, false, "below every single"});
  cases.push_back({NAN, false, "not a number"});

  for (const Case& c : cases) {
    EXPECT_EQ(guard_passes(c.value), c.passes) << c.what << ": " << std::hexfloat << c.value;
    if (star_kernel_available(StarKernel::avx2)) {
      // The four-star guard leaves a NaN to the store check, which the NaN reaches.
      const bool passes = c.passes || std::isnan(c.value);
      const double lanes[4] = {1.0, c.value, 0.5, c.value};
      EXPECT_EQ(avx2_guard_failures(lanes), passes ? 0u : 0b1010u) << c.what << ": " << std::hexfloat << c.value;
    }
#ifdef TORVAN_SIMD128
    const double pair[2] = {1.0, c.value};
    EXPECT_EQ(simd128_guard_failures(pair), c.passes ? 0u : 0b10u) << c.what << ": " << std::hexfloat << c.value;
#endif
  }
}

// The recorded trace: the bit patterns of every stored single of two small
// runs, from an implementation independent of this one.
TEST(StepEngine, FollowsTheRecordedTrace) {
  std::ifstream in(TORVAN_TEST_DATA_DIR "/step_trace.tsv");
  ASSERT_TRUE(in) << "cannot read the trace";
  struct Row {
    int step;
    std::string body;
    std::uint32_t values[6];
  };
  struct Case {
    SimulationState start;
    std::vector<Row> rows;
  };
  std::vector<Case> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.rfind("step", 0) == 0) continue;
    std::istringstream fields(line);
    if (line.rfind("case", 0) == 0) {
      std::string tag, name, position, velocity;
      int rings = 0, stars = 0, steps = 0;
      float ratio = 0;
      fields >> tag >> name >> rings >> stars >> ratio >> position >> velocity >> steps;
      Vec3 p, v;
      std::sscanf(position.c_str(), "%f,%f,%f", &p.x, &p.y, &p.z);
      std::sscanf(velocity.c_str(), "%f,%f,%f", &v.x, &v.y, &v.z);
      cases.push_back({galaxy(static_cast<std::int16_t>(rings), static_cast<std::int16_t>(stars), ratio, p, v), {}});
      continue;
    }
    Row row{};
    fields >> row.step >> row.body;
    for (std::uint32_t& value : row.values) fields >> std::hex >> value;
    ASSERT_FALSE(cases.empty());
    cases.back().rows.push_back(row);
  }
  ASSERT_EQ(cases.size(), 2u);

  for (const std::unique_ptr<StepEngine>& engine : engines_under_test()) {
    for (const Case& c : cases) {
      SimulationState state = c.start;
      int step = 0;
      for (const Row& row : c.rows) {
        for (; step < row.step; ++step) engine->advance(state);
        Vec3 position, velocity;
        if (row.body == "T" || row.body == "I") {
          const PointMass& p = row.body == "T" ? state.target : state.intruder;
          position = p.position, velocity = p.velocity;
        } else {
          const auto k = static_cast<std::int16_t>(std::stoi(row.body));
          const StarField& s = state.stars;
          position = {s.x[k], s.y[k], s.z[k]}, velocity = {s.vx[k], s.vy[k], s.vz[k]};
        }
        const float got[6] = {position.x, position.y, position.z, velocity.x, velocity.y, velocity.z};
        for (int i = 0; i < 6; ++i) {
          ASSERT_EQ(bits(got[i]), row.values[i])
              << describe(*engine) << ", step " << row.step << ", body " << row.body << ", value " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace torvan
