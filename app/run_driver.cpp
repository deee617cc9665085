#include "app/run_driver.h"

#include "screen/display_surface.h"
#include "base/fatal_error.h"
#include "display/frame.h"
#include "intro/parameter_entry.h"
#include "console/program_end.h"
#include "display/run_layout.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"
#include "intro/title_screen.h"

namespace torvan {
namespace {

constexpr int closing_colour = 7;

[[noreturn]] void run_sequence(DisplaySurface& screen, SimulationState& state) {
  show_title_screen(screen);
  read_ring_parameters(screen, state);
  create_star_field(state);
  read_encounter_parameters(screen, state);
  build_target_galaxy(state);
  draw_layout(screen, state);
  render_frame(screen, state);
  screen.frame_complete();

  // The bound is read once; a bound below 1 takes no step.
  const std::int16_t bound = state.parameters.step_count;
  if (bound >= 1) {
    state.step = 1;
    for (;;) {
      advance_one_step(state);
      render_frame(screen, state);
      screen.frame_complete();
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

}  // namespace

void run_simulation(DisplaySurface& screen, SimulationState& state) {
  try {
    run_sequence(screen, state);
  } catch (const FatalError& error) {
    report_fatal_error(screen, error);
  }
}

void run_simulation(DisplaySurface& screen) {
  SimulationState state;
  run_simulation(screen, state);
}

}  // namespace torvan
