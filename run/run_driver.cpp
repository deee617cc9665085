#include "run/run_driver.h"

#include "base/fatal_error.h"
#include "console/program_end.h"
#include "display/frame.h"
#include "display/run_layout.h"
#include "intro/parameter_entry.h"
#include "intro/title_screen.h"
#include "run/run_observer.h"
#include "screen/display_surface.h"
#include "sim/step_engine.h"
#include "sim/target_galaxy.h"

namespace torvan {
namespace {

constexpr int closing_colour = 7;

[[noreturn]] void run_sequence(DisplaySurface& screen, SimulationState& state, StepEngine& engine,
                               RunObserver& observer, const FrameView& view) {
  // The frames share the step's threads, which stay awake from one to the other.
  SharedFrame frame(engine.pool());
  show_title_screen(screen);
  read_ring_parameters(screen, state);
  create_star_field(state);
  read_encounter_parameters(screen, state);
  build_target_galaxy(state, &engine.pool());
  draw_layout(screen, state, view);
  observer.run_started(state);
  frame.render(screen, state, view);
  screen.frame_complete();
  observer.frame_shown(screen.raster(), state);

  // The bound is read once; a bound below 1 takes no step.
  const std::int16_t bound = state.parameters.step_count;
  if (bound >= 1) {
    state.step = 1;
    for (;;) {
      engine.advance(state);
      frame.render(screen, state, view);
      screen.frame_complete();
      observer.frame_shown(screen.raster(), state);
      // A closed window ends the run as a key does.
      const KeyInput input = screen.poll_key();
      if (!input.empty() || input.closed) {
        screen.set_text_mode();
        screen.set_colour(closing_colour);
        end_program(screen);
      }
      // Compared before the increment, so a bound of 32767 never wraps.
      if (state.step == bound) break;
      ++state.step;
    }
  }
  screen.run_finished();
  screen.set_colour(closing_colour);
  end_program(screen);
}

[[noreturn]] void run_and_report(DisplaySurface& screen, SimulationState& state, const RunSettings& settings,
                                 RunObserver& observer) {
  // Its threads start here, once for the run, and stop when the run ends.
  StepEngine engine(settings.thread_count > 0 ? settings.thread_count : default_thread_count());
  try {
    run_sequence(screen, state, engine, observer, settings.view);
  } catch (const FatalError& error) {
    report_fatal_error(screen, error);
  }
}

}  // namespace

void run_simulation(DisplaySurface& screen, SimulationState& state, const RunSettings& settings) {
  RunObserver nobody;
  RunObserver& observer = settings.observer != nullptr ? *settings.observer : nobody;
  try {
    run_and_report(screen, state, settings, observer);
  } catch (const ProgramExit&) {
    // Every way out passes here, after its report is on the screen.
    observer.run_ended(screen.raster(), state);
    throw;
  }
}

void run_simulation(DisplaySurface& screen) {
  SimulationState state;
  run_simulation(screen, state);
}

}  // namespace torvan
