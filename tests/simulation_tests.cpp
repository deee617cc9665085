/*
 * Checks the simulation from set-up to single steps: the size of the star field, the placing of
 * the rings, and the motion of stars and centres. Set-up has a fixed order, parameters first, then
 * create_star_field, then build_target_galaxy; advance_one_step works on the state they leave.
 * Star numbers start at 1 and run ring by ring. Hand-worked figures are compared with a tolerance,
 * while results that two routes must share, such as threads, cached stars or a phase, are compared
 * bit for bit. Failing input must stop at a known point, so those tests also look at what was
 * already stored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/support/fatal.h"
#include "base/arithmetic.h"
#include "base/bit_cast.h"
#include "sim/worker_pool.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"

namespace torvan {
namespace {

// Leaves all but the two counts at their defaults, for tests that expect create_star_field to fail
// or that set further fields before building.
SimulationState counts(std::int16_t rings, std::int16_t stars) {
  SimulationState state;
  state.parameters.ring_count = rings;
  state.parameters.stars_per_ring = stars;
  return state;
}

// A galaxy set up from the answers, as the run does it.
SimulationState galaxy(std::int16_t rings, std::int16_t stars, float mass_ratio, Vec3 position = {},
                       Vec3 velocity = {}) {
  SimulationState state = counts(rings, stars);
  state.parameters.mass_ratio = mass_ratio;
  state.parameters.initial_position = position;
  state.parameters.initial_velocity = velocity;
  // This must precede the build, which needs the ring spacing and the sized arrays.
  create_star_field(state);
  build_target_galaxy(state);
  return state;
}

// The "Bridge" sample with 3 rings of 4 stars, the worked example of set-up
// and of the first step.
SimulationState bridge_example() { return galaxy(3, 4, 0.25f, {40.0f, 10.0f, 10.0f}, {-1.0f, 0.0f, 0.0f}); }

void expect_close(float actual, double expected, const char* what) {
  // The relative part leaves room for figures written with six digits: 38.9974 may be off by about
  // 0.0008. The absolute part keeps the tolerance above zero when the expected value is 0.
  EXPECT_NEAR(actual, expected, std::fabs(expected) * 2e-5 + 1e-9) << what;
}

TEST(AngleConstants, AreBuiltFromTheirBitPatterns) {
  EXPECT_EQ(bit_cast<std::uint32_t>(degrees_per_radian()), 0x42652EDFu);
  EXPECT_EQ(bit_cast<std::uint32_t>(radians_per_degree()), 0x3C8EFA36u);
  // Neither constant is the single nearest to the true ratio. Computing them from pi would change
  // the last bits of the star positions, and the figures for star 2 below depend on that.
  EXPECT_NE(degrees_per_radian(), static_cast<float>(180.0 / M_PI));
  EXPECT_NE(radians_per_degree(), static_cast<float>(M_PI / 180.0));
}

TEST(CreateStarField, SizesTheFieldAndFillsItWithZeros) {
  struct Case {
    std::int16_t rings, stars;
    std::int16_t star_count;
    float spacing;
  };
  // The spacing is 20 / (rings - 1), which spreads the rings over radii 10 to 30. Two negative
  // counts are accepted because their product is positive: -2 * -3 = 6 stars, with spacing 20 /
  // -3.
  for (const Case c : {Case{3, 4, 12, 10.0f}, Case{2, 1, 2, 20.0f}, Case{128, 128, 16384, 20.0f / 127},
                       Case{-2, -3, 6, 20.0f / -3}}) {
    SimulationState state = counts(c.rings, c.stars);
    create_star_field(state);
    EXPECT_EQ(state.star_count, c.star_count) << c.rings << " x " << c.stars;
    EXPECT_EQ(state.ring_spacing, c.spacing) << c.rings << " x " << c.stars;
    EXPECT_EQ(state.stars.vz.size(), static_cast<std::size_t>(c.star_count));
    // Subscripts start at 1, so the star count itself is the last valid one.
    EXPECT_EQ(state.stars.x[c.star_count], 0.0f);
  }
}

TEST(CreateStarField, RefusesCountsItCannotHold) {
  struct Case {
    std::int16_t rings, stars;
    std::int16_t error;
  };
  // The accepted products end at 16384, the largest field. The product has to be formed in more
  // than 16 bits, or 256 * 256 would look like 0 and other large products like small ones.
  const Case cases[] = {
      {1, 5, error_number::division_by_zero},      // the spacing divides by zero first
      {1, 0, error_number::division_by_zero},      // ... before any test of the star count
      {0, 7, error_number::subscript_out_of_range},  // spacing -20 computed, then the product 0
      {3, 0, error_number::subscript_out_of_range},
      {2, -1, error_number::subscript_out_of_range},
      {2, 8193, error_number::subscript_out_of_range},  // 16386
      {200, 200, error_number::subscript_out_of_range},  // 40000 does not fit 16 bits
      {-200, 200, error_number::subscript_out_of_range},
      {256, 256, error_number::subscript_out_of_range},  // 65536 would wrap to 0 in 16 bits
  };
  for (const Case c : cases) {
    SimulationState state = counts(c.rings, c.stars);
    EXPECT_FATAL(create_star_field(state), c.error);
    EXPECT_EQ(state.star_count, 0) << "nothing after the failure ran";
    EXPECT_EQ(state.stars.x.size(), 0u);
  }
  SimulationState zero_rings = counts(0, 7);
  EXPECT_FATAL(create_star_field(zero_rings), error_number::subscript_out_of_range);
  // The spacing 20 / (0 - 1) is stored before the star count is refused, so a failed call can
  // leave this field changed.
  EXPECT_EQ(zero_rings.ring_spacing, -20.0f);
}

TEST(BuildTargetGalaxy, WorkedExampleSetsTheCentres) {
  const SimulationState s = bridge_example();
  EXPECT_EQ(s.softening, 2.0f);
  EXPECT_EQ(s.target.mass, 5.0f);
  // The intruder's mass is the ratio times the target's, 0.25 * 5 = 1.25, and the total is 6.25.
  EXPECT_EQ(s.intruder.mass, 1.25f);
  EXPECT_EQ(s.total_mass, 6.25f);
  EXPECT_EQ(s.intruder.position.x, 40.0f);
  EXPECT_EQ(s.intruder.position.z, 10.0f);
  EXPECT_EQ(s.intruder.velocity.x, -1.0f);
  EXPECT_EQ(s.target.position.x, 0.0f);
  EXPECT_EQ(s.target.velocity.y, 0.0f);
}

TEST(BuildTargetGalaxy, WorkedExamplePlacesTheStars) {
  const SimulationState s = bridge_example();
  const StarField& f = s.stars;
  // Ring 1: the 0.9 reduction gives 0.63639605 from 0.70710677, and the lag of
  // about 2.02571 degrees comes from the unreduced speed.
  const float inner_speed = 0.63639605f;
  // From the speed sqrt(5 / 10) = 0.70710677 the lag is 0.5 * 0.70710677 * 57.2958 / 10 = 2.02571
  // degrees. Taken after the reduction by 0.9 it would be about 1.823.
  const double lag = 2.02571 * 0.017453294;
  EXPECT_EQ(f.x[1], 10.0f);
  EXPECT_EQ(f.y[1], 0.0f);
  expect_close(f.vx[1], 0.0224953, "vx of star 1");
  expect_close(f.vy[1], 0.635998, "vy of star 1");
  expect_close(f.vx[1], inner_speed * std::sin(lag), "vx of star 1 from the reduced speed");
  // Star 2 at 90 degrees: 0.017453294 is a little more than pi/180.
  EXPECT_NEAR(f.x[2], -1.55e-6, 0.03e-6);
  EXPECT_LT(f.x[2], 0.0f);
  EXPECT_EQ(f.y[2], 10.0f);
  // With four stars a ring, stars 1, 5 and 9 are the first of their rings and stand at angle 0.
  // Ring 2 has radius 20 and speed sqrt(5 / 20) = 0.5, without the 0.9.
  EXPECT_EQ(f.x[5], 20.0f);
  expect_close(f.vx[5], 0.00624984, "vx of star 5");
  expect_close(f.vy[5], 0.499961, "vy of star 5");
  EXPECT_EQ(f.x[9], 30.0f);
  expect_close(f.vx[9], 0.00277776, "vx of star 9");
  expect_close(f.vy[9], 0.408239, "vy of star 9");
  for (std::int16_t k = 1; k <= 12; ++k) {
    EXPECT_EQ(f.z[k], 0.0f);
    EXPECT_EQ(f.vz[k], 0.0f);
  }
}

TEST(BuildTargetGalaxy, OuterRadiusCarriesTheRoundingOfTheSpacing) {
  struct Case {
    std::int16_t rings;
    float outer_radius;
  };
  // The last radius is the spacing, already rounded to a single, times (rings - 1), plus 10. For 5
  // rings the spacing is exactly 5 and the sum exact; for 40 rings 20 / 39 is rounded and the
  // error shows in the last bit.
  for (const Case c : {Case{2, 30.0f}, Case{5, 30.0f}, Case{40, 30.000002f}, Case{134, 29.999998f}}) {
    const SimulationState state = galaxy(c.rings, 1, 1.0f);
    EXPECT_EQ(state.stars.x[1], 10.0f);
    // With one star a ring, the ring number is also the star number.
    EXPECT_EQ(state.stars.x[c.rings], c.outer_radius) << c.rings << " rings";
  }
  const SimulationState five = galaxy(5, 1, 1.0f);
  EXPECT_EQ(five.stars.x[2], 15.0f);
  EXPECT_EQ(five.stars.x[3], 20.0f);
  EXPECT_EQ(five.stars.x[4], 25.0f);
}

TEST(BuildTargetGalaxy, NegativeCountsPlaceNoRing) {
  // The field gets 6 stars, but a loop from ring 1 to ring -2 never runs, so they keep the zeros
  // of create_star_field and rest on the target's centre.
  const SimulationState state = galaxy(-2, -3, 1.0f);
  ASSERT_EQ(state.star_count, 6);
  for (std::int16_t k = 1; k <= 6; ++k) {
    EXPECT_EQ(state.stars.x[k], 0.0f);
    EXPECT_EQ(state.stars.y[k], 0.0f);
    EXPECT_EQ(state.stars.vx[k], 0.0f);
    EXPECT_EQ(state.stars.vy[k], 0.0f);
  }
}

// Every star from its own angles, as the set-up is written out star by star:
// the second implementation of the shared angles and of the threads' rings.
void place_star_by_star(SimulationState& state) {
  constexpr CodeLocation here = where::build_target_galaxy;
  const SimulationParameters& p = state.parameters;
  const Real to_radians(radians_per_degree());
  std::int16_t k = 0;
  for (std::int16_t i = 1; i <= p.ring_count; ++i) {
    // Each value becomes a single at the same point as in the set-up. Rounding elsewhere could
    // change a last bit, and the comparison with the built stars is exact.
    const float radius = store_single(Real(i - 1) * Real(state.ring_spacing) + Real(10.0f), here);
    float speed = store_single(square_root(divide(Real(state.target.mass), Real(radius), here)), here);
    // The lag needs the speed before the reduction, so this has to stay above the multiplication
    // by 0.9.
    const float lag =
        store_single(divide((Real(0.5f) * Real(speed)) * Real(degrees_per_radian()), Real(radius), here), here);
    // Ring 1 gives 0 * spacing + 10, exactly 10, so comparing floats for equality is reliable
    // here. The other rings lie further out.
    if (radius == 10.0f) speed = store_single(Real(0.9f) * Real(speed), here);
    for (std::int16_t j = 1; j <= p.stars_per_ring; ++j) {
      const float angle = store_single(divide(Real(j - 1), Real(p.stars_per_ring), here) * Real(360.0f), here);
      // The velocity points along the circle's tangent, turned back by the lag. At angle 0 this
      // gives a small positive x component besides the large y component.
      const float velocity_angle = store_single((Real(angle) - Real(lag)) * to_radians, here);
      // Counted up before use, since the first star is number 1.
      ++k;
      state.stars.x[k] = store_single(cosine(Real(angle) * to_radians) * Real(radius), here);
      state.stars.y[k] = store_single(sine(Real(angle) * to_radians) * Real(radius), here);
      state.stars.vx[k] = store_single((-Real(speed)) * sine(Real(velocity_angle)), here);
      state.stars.vy[k] = store_single(cosine(Real(velocity_angle)) * Real(speed), here);
    }
  }
}

// The browser's build has no threads: there, the set-up on the caller's alone.
#ifdef __EMSCRIPTEN__
constexpr int set_up_thread_counts[] = {0};
#else
constexpr int set_up_thread_counts[] = {0, 2, 3, 8};
#endif

TEST(BuildTargetGalaxy, SameStarsFromSharedAnglesAndOnAnyNumberOfThreads) {
  struct Shape {
    std::int16_t rings, stars;
  };
  // Fields too small to share out, one star a ring, and the largest field
  // in more rings than threads and in fewer.
  for (const Shape shape : {Shape{20, 60}, Shape{3, 4}, Shape{2, 1}, Shape{7, 13}, Shape{128, 128}, Shape{2, 8192}}) {
    SimulationState expected = counts(shape.rings, shape.stars);
    expected.parameters.mass_ratio = 0.25f;
    create_star_field(expected);
    build_target_galaxy(expected);
    // Overwrites the stars just built but takes the target's mass and the ring spacing from that
    // state, so the build has to run first.
    place_star_by_star(expected);
    for (int threads : set_up_thread_counts) {
      SimulationState state = counts(shape.rings, shape.stars);
      state.parameters.mass_ratio = 0.25f;
      create_star_field(state);
      // Zero threads means a null pool, the set-up on the calling thread.
      std::unique_ptr<WorkerPool> pool = threads > 0 ? std::make_unique<WorkerPool>(threads) : nullptr;
      build_target_galaxy(state, pool.get());
      for (std::int16_t k = 1; k <= state.star_count; ++k) {
        const auto same = [&](const StarArray& a, const StarArray& b) {
          // Comparing bits also tells 0 from -0, which compare equal as floats.
          return bit_cast<std::uint32_t>(a[k]) == bit_cast<std::uint32_t>(b[k]);
        };
        // Stops at the first differing star, as one wrong ring could otherwise report thousands.
        ASSERT_TRUE(same(state.stars.x, expected.stars.x) && same(state.stars.y, expected.stars.y) &&
                    same(state.stars.vx, expected.stars.vx) && same(state.stars.vy, expected.stars.vy) &&
                    state.stars.z[k] == 0.0f && state.stars.vz[k] == 0.0f)
            << shape.rings << " x " << shape.stars << " on " << threads << " threads, star " << k;
      }
    }
  }
}

// Set-ups in turn through one cache, against each made alone: the same
// stars whether copied (another encounter, the same rings) or placed again
// (other rings, another phase or step length), and an intruder mass that
// fails before the stars leaves the cache as it was.
TEST(BuildTargetGalaxy, PlacedStarsAreCopiedOnlyForTheSameRings) {
  struct SetUp {
    std::int16_t rings, stars;
    float mass_ratio, x0, phase;
    std::int16_t substeps;
  };
  const SetUp set_ups[] = {
      {6, 10, 0.25f, 30.0f, 0.0f, 1}, {6, 10, 3.0f, -12.0f, 0.0f, 1},   // copied
      {6, 10, 1e38f, 30.0f, 0.0f, 1},                                  // fails at the intruder's mass
      {6, 10, 0.5f, 8.0f, 0.0f, 1},                                    // copied still
      {6, 10, 0.5f, 8.0f, 0.25f, 1}, {6, 10, 0.5f, 8.0f, 0.25f, 4},   // another phase, another step length
      {6, 11, 0.5f, 8.0f, 0.25f, 4}, {5, 12, 0.5f, 8.0f, 0.25f, 4},   // other rings, even of as many stars
      {6, 10, 0.25f, 30.0f, 0.0f, 1},
  };
  PlacedStars cache;
  for (const SetUp& u : set_ups) {
    // Each call starts from a new state, so the cache is all that one set-up can hand to the next.
    const auto make = [&](PlacedStars* with) {
      SimulationState state = counts(u.rings, u.stars);
      state.parameters.mass_ratio = u.mass_ratio;
      state.parameters.initial_position = {u.x0, 0.0f, 0.0f};
      state.phase = u.phase;
      state.substeps = u.substeps;
      create_star_field(state);
      build_target_galaxy(state, nullptr, with);
      return state;
    };
    // Picks out the row with 1e38. It yields no state to compare, and the next row then shows that
    // the cache still works after the failure.
    if (u.mass_ratio > 1e37f) {
      EXPECT_FATAL(make(&cache), error_number::overflow);
      continue;
    }
    const SimulationState alone = make(nullptr), shared = make(&cache);
    EXPECT_EQ(shared.intruder.mass, alone.intruder.mass);
    EXPECT_EQ(shared.intruder.position.x, alone.intruder.position.x);
    for (std::int16_t k = 1; k <= alone.star_count; ++k) {
      const StarField &a = alone.stars, &b = shared.stars;
      ASSERT_TRUE(bit_cast<std::uint32_t>(a.x[k]) == bit_cast<std::uint32_t>(b.x[k]) &&
                  bit_cast<std::uint32_t>(a.y[k]) == bit_cast<std::uint32_t>(b.y[k]) &&
                  bit_cast<std::uint32_t>(a.vx[k]) == bit_cast<std::uint32_t>(b.vx[k]) &&
                  bit_cast<std::uint32_t>(a.vy[k]) == bit_cast<std::uint32_t>(b.vy[k]))
          << u.rings << " x " << u.stars << ", phase " << u.phase << ", " << u.substeps << " substeps, star " << k;
    }
  }
}

TEST(BuildTargetGalaxy, MassRatioMultipliesTheTargetMass) {
  struct Case {
    float ratio, intruder_mass, total_mass;
  };
  // A ratio of -1 makes the total mass 0, which set-up accepts; dividing by that total is what
  // fails later, when a frame is drawn.
  for (const Case c : {Case{0.0f, 0.0f, 5.0f}, Case{-1.0f, -5.0f, 0.0f}, Case{2.0f, 10.0f, 15.0f}}) {
    const SimulationState state = galaxy(2, 2, c.ratio);
    EXPECT_EQ(state.intruder.mass, c.intruder_mass);
    EXPECT_EQ(state.total_mass, c.total_mass);
  }
}

TEST(BuildTargetGalaxy, AnIntruderMassBeyondTheSingleRangeIsOverflow) {
  SimulationState state = counts(2, 2);
  // 1e38 * 5 = 5e38 is above the largest single, about 3.4e38.
  state.parameters.mass_ratio = 1e38f;
  create_star_field(state);
  EXPECT_FATAL(build_target_galaxy(state), error_number::overflow);
  EXPECT_EQ(state.total_mass, 0.0f) << "set-up stopped at the intruder's mass";
  EXPECT_EQ(state.stars.x[1], 0.0f);
}

TEST(AdvanceOneStep, WorkedStepMovesTheFirstStar) {
  SimulationState s = bridge_example();
  advance_one_step(s);
  const StarField& f = s.stars;
  // Velocity changes first. The target pulls star 1 with 5 * 10 / (100 + 2)^1.5 = 0.0485366, the 2
  // being the softening; the intruder, 30 away in x and 10 in y and z, pulls the other way with
  // 1.25 * 30 / (1100 + 2)^1.5 = 0.0010251. So vx goes from 0.0224953 to -0.0250163.
  expect_close(f.vx[1], -0.0250163, "vx");
  expect_close(f.vy[1], 0.636340, "vy");
  expect_close(f.vz[1], 0.000341694, "vz");
  expect_close(f.x[1], 9.97498, "x");
  expect_close(f.y[1], 0.636340, "y");
  expect_close(f.z[1], 0.000341694, "z");
  // The position moved by exactly the velocity just stored.
  EXPECT_EQ(f.x[1], static_cast<float>(10.0L + static_cast<long double>(f.vx[1])));
  EXPECT_EQ(f.z[1], f.vz[1]);
}

TEST(AdvanceOneStep, WorkedStepMovesTheCentres) {
  SimulationState s = bridge_example();
  advance_one_step(s);
  // The squared separation is 1600 + 100 + 100, plus 2 for the softening, so the target gains 1.25
  // * 40 / 1802^1.5 = 0.000653639 in x.
  expect_close(s.target.velocity.x, 0.000653639, "target vx");
  expect_close(s.target.velocity.y, 0.000163410, "target vy");
  expect_close(s.target.position.x, 0.000653639, "target x");
  expect_close(s.target.position.z, 0.000163410, "target z");
  EXPECT_EQ(s.target.position.x, s.target.velocity.x);
  // The intruder feels the target's mass of 5: -1 - 5 * 40 / 1802^1.5 = -1.00261. Its position
  // then moves by this new velocity, from 40 to 38.9974.
  expect_close(s.intruder.velocity.x, -1.00261, "intruder vx");
  expect_close(s.intruder.velocity.y, -0.000653639, "intruder vy");
  expect_close(s.intruder.position.x, 38.9974, "intruder x");
  expect_close(s.intruder.position.y, 9.99935, "intruder y");
  expect_close(s.intruder.position.z, 9.99935, "intruder z");
  // The target's pull on the intruder is 5 / 1.25 times the intruder's on the target.
  expect_close(-(s.intruder.velocity.y), 4.0 * s.target.velocity.y, "momentum");
  EXPECT_EQ(s.total_mass, 6.25f);
  // The answers stay as entered; the intruder's moving position is held apart from them.
  EXPECT_EQ(s.parameters.initial_position.x, 40.0f);
}

TEST(AdvanceOneStep, StarsOnTheCentreFeelOnlyTheIntruder) {
  // Negative counts leave the six stars at rest on the target's centre, where their separation
  // from it is 0 and so is its pull.
  SimulationState s = galaxy(-2, -3, 1.0f, {30.0f, 0.0f, 0.0f});
  advance_one_step(s);
  // Pulled by the intruder of mass 5 alone: 5 * 30 / (900 + 2)^1.5.
  const double expected = 5.0 * 30.0 / std::pow(902.0, 1.5);
  for (std::int16_t k = 1; k <= 6; ++k) {
    expect_close(s.stars.vx[k], expected, "vx");
    EXPECT_EQ(s.stars.vy[k], 0.0f);
    // Starting from 0, the position after one step equals the new velocity.
    EXPECT_EQ(s.stars.x[k], s.stars.vx[k]);
  }
}

TEST(AdvanceOneStep, MasslessIntruderLeavesTheTargetAlone) {
  SimulationState s = galaxy(2, 3, 0.0f, {20.0f, 5.0f, 0.0f});
  for (int i = 0; i < 5; ++i) advance_one_step(s);
  // A pull is proportional to the mass of the body that exerts it, so a mass of 0 gives exactly 0
  // and no tolerance is needed. The intruder's own mass is never a divisor, or its fall could not
  // be computed.
  EXPECT_EQ(s.target.velocity.x, 0.0f);
  EXPECT_EQ(s.target.position.y, 0.0f);
  EXPECT_LT(s.intruder.velocity.x, 0.0f) << "the intruder still falls towards the target";
}

TEST(AdvanceOneStep, CoincidentCentresDoNotPullEachOther) {
  // At separation 0 the softening keeps the divisor at 2^1.5, so the pull is 0 and not 0 / 0; the
  // intruder drifts on by its own 0.5.
  SimulationState s = galaxy(2, 1, 1.0f, {}, {0.5f, 0.0f, 0.0f});
  advance_one_step(s);
  EXPECT_EQ(s.target.velocity.x, 0.0f);
  EXPECT_EQ(s.intruder.velocity.x, 0.5f);
  EXPECT_EQ(s.intruder.position.x, 0.5f);
}

TEST(AdvanceOneStep, CentresTooFarApartOverflowAndAbandonTheStep) {
  // The squared separation is 1e26 and its power 1.5 is 1e39, beyond the single range.
  SimulationState s = galaxy(2, 1, 1.0f, {1e13f, 0.0f, 0.0f});
  const float star_x_before = s.stars.x[1];
  EXPECT_FATAL(advance_one_step(s), error_number::overflow);
  // A failed step is not undone: the stars keep their new positions while the centres keep the old
  // ones, so the state is no longer one moment in time.
  EXPECT_NE(s.stars.x[1], star_x_before) << "the stars moved before the centres";
  EXPECT_EQ(s.target.velocity.x, 0.0f) << "stage B stopped at the separation factor";
  EXPECT_EQ(s.intruder.position.x, 1e13f);
}

// Turned by half a spacing, a ring of n stars sits where the odd stars of a
// ring of 2n do, bit for bit: (j - 1 + 1/2) / n and (2j - 1) / 2n are one
// quotient. A turn of 0 is the unturned ring.
TEST(BuildTargetGalaxy, APhaseTurnsEveryRingByThatFractionOfItsSpacing) {
  const auto ring = [](std::int16_t stars, float phase) {
    SimulationState state;
    state.parameters = {3, stars, 1.0f, {40.0f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}, 10};
    state.phase = phase;
    create_star_field(state);
    build_target_galaxy(state);
    return state;
  };
  // A phase of -0 is included because its sign must not reach the results.
  const SimulationState turned = ring(7, 0.5f), doubled = ring(14, 0.0f), plain = ring(7, 0.0f),
                        unturned = ring(7, -0.0f);
  for (std::int16_t r = 0; r < 3; ++r) {
    for (std::int16_t j = 1; j <= 7; ++j) {
      // Star j of the turned ring matches star 2j of the doubled one, which is odd when counted
      // from 0. For j = 3 the quotients are 2.5 / 7 and 5 / 14; in the second ring these are stars
      // 10 and 20.
      const auto k = static_cast<std::int16_t>(r * 7 + j), odd = static_cast<std::int16_t>(r * 14 + 2 * j);
      for (const StarArray StarField::*a :
           {&StarField::x, &StarField::y, &StarField::z, &StarField::vx, &StarField::vy, &StarField::vz}) {
        EXPECT_EQ(bit_cast<std::uint32_t>((turned.stars.*a)[k]), bit_cast<std::uint32_t>((doubled.stars.*a)[odd]))
            << "ring " << r + 1 << " star " << j;
        EXPECT_EQ(bit_cast<std::uint32_t>((unturned.stars.*a)[k]), bit_cast<std::uint32_t>((plain.stars.*a)[k]));
      }
    }
  }
}

}  // namespace
}  // namespace torvan
