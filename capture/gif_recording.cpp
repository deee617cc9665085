#include "capture/gif_recording.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "screen/palette.h"

namespace torvan {
namespace {

// Viewers take a delay under 2 hundredths of a second for a long pause, so
// a faster recording plays at 50 frames a second instead.
constexpr int shortest_delay_cs = 2;

struct Rectangle {
  int left = 0, top = 0, width = screen_width, height = screen_height;
};

const std::uint8_t* row_of(const Raster& raster, int y) {
  return raster.data() + static_cast<std::size_t>(y) * screen_width;
}

// The smallest rectangle outside which `next` equals `shown`; false when
// nothing changed at all.
bool changed_rectangle(const Raster& shown, const Raster& next, Rectangle& changed) {
  int top = 0;
  while (top < screen_height && std::memcmp(row_of(shown, top), row_of(next, top), screen_width) == 0) ++top;
  if (top == screen_height) return false;
  int bottom = screen_height - 1;
  while (std::memcmp(row_of(shown, bottom), row_of(next, bottom), screen_width) == 0) --bottom;
  int left = screen_width;
  int right = -1;
  for (int y = top; y <= bottom; ++y) {
    const std::uint8_t* a = row_of(shown, y);
    const std::uint8_t* b = row_of(next, y);
    int x = 0;
    while (x < left && a[x] == b[x]) ++x;
    left = std::min(left, x);
    x = screen_width - 1;
    while (x > right && a[x] == b[x]) --x;
    right = std::max(right, x);
  }
  changed = {left, top, right - left + 1, bottom - top + 1};
  return true;
}

}  // namespace

GifRecording::GifRecording() = default;

GifRecording::~GifRecording() { abandon(); }

int GifRecording::write_bytes(GifFileType* gif, const std::uint8_t* bytes, int count) {
  auto* self = static_cast<GifRecording*>(gif->UserData);
  const std::size_t wanted = static_cast<std::size_t>(count);
  const std::size_t written = std::fwrite(bytes, 1, wanted, self->file_.stream());
  if (written != wanted && self->write_error_ == 0) self->write_error_ = errno != 0 ? errno : EIO;
  return static_cast<int>(written);
}

bool GifRecording::open(const std::string& path, const GifTiming& timing, std::string& why) {
  abandon();
  timing_ = timing;
  write_error_ = 0;
  has_pending_ = false;
  wrote_first_ = false;
  if (!shown_) shown_ = std::make_unique<Raster>();
  if (!pending_) pending_ = std::make_unique<Raster>();
  if (!file_.open(path, why)) return false;

  int error = 0;
  gif_ = EGifOpen(this, write_bytes, &error);
  if (gif_ == nullptr) {
    why = GifErrorString(error);
    file_.discard();
    return false;
  }
  GifColorType colours[16];
  for (std::size_t i = 0; i < 16; ++i) colours[i] = {vga_palette[i].r, vga_palette[i].g, vga_palette[i].b};
  ColorMapObject* map = GifMakeMapObject(16, colours);
  EGifSetGifVersion(gif_, true);
  const bool described = map != nullptr && EGifPutScreenDesc(gif_, screen_width, screen_height, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  if (!described) return failed(why);

  // Played over and over, as shared animations are.
  static const char application[] = "NETSCAPE2.0";
  static const std::uint8_t forever[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 11, application) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 3, forever) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
    return failed(why);
  }
  return true;
}

int GifRecording::delay_until(int step) const {
  const auto due_cs = [&](int s) { return std::lround(100.0 * s / timing_.steps_per_second); };
  // Rounding may take a delay the options allow one hundredth past the field.
  return static_cast<int>(
      std::clamp(due_cs(step) - due_cs(pending_step_), long{shortest_delay_cs}, long{longest_frame_delay_cs}));
}

bool GifRecording::write_pending(int delay_cs, std::string& why) {
  Rectangle area;
  if (wrote_first_ && !changed_rectangle(*shown_, *pending_, area)) {
    area = {0, 0, 1, 1};  // a frame of its own all the same, so that it keeps its time
  }
  const GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay_cs, NO_TRANSPARENT_COLOR};
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR ||
      EGifPutImageDesc(gif_, area.left, area.top, area.width, area.height, false, nullptr) == GIF_ERROR) {
    return failed(why);
  }
  for (int y = area.top; y < area.top + area.height; ++y) {
    GifPixelType* line = pending_->data() + static_cast<std::size_t>(y) * screen_width + area.left;
    if (EGifPutLine(gif_, line, area.width) == GIF_ERROR) return failed(why);
  }
  std::swap(shown_, pending_);
  has_pending_ = false;
  wrote_first_ = true;
  return true;
}

bool GifRecording::add_frame(const Raster& raster, int step, std::string& why) {
  if (gif_ == nullptr) return true;
  if (has_pending_ && !write_pending(delay_until(step), why)) return false;
  *pending_ = raster;
  pending_step_ = step;
  has_pending_ = true;
  return true;
}

bool GifRecording::finish(const Raster& raster, int step, std::string& why) {
  if (gif_ == nullptr) return true;
  if (!has_pending_ || raster != *pending_) {
    if (!add_frame(raster, step, why)) return false;
  }
  if (!write_pending(timing_.last_frame_hold_cs, why)) return false;
  int error = 0;
  const int closed = EGifCloseFile(gif_, &error);
  gif_ = nullptr;
  if (closed == GIF_ERROR || write_error_ != 0) {
    why = write_error_ != 0 ? std::strerror(write_error_) : GifErrorString(error);
    file_.discard();
    return false;
  }
  return file_.commit(why);
}

bool GifRecording::failed(std::string& why) {
  why = write_error_ != 0 ? std::strerror(write_error_) : GifErrorString(gif_->Error);
  abandon();
  return false;
}

void GifRecording::abandon() {
  if (gif_ != nullptr) {
    EGifCloseFile(gif_, nullptr);
    gif_ = nullptr;
  }
  file_.discard();
}

}  // namespace torvan
