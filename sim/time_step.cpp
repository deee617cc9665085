// Softened Newtonian gravity with G = 1 and a step length h of one time unit
// or a power-of-two fraction of it: a mass M at distance vector d pulls with
// M d / (|d|^2 + softening)^1.5.
// Each body's velocity is updated first and its position then advanced by the
// new velocity. Every named working value is a stored single; everything
// between two stores stays in the extended format, in the order written here.
#include "sim/time_step.h"

#include "base/arithmetic.h"

namespace torvan {
namespace {

constexpr CodeLocation here = where::advance_one_step;

inline float stored(Real value) { return store_single(value, here); }

// (((x*x + y*y) + z*z) + softening): the squares summed in the order x, y, z.
inline Real softened_square(const Vec3& d, float softening) {
  return ((Real(d.x) * Real(d.x) + Real(d.y) * Real(d.y)) + Real(d.z) * Real(d.z)) + Real(softening);
}

inline Vec3 difference(const Vec3& to, float x, float y, float z) {
  return {stored(Real(to.x) - Real(x)), stored(Real(to.y) - Real(y)), stored(Real(to.z) - Real(z))};
}

// The divisor is at least softening^1.5, so the division cannot fault.
inline float pull(float mass, const Vec3& d, float softening) {
  return stored(Real(mass) / power_one_and_a_half(softened_square(d, softening)));
}

}  // namespace

void advance_star(StarField& s, std::int16_t k, const PointMass& target, const PointMass& intruder,
                  float softening, float step_length) {
  const Real h = Real(step_length);
  const Vec3 to_target = difference(target.position, s.x[k], s.y[k], s.z[k]);
  const Vec3 to_intruder = difference(intruder.position, s.x[k], s.y[k], s.z[k]);
  const float target_pull = pull(target.mass, to_target, softening);
  const float intruder_pull = pull(intruder.mass, to_intruder, softening);
  const Vec3 acceleration = {
      stored(Real(target_pull) * Real(to_target.x) + Real(intruder_pull) * Real(to_intruder.x)),
      stored(Real(target_pull) * Real(to_target.y) + Real(intruder_pull) * Real(to_intruder.y)),
      stored(Real(target_pull) * Real(to_target.z) + Real(intruder_pull) * Real(to_intruder.z))};
  s.vx[k] = stored(Real(s.vx[k]) + Real(acceleration.x) * h);
  s.vy[k] = stored(Real(s.vy[k]) + Real(acceleration.y) * h);
  s.vz[k] = stored(Real(s.vz[k]) + Real(acceleration.z) * h);
  s.x[k] = stored(Real(s.x[k]) + Real(s.vx[k]) * h);
  s.y[k] = stored(Real(s.y[k]) + Real(s.vy[k]) * h);
  s.z[k] = stored(Real(s.z[k]) + Real(s.vz[k]) * h);
}

void advance_centres(SimulationState& state, float step_length) {
  const Real h = Real(step_length);
  const float softening = state.softening;
  PointMass& t = state.target;
  PointMass& m = state.intruder;
  const Vec3 separation = difference(m.position, t.position.x, t.position.y, t.position.z);
  const float separation_factor = stored(power_one_and_a_half(softened_square(separation, softening)));
  const Vec3 scaled_separation = {stored(Real(separation.x) / Real(separation_factor)),
                                  stored(Real(separation.y) / Real(separation_factor)),
                                  stored(Real(separation.z) / Real(separation_factor))};
  t.velocity.x = stored(Real(m.mass) * Real(scaled_separation.x) * h + Real(t.velocity.x));
  t.velocity.y = stored(Real(m.mass) * Real(scaled_separation.y) * h + Real(t.velocity.y));
  t.velocity.z = stored(Real(m.mass) * Real(scaled_separation.z) * h + Real(t.velocity.z));
  m.velocity.x = stored(Real(m.velocity.x) - Real(t.mass) * Real(scaled_separation.x) * h);
  m.velocity.y = stored(Real(m.velocity.y) - Real(t.mass) * Real(scaled_separation.y) * h);
  m.velocity.z = stored(Real(m.velocity.z) - Real(t.mass) * Real(scaled_separation.z) * h);
  t.position.x = stored(Real(t.position.x) + Real(t.velocity.x) * h);
  t.position.y = stored(Real(t.position.y) + Real(t.velocity.y) * h);
  t.position.z = stored(Real(t.position.z) + Real(t.velocity.z) * h);
  m.position.x = stored(Real(m.position.x) + Real(m.velocity.x) * h);
  m.position.y = stored(Real(m.position.y) + Real(m.velocity.y) * h);
  m.position.z = stored(Real(m.position.z) + Real(m.velocity.z) * h);
}

void advance_one_step(SimulationState& state, float step_length) {
  const std::int16_t bound = state.star_count;
  for (std::int16_t k = 1; k <= bound; ++k) {
    advance_star(state.stars, k, state.target, state.intruder, state.softening, step_length);
  }
  advance_centres(state, step_length);
}

}  // namespace torvan
