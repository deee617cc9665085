// The page in a browser: the raster drawn into the page's 640 x 480 canvas
// through the VGA palette, keys from the page's key events, the bell through
// WebAudio, one frame per animation frame of the browser; what the desktop
// program tells on its standard streams becomes text under the canvas, and
// the files it writes are offered to the visitor. Only this file, its .cpp,
// the page itself and the page's deflate know the browser.
//
// The program's waits (a key, a frame, the pause before the closing prompt)
// suspend it and give the browser back its event loop (Asyncify), so the
// program keeps the shape it has in the window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/page_keyboard.h"
#include "screen/screen_device.h"

namespace torvan {

// Where the page's data file puts the console font (decompressed at build time).
inline constexpr const char* page_font_path = "/default8x16.psf";

struct WebOptions {
  std::string closing_prompt;  // the closing prompt's text, told under the canvas when it is shown
};

// It plays every role but answer lines: the page types the answers of its
// link itself, key by key.
class WebDevice : public Presenter, public KeySource, public ReportSink, public Console {
 public:
  explicit WebDevice(const WebOptions& options);

  void frame_complete(const Raster& raster) override;
  void mode_changed(ScreenMode mode, const Raster& raster) override;
  void run_finished(const Raster& raster) override;
  // The held run's step and title go on the page, and its slider with them.
  void run_held(const HeldRun* held) override;
  // The page's fields and link repeat the views the pointer left.
  void view_changed(std::string_view views, std::string_view zoom) override;

  KeyInput poll_key(const Raster& raster) override;
  KeyInput wait_key(const Raster& raster) override;
  void discard_keys() override;
  // The step the page's slider was moved to, once.
  std::optional<int> take_held_step() override;
  // What the pointer on the canvas asked of the panels.
  std::optional<ViewGesture> take_view_gesture() override;

  void echo_report(std::string_view line) override;

  // The page is the console: there is always someone to answer the prompt.
  bool interactive() const override { return true; }
  void beep() override;
  void pause_before_prompt() override;

  // The program has ended: the page says so in its title.
  void program_ended();

  // The run screen is up, with these answers, written as a link writes them
  // (the six separated by ";"): the page fills its fields and starts its
  // movie of the canvas.
  void run_started(std::string_view answers);
  // A line of text under the canvas, as the desktop program tells it on a
  // standard stream.
  void tell(std::string_view line);
  // Offers the file the program wrote at `path` for saving, as `name`.
  void offer_file(const std::string& path, const std::string& name, const char* type);

 private:
  PointerGestures pointer_;
  bool holding_ = false;  // a held run, whose wait ends for the pointer too
  void present(const Raster& raster);
  void set_title(const std::string& title);
  // One key event of the page, to the keyboard; a print of the screen done.
  void key_down(const Raster& raster, const char* code, const char* text, int modifiers);
  // Takes the page's key events; while paused, waits here for the next key.
  void pump_events(const Raster& raster);
  KeyText next_key(const Raster& raster);

  WebOptions options_;
  PageKeyboard keyboard_;
  ScreenMode mode_ = ScreenMode::text;
  std::array<std::uint32_t, 16> colours_{};
  std::vector<std::uint32_t> pixels_;  // the canvas's RGBA bytes
  std::string title_;
  int frames_since_wait_ = 0;  // frames since a key was awaited, for the frame timing
  double last_frame_end_ms_ = 0;
};

}  // namespace torvan
