#pragma once

#include "sim/simulation_state.h"

namespace torvan {

// Moves the system on by one time step: first every star under the pull of the
// two centres where they stood at the start of the step, then the two centres
// under their mutual pull. A stored value beyond the single range is "Overflow".
void advance_one_step(SimulationState& state);

}  // namespace torvan
