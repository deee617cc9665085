// The real window: the raster shown through the VGA palette at an integer
// scale, keys from the window's key events, a short tone for the bell.
// Only this file and its .cpp know SDL; what the window decides without it
// is in window_fit.h, window_pace.h and keyboard/window_keys.h.
#pragma once

#include <chrono>
#include <deque>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "frontend/window/window_fit.h"
#include "keyboard/keymap.h"
#include "screen/screen_device.h"

namespace torvan {

struct WindowOptions {
  int scale = 0;          // 0: the largest that fits the display, at most 2
  bool fast = false;      // present at the display's refresh only, not every frame
  std::istream* answers = nullptr;  // answer lines when input is redirected
  bool stdio_interactive = false;   // standard input and output are terminals
  bool stdout_terminal = false;     // reports need no copy on standard output
  std::string snapshot_on_wait;     // write the raster here whenever a key is awaited
  // Where Print Screen and F12 put their pictures: the current folder, or
  // (desktop) the desktop's pictures folder, looked up at each print.
  bool print_to_pictures_folder = false;
};

class WindowDevice : public Presenter, public KeySource, public AnswerSource, public ReportSink, public Console {
 public:
  // Nothing when no window can be opened (no display).
  static std::unique_ptr<WindowDevice> open(const WindowOptions& options, std::string& why_not);
  ~WindowDevice() override;

  void frame_complete(const Raster& raster) override;
  void mode_changed(ScreenMode mode, const Raster& raster) override;
  void run_finished(const Raster& raster) override;
  void run_held(const HeldRun* held) override;

  KeyInput poll_key(const Raster& raster) override;
  KeyInput wait_key(const Raster& raster) override;
  void discard_keys() override;
  std::optional<ViewGesture> take_view_gesture() override;

  bool answers_are_lines() const override { return options_.answers != nullptr; }
  AnswerLine read_answer_line(std::string& line) override;
  bool answer_character_shown(const Raster& raster) override;
  void answers_from_keyboard() override { options_.answers = nullptr; }

  void echo_report(std::string_view line) override;

  bool interactive() const override { return options_.stdio_interactive; }
  void beep() override;
  void pause_before_prompt() override;

  // A --snapshot-on-wait file could not be written, at least once.
  bool wait_snapshot_failed() const { return wait_snapshot_failed_; }

 private:
  struct Sdl;
  WindowDevice(const WindowOptions& options, std::unique_ptr<Sdl> sdl);
  void present(const Raster& raster);
  void pump_events();
  void handle_event(const void* event);
  void check_window_lost();

  // The keys the PC's firmware kept from the program.
  void firmware_key_down(KeyboardFirmware::Action action);
  void wait_out_pause();
  void show_again();
  void fit_picture();
  // The title: what the program is doing, a note on the last print for a
  // few seconds, and the pause.
  void show_title();
  void expire_note();
  std::string status_title_ = "TORVAN";
  std::string note_;
  std::chrono::steady_clock::time_point note_until_{};
  bool paused_title_ = false;
  KeyboardFirmware firmware_;
  const Raster* shown_ = nullptr;  // the surface's raster, once presented: what Pause and Print Screen show

  WindowOptions options_;
  std::unique_ptr<Sdl> sdl_;
  ScreenMode mode_ = ScreenMode::text;
  std::deque<KeyText> keys_;
  bool suppress_text_ = false;
  bool closed_ = false;  // the user closed the window: no more keys
  bool wait_snapshot_failed_ = false;
  // The pointer: what it asked of the panels since the driver last took it.
  void pointer_event(const void* event);
  std::optional<std::pair<int, int>> picture_point(int window_x, int window_y) const;
  PointerGestures pointer_;
  bool holding_ = false;  // a held run, whose wait ends for the pointer too
  std::chrono::steady_clock::time_point last_present_{};
  std::chrono::nanoseconds refresh_interval_{16'666'667};
  PicturePlacement placement_{0, 0, screen_width, screen_height, true};
};

}  // namespace torvan
