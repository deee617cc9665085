// The seam between the display surface and whatever shows it to a person,
// split into the roles the program's parts ask for: the run shows frames, the
// questions take keys or answer lines, the end takes the report line and asks
// whether anyone is there to answer its prompt. The surface owns the pixels;
// a device plays only the roles it has something for, and the surface stands
// in for the others with "nothing there". A real window plays all five, the
// headless screen gives keys, answer lines and reports, the page everything
// but answer lines; the tests' scripted device plays all five.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/key_text.h"
#include "screen/held_run.h"
#include "screen/view_gesture.h"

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

enum class AnswerLine { line, end_of_input, interrupted };

// Shows the surface. Not played: nothing is shown.
class Presenter {
 public:
  virtual ~Presenter() = default;

  // A frame of the run is complete: show it. A paced device may wait here for
  // the display's refresh; nothing else in the step loop waits.
  virtual void frame_complete(const Raster& raster) = 0;

  // The surface switched between its graphics raster and the text screen.
  virtual void mode_changed(ScreenMode mode, const Raster& raster) = 0;

  // The run took its last step and that frame is shown; a device asked to
  // may keep it in view here until a key or the window's close.
  virtual void run_finished(const Raster& raster) = 0;

  // The finished run's picture is held and stepped through (`held`), or no
  // longer held (nullptr); a device that shows a title says so there.
  virtual void run_held(const HeldRun*) {}

  // The pointer turned the panels to the view these --views and --zoom
  // values give; a device with a link to the run may repeat them there.
  virtual void view_changed(std::string_view /*views*/, std::string_view /*zoom*/) {}
};

// Gives keys. Not played: no key ever comes, and a wait finds the keyboard closed.
class KeySource {
 public:
  virtual ~KeySource() = default;

  // Returns at once: the oldest waiting keystroke, or none, or closed. May
  // show the raster first if the device has something new to show.
  virtual KeyInput poll_key(const Raster& raster) = 0;

  // Shows the raster and waits for the next keystroke (keys typed earlier
  // first); returns without one only when closed.
  virtual KeyInput wait_key(const Raster& raster) = 0;

  // Drops every keystroke that is waiting.
  virtual void discard_keys() = 0;

  // A step of the held run asked for otherwise than by a key (the page's
  // slider), taken once. While a run is held, wait_key may return with no
  // key and not closed when there is one.
  virtual std::optional<int> take_held_step() { return std::nullopt; }

  // What the pointer asked of the panels since the last call, taken once;
  // nothing when it asked nothing. While a run is held, wait_key may return
  // with no key and not closed when there is something.
  virtual std::optional<ViewGesture> take_view_gesture() { return std::nullopt; }
};

// Gives answer lines. Not played: answers are typed as keys into the line editor.
class AnswerSource {
 public:
  using AnswerLine = torvan::AnswerLine;
  virtual ~AnswerSource() = default;

  // True when answers arrive as whole lines (input redirected, or headless)
  // rather than as keystrokes for the line editor.
  virtual bool answers_are_lines() const = 0;

  // The next answer line, without its line end. Interrupted means the user
  // asked to break off (Ctrl+C) while the line was awaited.
  virtual AnswerLine read_answer_line(std::string& line) = 0;

  // One more character of an answer line is on the screen; a device that
  // shows typing may show it and wait a moment. True when the user asked to
  // break off (Ctrl+C) meanwhile.
  virtual bool answer_character_shown(const Raster& raster) = 0;

  // The answers of every later run are typed at the keyboard, even where
  // the first run's came as lines.
  virtual void answers_from_keyboard() {}
};

// Takes the report line. Not played: reports stay on the screen alone.
class ReportSink {
 public:
  virtual ~ReportSink() = default;

  // The line of an error or break report, for a reader of standard output.
  virtual void echo_report(std::string_view line) = 0;

  // A line for the person running the program, apart from the screen (a
  // refused answer line when answers come as lines): standard error where
  // there is one, nowhere by default.
  virtual void side_note(std::string_view) {}
};

// The person at the console, and the time as they see it. Not played: nobody
// is there, so there is no closing prompt, no tone and no pause.
class Console {
 public:
  virtual ~Console() = default;

  // Keyboard input and screen output are both an interactive console.
  virtual bool interactive() const = 0;

  // A short tone; silent where there is no sound.
  virtual void beep() = 0;

  // The short pause before the closing prompt waits for its key.
  virtual void pause_before_prompt() = 0;
};

// The roles a surface is given; a null role is one the device does not play.
struct DeviceRoles {
  Presenter* presenter = nullptr;
  KeySource* keys = nullptr;
  AnswerSource* answers = nullptr;
  ReportSink* reports = nullptr;
  Console* console = nullptr;
};

template <class Device>
concept PlaysARole = std::derived_from<Device, Presenter> || std::derived_from<Device, KeySource> ||
                     std::derived_from<Device, AnswerSource> || std::derived_from<Device, ReportSink> ||
                     std::derived_from<Device, Console>;

// Every role `device` plays, taken from its type.
template <PlaysARole Device>
DeviceRoles roles_of(Device& device) {
  DeviceRoles roles;
  if constexpr (std::derived_from<Device, Presenter>) roles.presenter = &device;
  if constexpr (std::derived_from<Device, KeySource>) roles.keys = &device;
  if constexpr (std::derived_from<Device, AnswerSource>) roles.answers = &device;
  if constexpr (std::derived_from<Device, ReportSink>) roles.reports = &device;
  if constexpr (std::derived_from<Device, Console>) roles.console = &device;
  return roles;
}

}  // namespace torvan
