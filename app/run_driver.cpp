#include "run_driver.h"

#include "display_surface.h"
#include "fatal_error.h"
#include "frame.h"
#include "parameter_entry.h"
#include "program_end.h"
#include "run_layout.h"
#include "target_galaxy.h"
#include "time_step.h"
#include "title_screen.h"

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
      if (!screen.poll_key().empty()) {
        screen.set_text_mode();
        screen.set_colour(closing_colour);
        end_program(screen);
      }
      // Compared before the increment, so a bound of 32767 never wraps.
      if (state.step == bound) break;
      ++state.step;
    }
  }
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
