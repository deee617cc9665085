// What looks on at a run from outside it, to keep a copy of what the screen
// showed or of the state. The driver tells it what happened and asks it
// only which steps it reads whole; it never changes the run. The default
// looks at nothing, and is taken to read every step whole.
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

  // The first step after `step` whose frame_shown looks at more of the
  // state than its step and its two centres (the stars, the screen). A run
  // that draws no frame before it may take the steps up to it together,
  // and then tells frame_shown of each with its own step and centres but
  // the stars and the screen of a later step. The default looks at every step.
  virtual int next_step_seen_whole(int step) const { return step + 1; }
  static constexpr int never = 1 << 30;  // after any step a run can take

  // The program is ending, whichever way: the screen as left (a report on it) and the state where it stopped.
  virtual void run_ended(const Raster&, const SimulationState&) {}

  // With --again, a later run (2, 3, ...) ended, its steps taken or
  // stopped by a key; what is kept of the first run is unchanged.
  virtual void later_run_ended(int, const SimulationState&) {}

  // A finished run's picture is held, showing `state`: when the hold
  // begins, and again each time a step or the view changes what it shows.
  virtual void held_shown(const Raster&, const SimulationState&) {}
};

// The first multiple of `every` after `step`, for an observer that looks at
// every `every`th step (0: at none, RunObserver::never).
constexpr int next_multiple_after(int step, int every) {
  return every > 0 ? (step / every + 1) * every : RunObserver::never;
}

}  // namespace torvan
