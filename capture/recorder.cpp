/*
 * Encodes a run's screens one frame behind their arrival: a kept screen is copied into pending_
 * and written once the next kept one, or the end, settles its delay. The encoder is given only the
 * rectangle where it differs from shown_, the screen written before it. After an encoder's failure
 * the recording is closed, and add_frame and finish then do nothing and return true until open is
 * called again.
 */
#include "capture/recorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace torvan {
namespace {

const std::uint8_t* row_of(const Raster& raster, int y) {
  return raster.data() + static_cast<std::size_t>(y) * screen_width;
}

// The smallest rectangle outside which `next` equals `shown`; false when
// nothing changed at all.
bool changed_rectangle(const Raster& shown, const Raster& next, FrameArea& changed) {
  int top = 0;
  while (top < screen_height && std::memcmp(row_of(shown, top), row_of(next, top), screen_width) == 0) ++top;
  if (top == screen_height) return false;
  int bottom = screen_height - 1;
  while (std::memcmp(row_of(shown, bottom), row_of(next, bottom), screen_width) == 0) --bottom;
  // Both bounds start outside the row, so the first row is scanned from each side; later rows only
  // widen them. Differences at columns 10 and 20, then at 5, give left 5, width 16.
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

Recorder::Recorder(std::unique_ptr<FrameFormat> format) : format_(std::move(format)) {}

Recorder::~Recorder() { abandon(); }

bool Recorder::open(const std::string& path, const RecordingTiming& timing, std::string& why) {
  abandon();
  timing_ = timing;
  has_pending_ = false;
  wrote_first_ = false;
  if (!shown_) shown_ = std::make_unique<Raster>();
  if (!pending_) pending_ = std::make_unique<Raster>();
  if (!file_.open(path, why)) return false;
  // Set before begin, so that failed() also drops an encoding that could not start.
  open_ = true;
  return format_->begin(file_, why) || failed();
}

int Recorder::delay_until(int step) const {
  const double ticks = format_->ticks_per_second();
  // Rounding due times, not delays, keeps errors from adding up: at 100 ticks and 60 steps a
  // second, steps 0, 2, 4, 6 fall on ticks 0, 3, 7, 10.
  const auto due = [&](int s) { return std::lround(ticks * s / timing_.steps_per_second); };
  // Rounding may take a delay the options allow one tick past the longest.
  return static_cast<int>(std::clamp(due(step) - due(pending_step_), long{format_->shortest_delay()},
                                     long{format_->longest_delay()}));
}

bool Recorder::write_pending(int delay, std::string& why) {
  FrameArea area;
  // The first frame skips the comparison, as shown_ may hold an earlier recording's screen, and
  // keeps the default whole-screen area.
  if (wrote_first_ && !changed_rectangle(*shown_, *pending_, area)) {
    area = {0, 0, 1, 1};  // a frame of its own all the same, so that it keeps its time
  }
  if (!format_->put_frame(*pending_, area, delay, why)) return failed();
  std::swap(shown_, pending_);
  has_pending_ = false;
  wrote_first_ = true;
  return true;
}

bool Recorder::hold_back(const Raster& raster, int step, std::string& why) {
  // Must precede the copy, which overwrites the waiting screen.
  if (has_pending_ && !write_pending(delay_until(step), why)) return false;
  *pending_ = raster;
  pending_step_ = step;
  has_pending_ = true;
  return true;
}

bool Recorder::add_frame(const Raster& raster, int step, std::string& why) {
  if (!open_ || step % timing_.every != 0) return true;
  return hold_back(raster, step, why);
}

bool Recorder::finish(const Raster& raster, int step, std::string& why) {
  if (!open_) return true;
  if ((!has_pending_ || raster != *pending_) && !hold_back(raster, step, why)) return false;
  const int hold = static_cast<int>(std::lround(timing_.last_frame_hold_s * format_->ticks_per_second()));
  if (!write_pending(hold, why)) return false;
  if (!format_->end(why)) return failed();
  // Cleared once the encoding has ended, so a later abandon() won't drop it.
  open_ = false;
  return file_.commit(why);
}

bool Recorder::failed() {
  abandon();
  return false;
}

void Recorder::abandon() {
  if (open_) format_->drop();
  open_ = false;
  file_.discard();
}

}  // namespace torvan
