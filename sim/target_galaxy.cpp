#include "sim/target_galaxy.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "base/arithmetic.h"
#include "base/bit_cast.h"
#include "sim/step_engine.h"
#include "sim/worker_pool.h"

namespace torvan {
namespace {

constexpr CodeLocation here_create = where::create_star_field;
constexpr CodeLocation here_build = where::build_target_galaxy;

constexpr float target_mass = 5.0f;
constexpr float softening_value = 2.0f;
constexpr float innermost_radius = 10.0f;
constexpr float disc_width = 20.0f;
constexpr float ring_count_offset = -1.0f;
constexpr float inner_ring_speed_factor = 0.9f;
constexpr float half = 0.5f;
constexpr float degrees_per_revolution = 360.0f;

Real radians() { return Real(radians_per_degree()); }

struct Direction {
  float star_angle;  // degrees
  Real cos, sin;     // of the angle in radians
};

// Rings first to last, each star placed on its starting orbit in the order
// of the plain loop.
void place_rings(SimulationState& state, const Direction* directions, int first, int last) {
  StarField& s = state.stars;
  const std::int16_t star_bound = state.parameters.stars_per_ring;
  const Real to_radians = radians();
  const Real h = Real(1.0f / float(state.substeps));
  for (int i = first; i <= last; ++i) {
    const float ring_radius =
        store_single(Real(i - 1) * Real(state.ring_spacing) + Real(innermost_radius), here_build);
    float ring_speed = store_single(
        square_root(divide(Real(state.target.mass), Real(ring_radius), here_build)), here_build);
    // The velocities lag the positions by half a step of the run's length
    // h; h is a power of two, so h = 1 gives the same singles as no factor.
    const float phase_lag = store_single(
        divide(((Real(half) * h) * Real(ring_speed)) * Real(degrees_per_radian()), Real(ring_radius),
               here_build),
        here_build);
    if (ring_radius == innermost_radius) {
      ring_speed = store_single(Real(inner_ring_speed_factor) * Real(ring_speed), here_build);
    }
    auto k = static_cast<std::int16_t>((i - 1) * star_bound);
    for (std::int16_t j = 1; j <= star_bound; ++j) {
      const Direction& d = directions[static_cast<std::size_t>(j - 1)];
      const float velocity_angle =
          store_single((Real(d.star_angle) - Real(phase_lag)) * to_radians, here_build);
      ++k;
      s.x[k] = store_single(d.cos * Real(ring_radius), here_build);
      s.y[k] = store_single(d.sin * Real(ring_radius), here_build);
      s.z[k] = 0.0f;
      Real sine_v, cosine_v;
      sine_and_cosine(Real(velocity_angle), sine_v, cosine_v);
      s.vx[k] = store_single((-Real(ring_speed)) * sine_v, here_build);
      s.vy[k] = store_single(cosine_v * Real(ring_speed), here_build);
      s.vz[k] = 0.0f;
    }
  }
}

// The rings shared out over a pool's threads.
struct Rings {
  SimulationState* state;
  const Direction* directions;
  int parts;
  int ring_count;
  std::vector<std::optional<FatalError>> errors;  // one for each part

  static void place(void* context, int part) {
    Rings& r = *static_cast<Rings*>(context);
    const int first = r.ring_count * part / r.parts + 1;
    const int last = r.ring_count * (part + 1) / r.parts;
    try {
      place_rings(*r.state, r.directions, first, last);
    } catch (const FatalError& error) {
      r.errors[static_cast<std::size_t>(part)] = error;
    }
  }
};

}  // namespace

float target_galaxy_mass() { return target_mass; }
float galaxy_softening() { return softening_value; }

float degrees_per_radian() { return bit_cast<float>(std::uint32_t{0x42652EDF}); }
float radians_per_degree() { return bit_cast<float>(std::uint32_t{0x3C8EFA36}); }

void create_star_field(SimulationState& state) {
  const SimulationParameters& p = state.parameters;
  const std::int32_t product = std::int32_t{p.ring_count} * std::int32_t{p.stars_per_ring};

  state.ring_spacing =
      store_single(divide(Real(disc_width), Real(p.ring_count) + Real(ring_count_offset), here_create),
                   here_create);

  if (product < 1 || product > max_star_count) {
    raise_fatal_error(error_number::subscript_out_of_range, here_create);
  }
  const auto count = static_cast<std::int16_t>(product);
  try {
    StarField& s = state.stars;
    for (StarArray* array : {&s.x, &s.y, &s.z, &s.vx, &s.vy, &s.vz}) array->create(count);
  } catch (const std::bad_alloc&) {
    raise_fatal_error(error_number::out_of_memory, here_create);
  }
  state.star_count = count;
}

namespace {
void place_star_field(SimulationState& state, WorkerPool* pool);
}  // namespace

PlacedStars::Key PlacedStars::key_of(const SimulationState& state) {
  return {state.parameters.ring_count, state.parameters.stars_per_ring, state.substeps,
          bit_cast<std::uint32_t>(state.ring_spacing), bit_cast<std::uint32_t>(state.target.mass),
          bit_cast<std::uint32_t>(state.phase)};
}

void build_target_galaxy(SimulationState& state, WorkerPool* pool, PlacedStars* cache) {
  const SimulationParameters& p = state.parameters;

  state.softening = softening_value;
  state.target.mass = target_mass;
  state.target.position = {0.0f, 0.0f, 0.0f};
  state.target.velocity = {0.0f, 0.0f, 0.0f};
  state.intruder.mass = store_single(Real(state.target.mass) * Real(p.mass_ratio), here_build);
  state.intruder.position = {
      store_single(Real(state.target.position.x) + Real(p.initial_position.x), here_build),
      store_single(Real(state.target.position.y) + Real(p.initial_position.y), here_build),
      store_single(Real(state.target.position.z) + Real(p.initial_position.z), here_build)};
  state.intruder.velocity = p.initial_velocity;
  state.total_mass = store_single(Real(state.target.mass) + Real(state.intruder.mass), here_build);

  if (cache != nullptr && cache->holds_ && cache->key_ == PlacedStars::key_of(state) &&
      cache->stars_.x.size() == state.stars.x.size()) {
    state.stars = cache->stars_;  // the arrays are the same size: copied, not allocated again
    return;
  }
  place_star_field(state, pool);
  if (cache != nullptr) {
    cache->holds_ = false;
    cache->stars_ = state.stars;
    cache->key_ = PlacedStars::key_of(state);
    cache->holds_ = true;
  }
}

namespace {

void place_star_field(SimulationState& state, WorkerPool* pool) {
  const SimulationParameters& p = state.parameters;
  const std::int16_t ring_bound = p.ring_count;
  const std::int16_t star_bound = p.stars_per_ring;
  // A star's angle on its ring depends on its place alone, so every ring has
  // the same ones: their cosines and sines are found once for all the rings,
  // with the same values.
  std::vector<Direction> directions;
  try {
    directions.resize(star_bound > 0 ? static_cast<std::size_t>(star_bound) : 0);
  } catch (const std::bad_alloc&) {
    raise_fatal_error(error_number::out_of_memory, here_build);
  }
  for (std::int16_t j = 1; j <= star_bound && ring_bound >= 1; ++j) {
    Direction& d = directions[static_cast<std::size_t>(j - 1)];
    // Turned by a fraction of the spacing; adding a phase of 0 changes no bit.
    d.star_angle = store_single(
        divide(Real(j - 1) + Real(state.phase), Real(star_bound), here_build) * Real(degrees_per_revolution),
        here_build);
    sine_and_cosine(Real(d.star_angle) * radians(), d.sin, d.cos);
  }
  if (ring_bound < 1) return;

  // The rings are independent of each other, so they can be placed by
  // several threads, each taking a run of rings: as many as a step of the
  // field is shared out in, so that the set-up starts no thread its steps
  // will not use. Measured on 15 cores: the 1200 stars of a sample set up
  // on 8 threads took longer than on one, and 16384 stars on 15 no less
  // than on 8, the threads' start costing what they saved.
  Rings rings{&state, directions.data(), 1, ring_bound, {}};
  const int parts =
      pool != nullptr
          ? std::clamp(std::min<int>(state.star_count / least_stars_per_part, most_useful_parts), 1,
                       std::min<int>(pool->part_count(), ring_bound))
          : 1;
  if (parts <= 1) {
    place_rings(state, directions.data(), 1, ring_bound);
    return;
  }
  rings.parts = parts;
  rings.errors.assign(static_cast<std::size_t>(parts), std::nullopt);
  pool->run(&Rings::place, &rings, parts);
  // Every fault here is an "Overflow" of this operation; the first ring's stands for the plain order.
  for (const std::optional<FatalError>& error : rings.errors) {
    if (error) raise_fatal_error(error->number, error->location);
  }
}

}  // namespace

}  // namespace torvan
