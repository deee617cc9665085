#pragma once

#include "sim/simulation_state.h"

namespace torvan {

class DisplaySurface;

// The program's entry: title, questions, set-up, layout, then step and frame
// until the last step or a key. The program ends inside it (ProgramExit).
[[noreturn]] void run_simulation(DisplaySurface& screen);

// The same run on a state the caller owns, so that it can be looked at afterwards.
[[noreturn]] void run_simulation(DisplaySurface& screen, SimulationState& state);

}  // namespace torvan
