#pragma once

#include "sim/simulation_state.h"

namespace torvan {

class DisplaySurface;

// Draws one frame: the step number and the two projections (x-y left, x-z
// right) of the centres and the stars, in the centre-of-mass frame of the
// two centres. The total mass 0 is "Division by zero" (0/0: "Overflow").
void render_frame(DisplaySurface& screen, const SimulationState& state);

}  // namespace torvan
