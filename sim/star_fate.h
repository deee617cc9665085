// The fate of the stars, from each star's two-body specific energy with
// respect to each centre in the model's own softened potential,
// e = |v - v_c|^2 / 2 - m_c / sqrt(|x - x_c|^2 + softening).
// Analysis, not simulation: computed in double from the stored singles.
#pragma once

#include <cstdint>
#include <string>

#include "sim/simulation_state.h"

namespace torvan {

// A star bound to neither centre alone may still be bound to the two
// together (a common cloud about both): bound_to_pair. fate_from_energies
// tells the first three apart and calls that star escaping; star_fate splits it.
enum class StarFate { bound_to_target, captured_by_intruder, escaping, bound_to_pair };

struct StarFateCounts {
  int bound_to_target = 0;
  int captured_by_intruder = 0;
  int escaping = 0;       // unbound from the pair too
  int bound_to_pair = 0;  // bound to neither centre alone, but to both together
};

// The specific energy of a body at `position` moving at `velocity`, with
// respect to `centre`.
double specific_energy(const Vec3& position, const Vec3& velocity, const PointMass& centre, float softening);

// Bound to the target when its energy there is negative, unless the energy
// with respect to the intruder is negative and lower still; else captured by
// the intruder when that one is negative; else escaping.
StarFate fate_from_energies(double target_energy, double intruder_energy);

// The energy of a body in the two centres' combined field, seen from their
// centre of mass: |v - v_cm|^2 / 2 - sum of m_c / sqrt(|x - x_c|^2 + softening).
double pair_energy(const Vec3& position, const Vec3& velocity, const PointMass& target, const PointMass& intruder,
                   float softening);

// The fate of star k (1 to star_count) of the state.
StarFate star_fate(const SimulationState& state, std::int16_t k);

StarFateCounts count_star_fates(const SimulationState& state);

// "Stars at step 250: 45.8% bound to the target, 19.8% captured by the
// intruder, 20.1% bound to the pair, 14.2% escaping"
std::string star_fate_line(std::int16_t step, const StarFateCounts& counts);

}  // namespace torvan
