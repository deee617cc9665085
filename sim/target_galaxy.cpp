#include "sim/target_galaxy.h"

#include <cmath>
#include <new>

#include "base/arithmetic.h"
#include "base/bit_cast.h"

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

void build_target_galaxy(SimulationState& state) {
  const SimulationParameters& p = state.parameters;
  const Real to_radians(radians_per_degree());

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

  StarField& s = state.stars;
  std::int16_t k = 0;
  const std::int16_t ring_bound = p.ring_count;
  const std::int16_t star_bound = p.stars_per_ring;
  for (std::int16_t i = 1; i <= ring_bound; ++i) {
    const float ring_radius =
        store_single(Real(i - 1) * Real(state.ring_spacing) + Real(innermost_radius), here_build);
    float ring_speed = store_single(
        square_root(divide(Real(state.target.mass), Real(ring_radius), here_build)), here_build);
    const float phase_lag = store_single(
        divide((Real(half) * Real(ring_speed)) * Real(degrees_per_radian()), Real(ring_radius),
               here_build),
        here_build);
    if (ring_radius == innermost_radius) {
      ring_speed = store_single(Real(inner_ring_speed_factor) * Real(ring_speed), here_build);
    }
    for (std::int16_t j = 1; j <= star_bound; ++j) {
      const float star_angle = store_single(
          divide(Real(j - 1), Real(star_bound), here_build) * Real(degrees_per_revolution),
          here_build);
      const float velocity_angle =
          store_single((Real(star_angle) - Real(phase_lag)) * to_radians, here_build);
      ++k;
      const Real position_angle = Real(star_angle) * to_radians;
      s.x[k] = store_single(cosine(position_angle) * Real(ring_radius), here_build);
      s.y[k] = store_single(sine(position_angle) * Real(ring_radius), here_build);
      s.z[k] = 0.0f;
      s.vx[k] = store_single((-Real(ring_speed)) * sine(Real(velocity_angle)), here_build);
      s.vy[k] = store_single(cosine(Real(velocity_angle)) * Real(ring_speed), here_build);
      s.vz[k] = 0.0f;
    }
  }
}

}  // namespace torvan
