#pragma once

#include "sim/simulation_state.h"

namespace torvan {

// Moves the system on by one time step: first every star under the pull of the
// two centres where they stood at the start of the step, then the two centres
// under their mutual pull. A stored value beyond the single range is "Overflow".
void advance_one_step(SimulationState& state);

// The two stages of a step, for paths that split the stars' work: star k's
// update against the centres as they stand, and then the centres' own update.
void advance_star(StarField& stars, std::int16_t k, const PointMass& target, const PointMass& intruder,
                  float softening);
void advance_centres(SimulationState& state);

}  // namespace torvan
