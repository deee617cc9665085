#include "run/run_driver.h"

#include <algorithm>
#include <optional>

#include "base/fatal_error.h"
#include "console/answer_lines.h"
#include "console/program_end.h"
#include "display/frame.h"
#include "display/run_layout.h"
#include "intro/parameter_entry.h"
#include "intro/title_screen.h"
#include "run/run_observer.h"
#include "run/run_replay.h"
#include "screen/display_surface.h"
#include "sim/step_engine.h"
#include "sim/target_galaxy.h"

namespace torvan {
namespace {

constexpr int closing_colour = 7;
constexpr KeyText enter_key = KeyText::character(13);

enum class RunEnd { last_step, key, closed };

// What the panels show now, turned by the pointer from where they started.
struct ShownView {
  FrameView now;
  FrameView start;
  int label_colour = 0;  // the colour the layout drew the panels' labels in
};

// The frame of the state's step, and the shares of the fates where the
// stars show them.
void draw_frame(DisplaySurface& screen, SharedFrame& frame, const SimulationState& state, const FrameView& view) {
  frame.render(screen, state, view);
  if (view.colouring == StarColouring::fate) print_fate_shares(screen, state);
}

// Takes what the pointer asked and turns the view to it, the labels with
// it; true when the view changed, so that the frame shown is to be drawn
// again.
bool follow_pointer(DisplaySurface& screen, ShownView& view) {
  const std::optional<ViewGesture> gesture = screen.take_view_gesture();
  if (!gesture) return false;
  const FrameView next = follow_gesture(view.now, *gesture, view.start);
  const auto same_panel = [](const Projection& a, const Projection& b) {
    return a.turned == b.turned && a.horizontal == b.horizontal && a.vertical == b.vertical &&
           a.azimuth == b.azimuth && a.elevation == b.elevation;
  };
  const bool same_panels = same_panel(next.panels[0], view.now.panels[0]) && same_panel(next.panels[1], view.now.panels[1]);
  if (same_panels && next.zoom == view.now.zoom) return false;
  if (!same_panels) redraw_panel_labels(screen, view.now.panels, next.panels, view.label_colour);
  view.now = next;
  screen.view_changed(views_text(next.panels), zoom_text(next.zoom));
  return true;
}

// Title, questions, set-up, layout, then step and frame until the last step
// or a key. `answers` and `replay`, where given, keep what a later run and a
// held picture need.
RunEnd run_once(DisplaySurface& screen, SimulationState& state, StepEngine& engine, SharedFrame& frame,
                const RunSettings& settings, ShownView& view, RunObserver& observer, AnswerLines* answers,
                RunReplay* replay) {
  show_title_screen(screen);
  read_ring_parameters(screen, state, answers);
  create_star_field(state);
  read_encounter_parameters(screen, state, answers);
  state.substeps = static_cast<std::int16_t>(settings.substeps);
  state.phase = settings.phase;
  build_target_galaxy(state, &engine.pool(), settings.placed_stars);
  engine.prepare(state.star_count);
  view.now = view.start;
  view.label_colour = screen.colour();
  draw_layout(screen, state, view.now);
  // What the pointer did before there were panels asks nothing of them.
  screen.take_view_gesture();
  observer.run_started(state);
  // The bound is read once; a bound below 1 takes no step.
  const std::int16_t bound = state.parameters.step_count;
  if (replay != nullptr) replay->prepare(state, bound);
  // Whether a frame nobody will see can be left undrawn. After a step the
  // step's threads have looked at the stars they stored.
  const bool skipping = settings.only_last_frame && replay == nullptr;
  // A failing step shows the frame before it under its report; where that
  // frame was left undrawn it is computed again from `checkpoint` (the
  // set-up, or a later step's state), which only a run that fails pays for.
  std::optional<SimulationState> checkpoint;
  if (skipping) {
    engine.watch_positions(frame_star_limit);
    checkpoint = state;
  }
  // The state at the end of `step`, from the checkpoint.
  const auto computed_again = [&](int step) {
    SimulationState again = *checkpoint;
    for (int s = again.step + 1; s <= step; ++s) advance_run_step(again, engine);
    again.step = static_cast<std::int16_t>(step);
    return again;
  };
  const auto unseen = [&] {
    return skipping && state.step < bound &&
           frame_raises_nothing(state, view.now, state.step >= 1 && engine.positions_within());
  };
  // Steps whose frames nobody sees are taken together, up to the next step
  // the observer looks at whole; the threads then meet once for them all.
  const int substeps = state.substeps;
  const int most_together = substeps >= 1 ? StepEngine::most_substeps_together / substeps : 1;
  bool together = skipping && most_together > 1;
  // The state at the batch's step `k` (from 1): its number and centres.
  const auto at_batch_step = [&](int first, int k) {
    state.step = static_cast<std::int16_t>(first + k - 1);
    state.target = engine.target_after(k);
    state.intruder = engine.intruder_after(k);
  };
  // Takes the steps from state.step to `last` together, and tells the screen
  // and the observer of each but the last, as the steps one at a time would
  // have. False where one of them faulted or would have had its frame drawn
  // (a star beyond the limit, a centre far out): the state is then as it was
  // before, computed again, and kept as the checkpoint.
  const auto take_together = [&](int last) {
    const int first = state.step;
    const int steps = last - first + 1;
    bool clean = engine.advance_steps(state, steps, substeps);
    const PointMass target = state.target, intruder = state.intruder;
    for (int k = 1; clean && k < steps; ++k) {
      at_batch_step(first, k);
      clean = frame_raises_nothing(state, view.now, true);
    }
    if (!clean) {
      checkpoint = computed_again(first - 1);
      state = *checkpoint;
      state.step = static_cast<std::int16_t>(first);
      return false;
    }
    for (int k = 1; k < steps; ++k) {
      at_batch_step(first, k);
      screen.frame_complete();
      observer.frame_shown(screen.raster(), state);
    }
    state.step = static_cast<std::int16_t>(last);
    state.target = target;
    state.intruder = intruder;
    return true;
  };
  // Whether the screen lacks the frame of the state as it stands; the run
  // then ends on that frame all the same.
  bool behind = unseen();
  if (!behind) draw_frame(screen, frame, state, view.now);
  screen.frame_complete();
  observer.frame_shown(screen.raster(), state);
  if (replay != nullptr) replay->keep(state);

  if (bound >= 1) {
    state.step = 1;
    for (;;) {
      try {
        const int last =
            together ? std::min({int{bound}, state.step + most_together - 1, observer.next_step_seen_whole(state.step - 1)})
                     : state.step;
        if (last <= state.step || !take_together(last)) {
          // After a batch that could not be taken whole, a step at a time
          // to the end, as a run that shows its frames.
          together = together && last <= state.step;
          advance_run_step(state, engine);
        }
      } catch (const FatalError&) {
        if (behind) draw_frame(screen, frame, computed_again(state.step - 1), view.now);
        throw;
      }
      // Each frame shows the view the pointer last asked for, labels and all.
      follow_pointer(screen, view);
      behind = unseen();
      if (!behind) draw_frame(screen, frame, state, view.now);
      screen.frame_complete();
      observer.frame_shown(screen.raster(), state);
      if (replay != nullptr) replay->keep(state);
      // A closed window ends the run as a key does.
      const KeyInput input = screen.poll_key();
      if (behind && (input.closed || !input.empty())) draw_frame(screen, frame, state, view.now);
      if (input.closed) return RunEnd::closed;
      if (!input.empty()) return RunEnd::key;
      // Compared before the increment, so a bound of 32767 never wraps.
      if (state.step == bound) break;
      ++state.step;
    }
  }
  screen.run_finished();
  return RunEnd::last_step;
}

[[noreturn]] void end_after_key(DisplaySurface& screen) {
  screen.set_text_mode();
  screen.set_colour(closing_colour);
  end_program(screen);
}

[[noreturn]] void end_after_last_step(DisplaySurface& screen) {
  screen.set_colour(closing_colour);
  end_program(screen);
}

// The finished run's picture stays until a key that is not a stepping key;
// the stepping keys show the run's frames again, recomputed from `replay`.
// True when the key was Enter and `again` asks for another run.
bool hold_run(DisplaySurface& screen, const SimulationState& state, const RunReplay& replay, StepEngine& engine,
              SharedFrame& frame, ShownView& view, bool again, RunObserver& observer) {
  HeldRun held{state.step, state.step, false, again};
  std::optional<SimulationState> shown;  // copied at the first step away
  observer.held_shown(screen.raster(), state);
  screen.run_held(&held);
  bool run_again = false;
  for (;;) {
    const KeyInput input = screen.wait_key();
    const std::optional<int> asked = screen.take_held_step();
    if (input.closed) break;
    if (again && input.key == enter_key) {
      run_again = true;
      break;
    }
    // A wait that ends without a key or a step asked for ended for the pointer.
    const bool stepping = asked || !input.empty();
    const std::optional<int> to = asked      ? std::clamp(*asked, 0, held.last_step)
                                  : stepping ? held_step_for_key(input.key, held.step, held.last_step)
                                             : held.step;
    if (!to) break;
    // The step asked for is shown in the view the pointer left.
    const bool turned = follow_pointer(screen, view);
    if (*to != held.step) {
      if (!shown) shown = state;
      replay.seek(*shown, *to, engine);
    }
    if (*to != held.step || turned) {
      draw_frame(screen, frame, shown ? *shown : state, view.now);
      screen.frame_complete();
      observer.held_shown(screen.raster(), shown ? *shown : state);
    }
    if (!stepping) continue;
    held.step = *to;
    held.moved = true;
    screen.run_held(&held);
  }
  screen.run_held(nullptr);
  return run_again;
}

[[noreturn]] void run_sequence(DisplaySurface& screen, SimulationState& state, StepEngine& engine,
                               RunObserver& observer, const RunSettings& settings) {
  // The frames share the step's threads, which stay awake from one to the other.
  SharedFrame frame(engine.pool());
  // Each run starts from the views of the command line.
  ShownView view{settings.view, settings.view};
  if (!settings.hold && !settings.again) {
    switch (run_once(screen, state, engine, frame, settings, view, observer, nullptr, nullptr)) {
      case RunEnd::last_step: end_after_last_step(screen);
      case RunEnd::key: case RunEnd::closed: end_after_key(screen);
    }
  }
  AnswerLines answers;
  RunReplay replay;
  RunObserver nobody;
  RunObserver* looking = &observer;
  for (int run = 1;; ++run) {
    const RunEnd end =
        run_once(screen, state, engine, frame, settings, view, *looking, settings.again ? &answers : nullptr,
                 &replay);
    if (run > 1) observer.later_run_ended(run, state);
    if (end == RunEnd::closed || (end == RunEnd::key && !settings.again)) end_after_key(screen);
    // What the observer keeps is finished when the first run is.
    looking->run_ended(screen.raster(), state);
    looking = &nobody;
    if (!hold_run(screen, state, replay, engine, frame, view, settings.again, observer)) {
      if (end == RunEnd::key) end_after_key(screen);
      end_after_last_step(screen);
    }
    answers.start_again();
    screen.answers_from_keyboard();
    state = SimulationState{};
  }
}

// Tells the observer of the end once: a held run tells it when its steps
// end, before the hold; every other way out when the program ends.
class FirstEnd : public RunObserver {
 public:
  explicit FirstEnd(RunObserver& observer) : observer_(observer) {}
  void run_started(const SimulationState& state) override { observer_.run_started(state); }
  void frame_shown(const Raster& raster, const SimulationState& state) override {
    observer_.frame_shown(raster, state);
  }
  int next_step_seen_whole(int step) const override { return observer_.next_step_seen_whole(step); }
  void later_run_ended(int run, const SimulationState& state) override { observer_.later_run_ended(run, state); }
  void held_shown(const Raster& raster, const SimulationState& state) override { observer_.held_shown(raster, state); }
  void run_ended(const Raster& raster, const SimulationState& state) override {
    if (ended_) return;
    ended_ = true;
    observer_.run_ended(raster, state);
  }

 private:
  RunObserver& observer_;
  bool ended_ = false;
};

[[noreturn]] void run_and_report(DisplaySurface& screen, SimulationState& state, const RunSettings& settings,
                                 RunObserver& observer) {
  // Its threads start here, once for the run, and stop when the run ends.
  StepEngine engine(settings.thread_count > 0 ? settings.thread_count : default_thread_count());
  try {
    run_sequence(screen, state, engine, observer, settings);
  } catch (const FatalError& error) {
    report_fatal_error(screen, error);
  }
}

}  // namespace

void run_simulation(DisplaySurface& screen, SimulationState& state, const RunSettings& settings) {
  RunObserver nobody;
  FirstEnd observer(settings.observer != nullptr ? *settings.observer : nobody);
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
