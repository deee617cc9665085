#pragma once

#include <cstdint>

#include "sim/simulation_state.h"

namespace torvan {

// Sizes the star field from the two ring answers and creates its six arrays,
// all 0.0. A ring count of 1 is "Division by zero"; a star count outside
// 1 to 16384 is "Subscript out of range"; no memory is "Out of memory".
void create_star_field(SimulationState& state);

class WorkerPool;

// Sets the constants and the two centres and places every star of the rings
// on its starting orbit. An intruder mass beyond the single range is "Overflow".
// The state's substeps set the velocities' half-step lag, and its phase turns
// every ring; 1 and 0 are the set-up without either.
// Given a pool, its threads share the rings; the stars are the same.
// Given a cache, stars it holds for the same rings are copied rather than
// placed again, and stars placed are kept there.
class PlacedStars;
void build_target_galaxy(SimulationState& state, WorkerPool* pool = nullptr, PlacedStars* cache = nullptr);

// The stars of the last set-up that placed them. They depend on the two ring
// answers, the spacing, the target's mass, the step length and the phase
// alone, so set-ups that differ only in the encounter (a sweep's cells) can
// share them. One thread's at a time.
class PlacedStars {
 private:
  friend void build_target_galaxy(SimulationState&, WorkerPool*, PlacedStars*);
  struct Key {
    std::int16_t rings = 0, stars_per_ring = 0, substeps = 0;
    std::uint32_t spacing = 0, target_mass = 0, phase = 0;  // bit patterns
    bool operator==(const Key&) const = default;
  };
  static Key key_of(const SimulationState& state);
  bool holds_ = false;
  Key key_;
  StarField stars_;
};

// The set-up's constants that an orbit for it needs: the target's mass (G is
// 1) and the softening added to every squared distance.
float target_galaxy_mass();
float galaxy_softening();

// The two angle constants, bit for bit: neither is the single nearest to the
// exact value, and the stars' starting positions depend on that.
float degrees_per_radian();
float radians_per_degree();

}  // namespace torvan
