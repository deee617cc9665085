#pragma once

#include "sim/simulation_state.h"

namespace torvan {

class AnswerLines;
class DisplaySurface;

// With `answers`, each question offers the previous run's line kept there
// and keeps the line it accepts.

// Questions 1 and 2: the ring count and the stars per ring.
void read_ring_parameters(DisplaySurface& screen, SimulationState& state, AnswerLines* answers = nullptr);

// Questions 3 to 6 with the heading, then the cleared screen and the waiting
// notice that stays while the galaxy is set up.
void read_encounter_parameters(DisplaySurface& screen, SimulationState& state, AnswerLines* answers = nullptr);

}  // namespace torvan
