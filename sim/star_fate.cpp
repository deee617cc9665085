/*
 * Sorts the stars by what holds them and words the result as one line of text. Each star's stored
 * singles are widened to double and its energy about each centre decides first; the combined field
 * is consulted only for a star that neither centre holds. The fates are then tallied over the
 * whole field and turned into percentages. The state is only read.
 */
#include "sim/star_fate.h"

#include <cmath>
#include <cstdio>

namespace torvan {

// Widening comes before subtracting, so the differences are not rounded to single. A positive
// softening keeps the root above zero even on the centre: at rest there, mass 1 and softening 2
// give -1 / sqrt(2), about -0.707.
double specific_energy(const Vec3& position, const Vec3& velocity, const PointMass& centre, float softening) {
  const double dx = double{position.x} - double{centre.position.x};
  const double dy = double{position.y} - double{centre.position.y};
  const double dz = double{position.z} - double{centre.position.z};
  const double ux = double{velocity.x} - double{centre.velocity.x};
  const double uy = double{velocity.y} - double{centre.velocity.y};
  const double uz = double{velocity.z} - double{centre.velocity.z};
  const double kinetic = (ux * ux + uy * uy + uz * uz) / 2.0;
  return kinetic - double{centre.mass} / std::sqrt(dx * dx + dy * dy + dz * dz + double{softening});
}

StarFate fate_from_energies(double target_energy, double intruder_energy) {
  // The negated comparison gives a tie to the target: -0.3 and -0.3 is bound to it, -0.3 and -0.5
  // is captured.
  if (target_energy < 0.0 && !(intruder_energy < target_energy)) return StarFate::bound_to_target;
  if (intruder_energy < 0.0) return StarFate::captured_by_intruder;
  return StarFate::escaping;
}

double pair_energy(const Vec3& position, const Vec3& velocity, const PointMass& target, const PointMass& intruder,
                   float softening) {
  const double mt = target.mass;
  const double mi = intruder.mass;
  const double total = mt + mi;
  // Two massless centres have no centre of mass and no field: nothing binds.
  if (!(total > 0.0)) return 0.0;
  // Velocity relative to the centre of mass: masses 1 and 0.25 moving at 0 and 0.5 give 0.125 /
  // 1.25 = 0.1, so a star at 0.3 has 0.2 left.
  const auto relative = [&](float v, float vt, float vi) {
    return double{v} - (mt * double{vt} + mi * double{vi}) / total;
  };
  const double ux = relative(velocity.x, target.velocity.x, intruder.velocity.x);
  const double uy = relative(velocity.y, target.velocity.y, intruder.velocity.y);
  const double uz = relative(velocity.z, target.velocity.z, intruder.velocity.z);
  // Zero for body and centre alike, so specific_energy adds no kinetic term to the one already
  // counted.
  const Vec3 at_rest{};
  // The potential of each centre is its energy with a body at rest beside it.
  return (ux * ux + uy * uy + uz * uz) / 2.0 +
         specific_energy(position, at_rest, {target.position, at_rest, target.mass}, softening) +
         specific_energy(position, at_rest, {intruder.position, at_rest, intruder.mass}, softening);
}

StarFate star_fate(const SimulationState& state, std::int16_t k) {
  const StarField& s = state.stars;
  const Vec3 position{s.x[k], s.y[k], s.z[k]};
  const Vec3 velocity{s.vx[k], s.vy[k], s.vz[k]};
  const StarFate alone = fate_from_energies(specific_energy(position, velocity, state.target, state.softening),
                                            specific_energy(position, velocity, state.intruder, state.softening));
  // One centre's hold is final, whatever the pair energy would say.
  if (alone != StarFate::escaping) return alone;
  return pair_energy(position, velocity, state.target, state.intruder, state.softening) < 0.0
             ? StarFate::bound_to_pair
             : StarFate::escaping;
}

StarFateCounts count_star_fates(const SimulationState& state) {
  StarFateCounts counts;
  for (std::int16_t k = 1; k <= state.star_count; ++k) {
    switch (star_fate(state, k)) {
      case StarFate::bound_to_target: ++counts.bound_to_target; break;
      case StarFate::captured_by_intruder: ++counts.captured_by_intruder; break;
      case StarFate::bound_to_pair: ++counts.bound_to_pair; break;
      case StarFate::escaping: ++counts.escaping; break;
    }
  }
  return counts;
}

std::string star_fate_line(std::int16_t step, const StarFateCounts& counts) {
  const int total = counts.bound_to_target + counts.captured_by_intruder + counts.bound_to_pair + counts.escaping;
  // Shares are rounded separately, so three equal ones print as 33.3 and total 99.9; no stars
  // gives 0.0 throughout.
  const auto percent = [&](int n) { return total > 0 ? 100.0 * n / total : 0.0; };
  char line[160];
  std::snprintf(line, sizeof line,
                "Stars at step %d: %.1f%% bound to the target, %.1f%% captured by the intruder, %.1f%% bound to the "
                "pair, %.1f%% escaping",
                int{step}, percent(counts.bound_to_target), percent(counts.captured_by_intruder),
                percent(counts.bound_to_pair), percent(counts.escaping));
  return line;
}

}  // namespace torvan
