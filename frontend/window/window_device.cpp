#include "frontend/window/window_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "capture/screen_print.h"
#include "capture/snapshot.h"
#include "frontend/stdio/line_input.h"
#include "frontend/window/sdl_library.h"
#include "frontend/window/window_fit.h"
#include "frontend/window/window_pace.h"
#include "frontend/window/x_window.h"
#include "keyboard/keymap.h"
#include "keyboard/window_keys.h"
#include "screen/palette.h"

namespace torvan {

namespace {

// Loaded by the first window to open, before any other call.
const SdlLibrary* sdl_calls = nullptr;

}  // namespace

struct WindowDevice::Sdl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool vsync = false;
  SDL_AudioDeviceID audio = 0;
  bool audio_tried = false;
  std::array<Uint32, 16> colours{};

  ~Sdl() {
    if (audio != 0) sdl_calls->CloseAudioDevice(audio);
    // Taking a window down waits for the X server to confirm it, which a
    // lost server never does; the process is ending, and takes it all along.
    if (x_window_lost()) return;
    if (texture != nullptr) sdl_calls->DestroyTexture(texture);
    if (renderer != nullptr) sdl_calls->DestroyRenderer(renderer);
    if (window != nullptr) sdl_calls->DestroyWindow(window);
    sdl_calls->Quit();
  }
};

namespace {

int fitting_scale(int requested) {
  SDL_Rect usable;
  std::optional<PixelSize> size;
  if (sdl_calls->GetDisplayUsableBounds(0, &usable) == 0) size = PixelSize{usable.w, usable.h};
  const ScaleFit fit = fit_scale(requested, size);
  if (fit.reduced) {
    std::fprintf(stderr, "torvan: --scale %d does not fit the screen (%d x %d); using --scale %d\n", requested,
                 usable.w, usable.h, fit.scale);
  }
  return fit.scale;
}

constexpr const char* plain_title = "TORVAN";
constexpr std::chrono::seconds note_time{4};  // how long the title names a print

// SDL numbers its scancodes by the USB HID usages the key table is written in.
static_assert(SDL_SCANCODE_A == usage::a && SDL_SCANCODE_Z == usage::z);
static_assert(SDL_SCANCODE_1 == usage::digit_1 && SDL_SCANCODE_0 == usage::digit_0);
static_assert(SDL_SCANCODE_F1 == usage::f1 && SDL_SCANCODE_F12 == usage::f12);
static_assert(SDL_SCANCODE_RETURN == usage::enter && SDL_SCANCODE_KP_ENTER == usage::keypad_enter);
static_assert(SDL_SCANCODE_ESCAPE == usage::escape && SDL_SCANCODE_BACKSPACE == usage::backspace &&
              SDL_SCANCODE_TAB == usage::tab);
static_assert(SDL_SCANCODE_MINUS == usage::minus && SDL_SCANCODE_LEFTBRACKET == usage::left_bracket &&
              SDL_SCANCODE_RIGHTBRACKET == usage::right_bracket && SDL_SCANCODE_BACKSLASH == usage::backslash);
static_assert(SDL_SCANCODE_PRINTSCREEN == usage::print_screen && SDL_SCANCODE_SYSREQ == usage::sys_req &&
              SDL_SCANCODE_PAUSE == usage::pause && SDL_SCANCODE_CANCEL == usage::cancel);
static_assert(SDL_SCANCODE_INSERT == usage::insert && SDL_SCANCODE_HOME == usage::home &&
              SDL_SCANCODE_PAGEUP == usage::page_up && SDL_SCANCODE_DELETE == usage::del &&
              SDL_SCANCODE_END == usage::end && SDL_SCANCODE_PAGEDOWN == usage::page_down);
static_assert(SDL_SCANCODE_RIGHT == usage::right && SDL_SCANCODE_LEFT == usage::left &&
              SDL_SCANCODE_DOWN == usage::down && SDL_SCANCODE_UP == usage::up);
static_assert(SDL_SCANCODE_CAPSLOCK == usage::caps_lock && SDL_SCANCODE_NUMLOCKCLEAR == usage::num_lock &&
              SDL_SCANCODE_SCROLLLOCK == usage::scroll_lock && SDL_SCANCODE_MODE == usage::mode_switch);
static_assert(SDL_SCANCODE_LCTRL == usage::left_ctrl && SDL_SCANCODE_LSHIFT == usage::left_shift &&
              SDL_SCANCODE_LALT == usage::left_alt && SDL_SCANCODE_LGUI == usage::left_gui &&
              SDL_SCANCODE_RCTRL == usage::right_ctrl && SDL_SCANCODE_RSHIFT == usage::right_shift &&
              SDL_SCANCODE_RALT == usage::right_alt && SDL_SCANCODE_RGUI == usage::right_gui);

KeyPress key_press_of(const SDL_Keysym& keysym) {
  return key_press_of_usage(keysym.scancode, (keysym.mod & KMOD_SHIFT) != 0, (keysym.mod & KMOD_CTRL) != 0,
                            (keysym.mod & KMOD_ALT) != 0);
}

// The libraries under SDL complain on standard error when a machine has no
// sound card or no Wayland session; the program says itself what matters.
class QuietStandardError {
 public:
  QuietStandardError() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  ~QuietStandardError() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_;
};

}  // namespace

std::unique_ptr<WindowDevice> WindowDevice::open(const WindowOptions& options, std::string& why_not) {
  sdl_calls = sdl_library(why_not);
  if (sdl_calls == nullptr) return nullptr;
  // The program's own handler turns Ctrl+C in the terminal into a key.
  sdl_calls->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl_calls->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  {
    const QuietStandardError quiet;
    if (sdl_calls->Init(SDL_INIT_VIDEO) != 0) {
      why_not = sdl_calls->GetError();
      return nullptr;
    }
  }
  // Without a display SDL falls back to drivers that draw nowhere; a window
  // nobody can see is no window, unless the user asked for such a driver.
  const std::string driver = sdl_calls->GetCurrentVideoDriver() ? sdl_calls->GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && sdl_calls->getenv("SDL_VIDEODRIVER") == nullptr) {
    sdl_calls->Quit();
    why_not = "no display (DISPLAY or WAYLAND_DISPLAY is not set)";
    return nullptr;
  }
  auto sdl = std::make_unique<Sdl>();
  const int scale = fitting_scale(options.scale);
  sdl->window = sdl_calls->CreateWindow(plain_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 screen_width * scale, screen_height * scale,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (sdl->window == nullptr) {
    why_not = sdl_calls->GetError();
    return nullptr;
  }
  sdl->renderer = sdl_calls->CreateRenderer(sdl->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (sdl->renderer == nullptr) sdl->renderer = sdl_calls->CreateRenderer(sdl->window, -1, SDL_RENDERER_SOFTWARE);
  if (sdl->renderer == nullptr) {
    why_not = sdl_calls->GetError();
    return nullptr;
  }
  SDL_RendererInfo info;
  if (sdl_calls->GetRendererInfo(sdl->renderer, &info) == 0) sdl->vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  sdl_calls->SetWindowMinimumSize(sdl->window, screen_width / 2, screen_height / 2);
  sdl->texture = sdl_calls->CreateTexture(sdl->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   screen_width, screen_height);
  if (sdl->texture == nullptr) {
    why_not = sdl_calls->GetError();
    return nullptr;
  }
  for (std::size_t i = 0; i < 16; ++i) {
    const Rgb c = vga_palette[i];
    sdl->colours[i] = 0xFF000000u | (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | Uint32{c.b};
  }
  watch_x_window(sdl->window);
  sdl_calls->StartTextInput();
  auto device = std::unique_ptr<WindowDevice>(new WindowDevice(options, std::move(sdl)));
  SDL_DisplayMode display;
  device->refresh_interval_ = refresh_interval(sdl_calls->GetCurrentDisplayMode(0, &display) == 0 ? display.refresh_rate : 0);
  device->fit_picture();
  Raster blank{};
  device->present(blank);
  return device;
}

WindowDevice::WindowDevice(const WindowOptions& options, std::unique_ptr<Sdl> sdl)
    : options_(options), sdl_(std::move(sdl)) {}

WindowDevice::~WindowDevice() = default;

void WindowDevice::present(const Raster& raster) {
  if (x_window_lost()) return;  // nothing to show it on
  void* pixels = nullptr;
  int pitch = 0;
  if (sdl_calls->LockTexture(sdl_->texture, nullptr, &pixels, &pitch) == 0) {
    // The text screen shows nothing the program wrote; it is left blank.
    const bool text_screen = mode_ == ScreenMode::text;
    for (int y = 0; y < screen_height; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
      const std::uint8_t* source = &raster[static_cast<std::size_t>(y) * screen_width];
      if (text_screen) {
        std::fill(row, row + screen_width, sdl_->colours[0]);
        continue;
      }
      for (int x = 0; x < screen_width; ++x) row[x] = sdl_->colours[source[x] & 15];
    }
    sdl_calls->UnlockTexture(sdl_->texture);
  }
  show_again();
  last_present_ = std::chrono::steady_clock::now();
  shown_ = &raster;
}

// The texture still holds the last picture: enough while the program stands still.
void WindowDevice::show_again() {
  const SDL_Rect where{placement_.x, placement_.y, placement_.width, placement_.height};
  sdl_calls->SetRenderDrawColor(sdl_->renderer, 0, 0, 0, 255);
  sdl_calls->RenderClear(sdl_->renderer);
  sdl_calls->RenderCopy(sdl_->renderer, sdl_->texture, nullptr, &where);
  sdl_calls->RenderPresent(sdl_->renderer);
}

void WindowDevice::fit_picture() {
  int w = 0;
  int h = 0;
  if (sdl_calls->GetRendererOutputSize(sdl_->renderer, &w, &h) != 0) return;
  placement_ = place_picture({w, h});
}

void WindowDevice::frame_complete(const Raster& raster) {
  const auto now = std::chrono::steady_clock::now();
  const FramePlan plan = plan_frame(now, last_present_, refresh_interval_, options_.fast, sdl_->vsync);
  if (!plan.show) return;
  if (plan.at > now) std::this_thread::sleep_until(plan.at);
  present(raster);
}

void WindowDevice::handle_event(const void* raw) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) fit_picture();
      break;
    case SDL_KEYDOWN: {
      const KeyPress press = key_press_of(event.key.keysym);
      const KeyboardFirmware::Action action = firmware_.key_down(press, event.key.repeat != 0);
      if (action != KeyboardFirmware::Action::pass) {
        firmware_key_down(action);
        break;
      }
      const KeyText key = translate_key(press);
      // Alt+letter also arrives as typed text, which must not count twice.
      suppress_text_ = press.alt || press.ctrl;
      if (!key.empty()) keys_.push_back(key);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
      pointer_event(raw);
      break;
    case SDL_TEXTINPUT:
      if (suppress_text_) {
        suppress_text_ = false;
        break;
      }
      for (std::uint8_t code : typed_text_to_cp437(event.text.text)) keys_.push_back(KeyText::character(code));
      break;
    default:
      break;
  }
}

// Where a point of the window lies on the picture, or nothing off it.
std::optional<std::pair<int, int>> WindowDevice::picture_point(int window_x, int window_y) const {
  int window_w = 0;
  int window_h = 0;
  int output_w = 0;
  int output_h = 0;
  sdl_calls->GetWindowSize(sdl_->window, &window_w, &window_h);
  if (sdl_calls->GetRendererOutputSize(sdl_->renderer, &output_w, &output_h) != 0 || window_w <= 0 || window_h <= 0 ||
      placement_.width <= 0 || placement_.height <= 0) {
    return std::nullopt;
  }
  // A high-density display has more output pixels than window points.
  const long long x = static_cast<long long>(window_x) * output_w / window_w - placement_.x;
  const long long y = static_cast<long long>(window_y) * output_h / window_h - placement_.y;
  if (x < 0 || y < 0 || x >= placement_.width || y >= placement_.height) return std::nullopt;
  return std::pair{static_cast<int>(x * screen_width / placement_.width),
                   static_cast<int>(y * screen_height / placement_.height)};
}

// The pointer's events in picture pixels; off the picture a press or the
// wheel is nothing, and a drag goes on where it comes back.
void WindowDevice::pointer_event(const void* raw) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN: {
      if (event.button.button != SDL_BUTTON_LEFT) break;
      const auto at = picture_point(event.button.x, event.button.y);
      if (at) {
        pointer_.press(at->first, at->second, event.button.clicks >= 2);
      } else {
        pointer_.release();
      }
      break;
    }
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) pointer_.release();
      break;
    case SDL_MOUSEMOTION: {
      // A release the window never saw (outside it) ends the drag too.
      if ((event.motion.state & SDL_BUTTON_LMASK) == 0) {
        pointer_.release();
        break;
      }
      if (const auto at = picture_point(event.motion.x, event.motion.y)) pointer_.move(at->first, at->second);
      break;
    }
    case SDL_MOUSEWHEEL: {
      int x = 0;
      int y = 0;
      sdl_calls->GetMouseState(&x, &y);
      const int notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      if (const auto at = picture_point(x, y)) pointer_.wheel(at->first, at->second, notches);
      break;
    }
    default:
      break;
  }
}

std::optional<ViewGesture> WindowDevice::take_view_gesture() { return pointer_.take(); }

void WindowDevice::firmware_key_down(KeyboardFirmware::Action action) {
  switch (action) {
    case KeyboardFirmware::Action::pause:
      wait_out_pause();
      break;
    case KeyboardFirmware::Action::resume: {
      // The key that ends a pause types nothing: its text, if it makes any,
      // is the very next event.
      SDL_Event next;
      if (sdl_calls->PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
          next.type == SDL_TEXTINPUT) {
        sdl_calls->PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
      }
      break;
    }
    case KeyboardFirmware::Action::print_screen: {
      // The text screen shows nothing the program wrote, and so prints blank.
      static const Raster blank{};
      const std::string folder = options_.print_to_pictures_folder ? desktop_pictures_folder() : ".";
      note_ = print_screen_and_say(shown_ != nullptr && mode_ == ScreenMode::graphics ? *shown_ : blank, folder);
      note_until_ = std::chrono::steady_clock::now() + note_time;
      show_title();
      break;
    }
    case KeyboardFirmware::Action::pass:
    case KeyboardFirmware::Action::ignore:
      break;
  }
}

// Everything stands still here, the run or the question, until the next key;
// closing the window or Ctrl+C in the terminal ends the pause as well.
void WindowDevice::wait_out_pause() {
  paused_title_ = true;
  show_title();
  // A fast run shows only some frames: show the one it stands still on.
  if (shown_ != nullptr) present(*shown_);
  while (firmware_.paused() && !closed_) {
    SDL_Event event;
    if (sdl_calls->WaitEventTimeout(&event, 100)) {
      handle_event(&event);
      if (event.type == SDL_WINDOWEVENT) show_again();
    }
    expire_note();
    // A window lost while paused ends the pause as a close does.
    check_window_lost();
    if (take_interrupt()) {
      keys_.push_back(KeyText::character(3));
      break;
    }
  }
  if (firmware_.paused()) firmware_.key_down(KeyPress{});  // ended by the close or Ctrl+C
  paused_title_ = false;
  show_title();
}

void WindowDevice::show_title() {
  std::string title = status_title_;
  if (paused_title_) title += " - paused";
  if (!note_.empty()) title += " - " + note_;
  sdl_calls->SetWindowTitle(sdl_->window, title.c_str());
}

void WindowDevice::expire_note() {
  if (note_.empty() || std::chrono::steady_clock::now() < note_until_) return;
  note_.clear();
  show_title();
}

// A window lost to the window system counts as closed, so that the program
// ends through its normal end and writes what it was asked to write.
void WindowDevice::check_window_lost() {
  if (closed_ || !x_window_lost()) return;
  closed_ = true;
  std::fputs("torvan: the window is gone (the display closed it or went away); ending as if it were closed\n",
             stderr);
}

// SDL_PollEvent takes new events from the window system only once per round
// of its queue, and a round left open by an earlier wait takes none; pumping
// first and then emptying the queue takes everything handed over so far.
void WindowDevice::pump_events() {
  if (!x_window_lost()) sdl_calls->PumpEvents();
  SDL_Event event;
  while (sdl_calls->PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle_event(&event);
  expire_note();
  check_window_lost();
  if (take_interrupt()) keys_.push_back(KeyText::character(3));
}

// Once the window is closed it gives no more keys, even those typed before.
KeyInput WindowDevice::poll_key(const Raster&) {
  pump_events();
  if (closed_) return {KeyText{}, true};
  if (keys_.empty()) return {};
  const KeyText key = keys_.front();
  keys_.pop_front();
  return {key};
}

KeyInput WindowDevice::wait_key(const Raster& raster) {
  present(raster);
  pump_events();
  if (keys_.empty() && !options_.snapshot_on_wait.empty()) {
    std::string why;
    if (!write_snapshot_png(raster, options_.snapshot_on_wait, why)) {
      wait_snapshot_failed_ = true;
      std::fprintf(stderr, "torvan: cannot write the snapshot %s: %s\n", options_.snapshot_on_wait.c_str(),
                   why.c_str());
    }
  }
  // Told to stop, the wait ends once the break it made has been taken: a
  // logout or a service manager waits for no key.
  while (keys_.empty() && !closed_ && !stop_requested() && !(holding_ && pointer_.pending())) {
    SDL_Event event;
    if (sdl_calls->WaitEventTimeout(&event, 100)) {
      handle_event(&event);
      if (event.type == SDL_WINDOWEVENT) present(raster);
    }
    expire_note();
    check_window_lost();
    if (take_interrupt()) keys_.push_back(KeyText::character(3));
  }
  if (!closed_ && keys_.empty() && holding_ && pointer_.pending()) return {};
  if (closed_ || keys_.empty()) return {KeyText{}, true};
  const KeyText key = keys_.front();
  keys_.pop_front();
  return {key};
}

// Keys typed just before may still be on their way from the X server; they
// were typed before the discard all the same, so every event the server
// holds for the program is fetched, then dropped.
void WindowDevice::discard_keys() {
  collect_x_events();
  pump_events();
  keys_.clear();
}

void WindowDevice::beep() {
  if (!sdl_->audio_tried) {
    sdl_->audio_tried = true;
    const QuietStandardError quiet;
    if (sdl_calls->InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{};
      want.freq = 22050;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 512;
      sdl_->audio = sdl_calls->OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
      if (sdl_->audio != 0) sdl_calls->PauseAudioDevice(sdl_->audio, 0);
    }
  }
  if (sdl_->audio == 0) return;
  constexpr int rate = 22050;
  constexpr int samples = rate / 10;  // a tenth of a second
  if (sdl_calls->GetQueuedAudioSize(sdl_->audio) > samples * sizeof(Sint16)) return;  // one tone at a time
  std::vector<Sint16> tone(samples);
  for (int i = 0; i < samples; ++i) tone[static_cast<std::size_t>(i)] = ((i * 2 * 800 / rate) % 2) ? 6000 : -6000;
  sdl_calls->QueueAudio(sdl_->audio, tone.data(), static_cast<Uint32>(tone.size() * sizeof(Sint16)));
}

void WindowDevice::mode_changed(ScreenMode mode, const Raster& raster) {
  mode_ = mode;
  present(raster);
}

bool WindowDevice::answer_character_shown(const Raster& raster) {
  const auto shown_at = std::chrono::steady_clock::now();
  if (!options_.fast) present(raster);
  pump_events();
  const TypingStep step = typing_step(keys_, shown_at, options_.fast);
  if (step.breaks) return true;
  std::this_thread::sleep_until(step.next_due);
  return false;
}

// A held picture is the run driver's: it waits for the keys itself.
void WindowDevice::run_finished(const Raster&) {}

void WindowDevice::run_held(const HeldRun* held) {
  holding_ = held != nullptr;
  status_title_ = held != nullptr ? held_title(*held) : plain_title;
  show_title();
}

void WindowDevice::pause_before_prompt() {
  sdl_calls->Delay(500);
}

AnswerLine WindowDevice::read_answer_line(std::string& line) {
  return read_line_from(*options_.answers, line);
}

void WindowDevice::echo_report(std::string_view line) {
  if (options_.stdout_terminal) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace torvan
