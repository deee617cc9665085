#pragma once

#include "sim/simulation_state.h"

namespace torvan {

// Moves the system on by one time step: first every star under the pull of the
// two centres where they stood at the start of the step, then the two centres
// under their mutual pull. A stored value beyond the single range is "Overflow".
//
// step_length is the length of the step in time units: 1, or a finer step
// 1/N with N a power of two up to max_substeps. Every velocity change and
// every drift is scaled by it where the update adds it, (a * h) + v and
// x + (v * h); a power of two scales an extended value exactly, so the step
// of 1 stores bit for bit what a step without the factor would.
void advance_one_step(SimulationState& state, float step_length = 1.0f);

// The two stages of a step, for paths that split the stars' work: star k's
// update against the centres as they stand, and then the centres' own update.
void advance_star(StarField& stars, std::int16_t k, const PointMass& target, const PointMass& intruder,
                  float softening, float step_length = 1.0f);
void advance_centres(SimulationState& state, float step_length = 1.0f);

// The finest step a run may take: 1/64 of a time unit.
inline constexpr int max_substeps = 64;

// Whether n is a number of substeps a run may take: a power of two from 1 to
// max_substeps, so that 1/n is exact.
constexpr bool valid_substeps(long long n) { return n >= 1 && n <= max_substeps && (n & (n - 1)) == 0; }

}  // namespace torvan
