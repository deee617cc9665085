// The screen device of the tests and the fuzz targets: it plays every role,
// with keys from a script, answer lines from a script, and a record of what
// the program asked of the device.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "keyboard/keymap.h"
#include "screen/screen_device.h"

namespace torvan::testing {

class ScriptedDevice : public Presenter, public KeySource, public AnswerSource, public ReportSink, public Console {
 public:
  // Keys the program will read, oldest first.
  std::deque<KeyText> keys;
  // Keys that arrive only once the run is under way: the n-th poll returns
  // poll_keys[n] (the empty text where none is given).
  std::vector<KeyText> poll_keys;
  // When set, answers come as lines rather than keystrokes.
  bool lines_mode = false;
  std::deque<std::string> lines;
  bool is_interactive = true;
  // What the user presses once the closing prompt is shown.
  KeyText key_after_prompt = KeyText::character(' ');
  // The window is closed once the keys run out (instead of the input ending),
  // or at the poll after this many (-1: never).
  bool closed_when_keys_run_out = false;
  int closed_after_polls = -1;

  // Physical key presses that reach the keyboard just before the n-th poll,
  // through the firmware's part as in the window: after a Pause the next
  // press stands for the key that ends it; Print Screen keeps a copy of the
  // raster and, where the test gives a printer, writes it (naming the file).
  std::map<int, std::vector<KeyPress>> presses_before_poll;
  std::function<bool(const Raster&, std::string& name)> printer;
  std::vector<std::string> printed_files;
  std::vector<Raster> printed_rasters;
  int pauses = 0;
  // Ctrl+C arrives while the n-th character of an answer line is shown (-1: never).
  int break_at_character = -1;

  int beeps = 0;
  int frames = 0;
  int polls = 0;
  int prompt_pauses = 0;
  int characters_shown = 0;
  int runs_finished = 0;
  // Every held state the program showed, in turn, and how often it let go.
  std::vector<HeldRun> held;
  int holds_ended = 0;
  // False: the run's polls see none of `keys`, which wait only for waits (a
  // held picture, later questions), as a person types after the run.
  bool polls_take_keys = true;
  // Steps asked for while a run is held, as the page's slider asks: each
  // wakes one wait without a key.
  std::deque<int> asked_steps;
  // What the pointer asks of the panels, one taken each time the program
  // looks (each step of the run); while a run is held, each wakes one wait
  // without a key, after the asked steps.
  std::deque<ViewGesture> gestures;
  bool gestures_when_held = false;  // the run's steps take none of them
  std::vector<std::string> reports;
  std::vector<std::string> notes;
  std::vector<ScreenMode> modes;

  void type(std::string_view text);  // each byte as a character key
  void press(KeyText key) { keys.push_back(key); }

  void frame_complete(const Raster&) override { ++frames; }
  void mode_changed(ScreenMode mode, const Raster&) override { modes.push_back(mode); }
  void run_finished(const Raster&) override { ++runs_finished; }

  KeyInput poll_key(const Raster&) override;
  KeyInput wait_key(const Raster&) override;
  void discard_keys() override { keys.clear(); }

  bool answers_are_lines() const override { return lines_mode; }
  AnswerLine read_answer_line(std::string& line) override;
  bool answer_character_shown(const Raster&) override { return ++characters_shown == break_at_character; }
  void run_held(const HeldRun* h) override {
    holding_ = h != nullptr;
    if (h != nullptr) {
      held.push_back(*h);
    } else {
      ++holds_ended;
    }
  }
  void answers_from_keyboard() override { lines_mode = false; }
  std::optional<int> take_held_step() override {
    if (!asking_) return std::nullopt;
    asking_ = false;
    const int step = asked_steps.front();
    asked_steps.pop_front();
    return step;
  }

  std::optional<ViewGesture> take_view_gesture() override {
    if (gestures.empty() || (gestures_when_held && !holding_)) return std::nullopt;
    const ViewGesture gesture = gestures.front();
    gestures.pop_front();
    return gesture;
  }

  void echo_report(std::string_view line) override { reports.emplace_back(line); }
  void side_note(std::string_view line) override { notes.emplace_back(line); }

  bool interactive() const override { return is_interactive; }
  void beep() override { ++beeps; }
  void pause_before_prompt() override { ++prompt_pauses; }

 private:
  void press_keys(const std::vector<KeyPress>& presses, const Raster& raster);
  KeyboardFirmware firmware_;
  bool asking_ = false;
  bool holding_ = false;
};

}  // namespace torvan::testing
