#pragma once

#include "sim/simulation_state.h"

namespace torvan {

class DisplaySurface;

// The program's entry: title, questions, set-up, layout, then step and frame
// until the last step or a key. The program ends inside it (ProgramExit).
[[noreturn]] void run_simulation(DisplaySurface& screen);

// The same run on a state the caller owns, so that it can be looked at afterwards.
[[noreturn]] void run_simulation(DisplaySurface& screen, SimulationState& state);

// The run with the time step's stars on thread_count threads (0: the
// machine's cores, at most 8). The picture does not depend on the count.
[[noreturn]] void run_simulation(DisplaySurface& screen, int thread_count);
[[noreturn]] void run_simulation(DisplaySurface& screen, SimulationState& state, int thread_count);

}  // namespace torvan
