#include "sim/star_fate.h"

#include <cmath>
#include <cstdio>

namespace torvan {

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
  if (target_energy < 0.0 && !(intruder_energy < target_energy)) return StarFate::bound_to_target;
  if (intruder_energy < 0.0) return StarFate::captured_by_intruder;
  return StarFate::escaping;
}

StarFateCounts count_star_fates(const SimulationState& state) {
  StarFateCounts counts;
  const StarField& s = state.stars;
  for (std::int16_t k = 1; k <= state.star_count; ++k) {
    const Vec3 position{s.x[k], s.y[k], s.z[k]};
    const Vec3 velocity{s.vx[k], s.vy[k], s.vz[k]};
    switch (fate_from_energies(specific_energy(position, velocity, state.target, state.softening),
                               specific_energy(position, velocity, state.intruder, state.softening))) {
      case StarFate::bound_to_target: ++counts.bound_to_target; break;
      case StarFate::captured_by_intruder: ++counts.captured_by_intruder; break;
      case StarFate::escaping: ++counts.escaping; break;
    }
  }
  return counts;
}

std::string star_fate_line(std::int16_t step, const StarFateCounts& counts) {
  const int total = counts.bound_to_target + counts.captured_by_intruder + counts.escaping;
  const auto percent = [&](int n) { return total > 0 ? 100.0 * n / total : 0.0; };
  char line[160];
  std::snprintf(line, sizeof line,
                "Stars at step %d: %.1f%% bound to the target, %.1f%% captured by the intruder, %.1f%% escaping",
                int{step}, percent(counts.bound_to_target), percent(counts.captured_by_intruder),
                percent(counts.escaping));
  return line;
}

}  // namespace torvan
