// What looks on at a run from outside it, to keep a copy of what the screen
// showed or of the state. The driver tells it three things and nothing else;
// it never changes the run. The default looks at nothing.
#pragma once

#include "screen/screen_device.h"
#include "sim/simulation_state.h"

namespace torvan {

class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // The galaxy is set up and the run screen drawn; the first frame follows.
  virtual void run_started(const SimulationState&) {}

  // The frame of state.step has just been shown; called every step, so it allocates nothing.
  virtual void frame_shown(const Raster&, const SimulationState&) {}

  // The program is ending, whichever way: the screen as left (a report on it) and the state where it stopped.
  virtual void run_ended(const Raster&, const SimulationState&) {}

  // With --again, a later run (2, 3, ...) ended, its steps taken or
  // stopped by a key; what is kept of the first run is unchanged.
  virtual void later_run_ended(int, const SimulationState&) {}

  // A finished run's picture is held, showing `state`: when the hold
  // begins, and again each time a step or the view changes what it shows.
  virtual void held_shown(const Raster&, const SimulationState&) {}
};

}  // namespace torvan
