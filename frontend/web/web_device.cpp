#include "frontend/web/web_device.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>

#include "capture/screen_print.h"
#include "screen/palette.h"

namespace torvan {
namespace {

constexpr const char* plain_title = "TORVAN";
constexpr const char* paused_title = "TORVAN - paused";
constexpr const char* ended_title = "TORVAN - ended";

// The page keeps its key events in Module.torvanEvents until the program asks
// for them: the program is never called into from an event handler, so a key
// cannot arrive in the middle of a step.
EM_JS(int, page_take_event, (char* code, int code_size, char* text, int text_size), {
  const queue = Module['torvanEvents'];
  if (!queue || queue.length === 0) return -1;
  const e = queue.shift();
  stringToUTF8(e.code || "", code, code_size);
  stringToUTF8(e.text || "", text, text_size);
  return (e.shift ? 1 : 0) | (e.ctrl ? 2 : 0) | (e.alt ? 4 : 0);
});

// Resolves at the next key event, or after the time-out in any case.
EM_ASYNC_JS(void, page_wait_event, (int timeout_ms), {
  const queue = Module['torvanEvents'];
  if (queue && queue.length > 0) return;
  await new Promise(resolve => {
    const timer = setTimeout(resolve, timeout_ms);
    Module['torvanWake'] = () => { clearTimeout(timer); resolve(); };
  });
  Module['torvanWake'] = null;
});

// The pointer's events on the canvas, in picture pixels, kept in
// Module.torvanPointer as the keys are: [kind, x, y, n], kind 0 a press (n 1
// for a double click), 1 a move with the button held, 2 a release, 3 the
// wheel or a pinch of n notches. -1: none waiting.
EM_JS(int, page_take_pointer, (int* values), {
  const queue = Module['torvanPointer'];
  if (!queue || queue.length === 0) return -1;
  const e = queue.shift();
  HEAP32[(values >> 2)] = e[1];
  HEAP32[(values >> 2) + 1] = e[2];
  HEAP32[(values >> 2) + 2] = e[3];
  return e[0];
});

// The step the slider of a held run was moved to, taken once; -1 for none.
EM_JS(int, page_take_held_step, (), {
  const step = Module['torvanHeldStep'];
  Module['torvanHeldStep'] = null;
  return typeof step === 'number' ? step : -1;
});

EM_JS(int, page_has_held_step, (), {
  return typeof Module['torvanHeldStep'] === 'number' ? 1 : 0;
});

EM_ASYNC_JS(void, page_next_animation_frame, (), {
  await new Promise(resolve => requestAnimationFrame(resolve));
});

EM_JS(void, page_put_pixels, (const void* rgba), {
  const canvas = Module['canvas'];
  if (!Module['torvanContext']) Module['torvanContext'] = canvas.getContext('2d', {alpha: false});
  const bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, 640 * 480 * 4);
  Module['torvanContext'].putImageData(new ImageData(bytes, 640, 480), 0, 0);
});

// The page's own hooks (Module.torvanPage) hear what goes on; a page without
// them has the console.
EM_JS(void, page_set_title, (const char* title), {
  document.title = UTF8ToString(title);
  const page = Module['torvanPage'];
  if (page) page.title(document.title);
});

// The held run's step and last step, or -1 when nothing is held any more.
EM_JS(void, page_held, (int step, int last_step), {
  const page = Module['torvanPage'];
  if (page && page.held) page.held(step, last_step);
});

EM_JS(void, page_view_shown, (const char* views, const char* zoom), {
  const page = Module['torvanPage'];
  if (page && page.viewShown) page.viewShown(UTF8ToString(views), UTF8ToString(zoom));
});

EM_JS(void, page_tell, (const char* line), {
  const page = Module['torvanPage'];
  if (page) page.tell(UTF8ToString(line)); else console.log(UTF8ToString(line));
});

EM_JS(void, page_run_started, (const char* answers), {
  const page = Module['torvanPage'];
  if (page) page.runStarted(UTF8ToString(answers));
});

EM_JS(void, page_offer_file, (const char* path, const char* name, const char* type), {
  const page = Module['torvanPage'];
  if (page) page.offerFile(UTF8ToString(name), FS.readFile(UTF8ToString(path)), UTF8ToString(type));
});

EM_JS(void, page_ended, (), {
  const page = Module['torvanPage'];
  if (page) page.ended();
});

// A square wave at 800 Hz for a tenth of a second, one tone at a time; the
// page opens its AudioContext on the first key, as browsers require.
EM_JS(void, page_beep, (), {
  const audio = Module['torvanAudio'];
  if (!audio || audio.state !== 'running') return;
  if (Module['torvanToneUntil'] && audio.currentTime < Module['torvanToneUntil']) return;
  const oscillator = audio.createOscillator();
  const gain = audio.createGain();
  oscillator.type = 'square';
  oscillator.frequency.value = 800;
  gain.gain.value = 0.1;
  oscillator.connect(gain).connect(audio.destination);
  oscillator.start();
  oscillator.stop(audio.currentTime + 0.1);
  Module['torvanToneUntil'] = audio.currentTime + 0.1;
});

// Work per frame (the step and its drawing) and the time from one frame to
// the next, summed for the page to read as Module.torvanTiming.
EM_JS(void, page_frame_timing, (double work_ms, double interval_ms), {
  const t = Module['torvanTiming'] || (Module['torvanTiming'] = {frames: 0, work_ms: 0, interval_ms: 0, max_work_ms: 0});
  t.frames += 1;
  t.work_ms += work_ms;
  t.interval_ms += interval_ms;
  t.max_work_ms = Math.max(t.max_work_ms, work_ms);
});

}  // namespace

WebDevice::WebDevice(const WebOptions& options)
    : options_(options), pixels_(static_cast<std::size_t>(screen_width) * screen_height) {
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    const Rgb c = vga_palette[i];
    // The canvas's bytes are R, G, B, A in memory order; wasm is little-endian.
    colours_[i] = 0xFF000000u | (std::uint32_t{c.b} << 16) | (std::uint32_t{c.g} << 8) | std::uint32_t{c.r};
  }
  set_title(plain_title);
  Raster blank{};
  present(blank);
}

void WebDevice::present(const Raster& raster) {
  // The text screen shows nothing the program wrote; it is left blank, as in the window.
  if (mode_ == ScreenMode::text) {
    std::fill(pixels_.begin(), pixels_.end(), colours_[0]);
  } else {
    for (std::size_t i = 0; i < raster.size(); ++i) pixels_[i] = colours_[raster[i] & 15];
  }
  page_put_pixels(pixels_.data());
}

void WebDevice::set_title(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  page_set_title(title.c_str());
}

void WebDevice::key_down(const Raster& raster, const char* code, const char* text, int modifiers) {
  const KeyboardFirmware::Action action =
      keyboard_.key_down({code, text, (modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0});
  if (action != KeyboardFirmware::Action::print_screen) return;
  // As the window prints: the screen as it is now, through the desktop's
  // own Print Screen, into the page's memory; the page saves it at once.
  // The text screen shows nothing the program wrote, and so prints blank.
  static const Raster blank{};
  std::string path;
  std::string why;
  if (print_screen_png(mode_ == ScreenMode::graphics ? raster : blank, "/", path, why)) {
    page_offer_file(path.c_str(), path.substr(path.rfind('/') + 1).c_str(), "image/png");
  } else {
    tell("torvan: cannot print the screen: " + why);
  }
}

void WebDevice::pump_events(const Raster& raster) {
  char code[32];
  char text[16];
  int pointer[3];
  for (int kind; (kind = page_take_pointer(pointer)) >= 0;) {
    switch (kind) {
      case 0: pointer_.press(pointer[0], pointer[1], pointer[2] != 0); break;
      case 1: pointer_.move(pointer[0], pointer[1]); break;
      case 2: pointer_.release(); break;
      default: pointer_.wheel(pointer[0], pointer[1], pointer[2]); break;
    }
  }
  for (;;) {
    int modifiers;
    while ((modifiers = page_take_event(code, sizeof code, text, sizeof text)) >= 0) {
      key_down(raster, code, text, modifiers);
    }
    if (!keyboard_.paused()) break;
    const std::string resumed_title = title_;
    set_title(paused_title);
    present(raster);
    while (keyboard_.paused()) {
      page_wait_event(1000);
      while ((modifiers = page_take_event(code, sizeof code, text, sizeof text)) >= 0) {
        key_down(raster, code, text, modifiers);
        if (!keyboard_.paused()) break;  // keys after the one that resumes count again
      }
    }
    set_title(resumed_title);
    // A pause is no part of the run's time.
    last_frame_end_ms_ = emscripten_get_now();
  }
}

void WebDevice::frame_complete(const Raster& raster) {
  const double start = emscripten_get_now();
  present(raster);
  page_next_animation_frame();
  pump_events(raster);
  const double end = emscripten_get_now();
  if (frames_since_wait_ > 0) page_frame_timing(start - last_frame_end_ms_, end - last_frame_end_ms_);
  last_frame_end_ms_ = end;
  ++frames_since_wait_;
}

// A held picture is the run driver's: it waits for the keys and the slider itself.
void WebDevice::run_finished(const Raster&) {}

void WebDevice::run_held(const HeldRun* held) {
  holding_ = held != nullptr;
  set_title(held != nullptr ? held_title(*held) : std::string(plain_title));
  if (held != nullptr) {
    page_held(held->step, held->last_step);
  } else {
    page_held(-1, -1);
  }
}

std::optional<int> WebDevice::take_held_step() {
  const int step = page_take_held_step();
  if (step < 0) return std::nullopt;
  return step;
}

void WebDevice::view_changed(std::string_view views, std::string_view zoom) {
  page_view_shown(std::string(views).c_str(), std::string(zoom).c_str());
}

std::optional<ViewGesture> WebDevice::take_view_gesture() { return pointer_.take(); }

KeyInput WebDevice::poll_key(const Raster& raster) {
  pump_events(raster);
  return {keyboard_.take()};
}

KeyText WebDevice::next_key(const Raster& raster) {
  present(raster);
  pump_events(raster);
  // A move of the held run's slider ends the wait with no key.
  while (keyboard_.empty() && page_has_held_step() == 0 && !(holding_ && pointer_.pending())) {
    page_wait_event(1000);
    pump_events(raster);
  }
  return keyboard_.take();
}

KeyInput WebDevice::wait_key(const Raster& raster) {
  frames_since_wait_ = 0;
  return {next_key(raster)};
}

void WebDevice::discard_keys() {
  char code[32];
  char text[16];
  while (page_take_event(code, sizeof code, text, sizeof text) >= 0) {
  }
  keyboard_.clear();
}

void WebDevice::beep() { page_beep(); }

void WebDevice::mode_changed(ScreenMode mode, const Raster& raster) {
  mode_ = mode;
  present(raster);
}

void WebDevice::pause_before_prompt() {
  if (!options_.closing_prompt.empty()) tell(options_.closing_prompt);
  emscripten_sleep(500);
}

void WebDevice::echo_report(std::string_view line) { tell(line); }

void WebDevice::tell(std::string_view line) {
  const std::string text(line);
  page_tell(text.c_str());
}

void WebDevice::run_started(std::string_view answers) {
  const std::string text(answers);
  page_run_started(text.c_str());
}

void WebDevice::offer_file(const std::string& path, const std::string& name, const char* type) {
  page_offer_file(path.c_str(), name.c_str(), type);
}

void WebDevice::program_ended() {
  set_title(ended_title);
  page_ended();
}

}  // namespace torvan
