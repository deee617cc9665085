// The seam between the display surface and whatever shows it to a person.
// The surface owns the pixels; a device only presents them and supplies keys.
// A real window, a headless screen and the tests' scripted keyboard are the
// implementations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/key_text.h"
#include "screen/held_run.h"

namespace torvan {

inline constexpr int screen_width = 640;
inline constexpr int screen_height = 480;
using Raster = std::array<std::uint8_t, screen_width * screen_height>;

enum class ScreenMode { text, graphics };

// What the keyboard gave. `closed` says that no key will ever come: the
// window was closed, or there is no keyboard at all. It is a result, not an
// error: whoever asked ends the program through its normal end.
struct KeyInput {
  KeyText key;          // the empty text when no keystroke arrived
  bool closed = false;

  bool empty() const { return key.empty(); }
};

class ScreenDevice {
 public:
  virtual ~ScreenDevice() = default;

  // A frame of the run is complete: show it. A paced device may wait here for
  // the display's refresh; nothing else in the step loop waits.
  virtual void frame_complete(const Raster& raster) = 0;

  // Returns at once: the oldest waiting keystroke, or none, or closed. May
  // show the raster first if the device has something new to show.
  virtual KeyInput poll_key(const Raster& raster) = 0;

  // Shows the raster and waits for the next keystroke (keys typed earlier
  // first); returns without one only when closed.
  virtual KeyInput wait_key(const Raster& raster) = 0;

  // Drops every keystroke that is waiting.
  virtual void discard_keys() = 0;

  // A short tone; silent where there is no sound.
  virtual void beep() = 0;

  // The surface switched between its graphics raster and the text screen.
  virtual void mode_changed(ScreenMode mode, const Raster& raster) = 0;

  // Keyboard input and screen output are both an interactive console.
  virtual bool interactive() const = 0;

  // The short pause before the closing prompt waits for its key.
  virtual void pause_before_prompt() = 0;

  // True when answers arrive as whole lines (input redirected, or headless)
  // rather than as keystrokes for the line editor.
  virtual bool answers_are_lines() const = 0;

  enum class AnswerLine { line, end_of_input, interrupted };

  // The next answer line, without its line end. Interrupted means the user
  // asked to break off (Ctrl+C) while the line was awaited.
  virtual AnswerLine read_answer_line(std::string& line) = 0;

  // The line of an error or break report, for a reader of standard output.
  virtual void echo_report(std::string_view line) = 0;

  // One more character of an answer line is on the screen; a device that
  // shows typing may show it and wait a moment. True when the user asked to
  // break off (Ctrl+C) meanwhile.
  virtual bool answer_character_shown(const Raster& raster) = 0;

  // The run took its last step and that frame is shown; a device asked to
  // may keep it in view here until a key or the window's close.
  virtual void run_finished(const Raster& raster) = 0;
  // A line for the person running the program, apart from the screen (a
  // refused answer line when answers come as lines): standard error where
  // there is one, nowhere by default.
  virtual void side_note(std::string_view) {}

  // The finished run's picture is held and stepped through (`held`), or no
  // longer held (nullptr); a device that shows a title says so there.
  virtual void run_held(const HeldRun*) {}

  // A step of the held run asked for otherwise than by a key (the page's
  // slider), taken once. While a run is held, wait_key may return with no
  // key and not closed when there is one.
  virtual std::optional<int> take_held_step() { return std::nullopt; }

  // The answers of every later run are typed at the keyboard, even where
  // the first run's came as lines.
  virtual void answers_from_keyboard() {}
};

}  // namespace torvan
