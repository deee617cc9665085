#pragma once

#include "display/frame_view.h"
#include "sim/simulation_state.h"

namespace torvan {

class DisplaySurface;
class PlacedStars;
class RunObserver;

// How a run is carried out; nothing here but substeps and phase changes what
// it computes, nor but only_last_frame what it shows.
struct RunSettings {
  int thread_count = 0;              // threads for the time step's stars (0: the machine's cores, at most 8)
  RunObserver* observer = nullptr;   // told of the run's start, every frame shown and the end (run/run_observer.h)
  FrameView view;                    // what the panels show, and how the stars are coloured
  // After the last step the picture is held until a key, and the stepping
  // keys show any step of the run again (run/run_replay.h).
  bool hold = false;
  // Held as with `hold` after a key has ended the run too; Enter then runs
  // again from the title screen, each question offering its previous line.
  // The observer looks at the first run only.
  bool again = false;
  // These two change what is computed: each step taken as `substeps` steps
  // of 1/substeps (a power of two, 1 to max_substeps: sim/time_step.h), one
  // frame a step still; and every ring turned at the set-up by `phase` (0 to
  // below 1) of its star spacing. 1 and 0 are the program's own run.
  int substeps = 1;
  float phase = 0.0f;
  // For a caller that looks only at the screen a run ends on (a sweep's
  // cell), or at no screen (a headless run that keeps no picture): the
  // frames before the last step's are not drawn where
  // frame_raises_nothing (display/frame.h) shows that drawing them could not
  // end the run, and the screen keeps the last frame drawn; the device and
  // the observer still hear of every step. Whatever ends the run, it ends
  // on the screen it would have shown: a step that fails has the frame
  // before it drawn then, the run computed again to it from its set-up.
  bool only_last_frame = false;
  // Where given, the set-up copies the stars it placed last if the rings are
  // the same, and keeps those it places (sim/target_galaxy.h).
  PlacedStars* placed_stars = nullptr;
};

// The program's entry: title, questions, set-up, layout, then step and frame
// until the last step or a key. The program ends inside it (ProgramExit).
[[noreturn]] void run_simulation(DisplaySurface& screen);

// The same run on a state the caller owns, so that it can be looked at afterwards.
[[noreturn]] void run_simulation(DisplaySurface& screen, SimulationState& state, const RunSettings& settings = {});

}  // namespace torvan
