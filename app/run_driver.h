#pragma once

#include "sim/simulation_state.h"

namespace torvan {

class DisplaySurface;
class RunObserver;

// The program's entry: title, questions, set-up, layout, then step and frame
// until the last step or a key. The program ends inside it (ProgramExit).
[[noreturn]] void run_simulation(DisplaySurface& screen);

// The same run on a state the caller owns, so that it can be looked at afterwards.
[[noreturn]] void run_simulation(DisplaySurface& screen, SimulationState& state);

// The same, with an observer told of the run's start, of every frame shown
// and of the end (app/run_observer.h).
[[noreturn]] void run_simulation(DisplaySurface& screen, SimulationState& state, RunObserver& observer);

}  // namespace torvan
