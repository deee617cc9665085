// An animated GIF of the run screen, written frame by frame as the run goes.
// The palette is the screen's 16 colours, so every frame is the raster's own
// indices; the first frame is the whole screen and every later one only the
// rectangle that changed since the frame before it, drawn over it. A frame's
// delay is known only once the next frame (or the end) arrives, so one frame
// is always held back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture/output_file.h"
#include "screen/screen_device.h"

struct GifFileType;

namespace torvan {

// A GIF frame's delay is a 16-bit count of hundredths of a second.
inline constexpr int longest_frame_delay_cs = 65535;
// Faster than this, frames only pile up at the shortest delay viewers honour.
inline constexpr double fastest_record_fps = 1000.0;

// How long each frame shows: a frame of step s is due at s / steps_per_second.
struct GifTiming {
  double steps_per_second = 60.0;
  int last_frame_hold_cs = 200;  // a viewer that loops shows where the run ended first
};

class GifRecording {
 public:
  GifRecording();
  ~GifRecording();
  GifRecording(const GifRecording&) = delete;
  GifRecording& operator=(const GifRecording&) = delete;

  // Starts the file; false, with the reason, when it cannot be written.
  bool open(const std::string& path, const GifTiming& timing, std::string& why);

  // The screen at `step`; false, with the reason, when writing failed (the
  // recording is then abandoned). Allocates nothing.
  bool add_frame(const Raster& raster, int step, std::string& why);

  // The screen where the run ended, added when it differs from the last
  // frame, and the file put in place under its name.
  bool finish(const Raster& raster, int step, std::string& why);

  // Drops the recording; the file under the name stays as it was.
  void abandon();

  bool is_open() const { return gif_ != nullptr; }
  const std::string& path() const { return file_.path(); }

 private:
  bool write_pending(int delay_cs, std::string& why);
  bool failed(std::string& why);
  int delay_until(int step) const;
  static int write_bytes(GifFileType* gif, const std::uint8_t* bytes, int count);

  OutputFile file_;
  GifFileType* gif_ = nullptr;
  GifTiming timing_;
  int write_error_ = 0;  // errno of the first write that failed
  // What the GIF shows so far, and the frame waiting for its delay.
  std::unique_ptr<Raster> shown_;
  std::unique_ptr<Raster> pending_;
  bool has_pending_ = false;
  bool wrote_first_ = false;
  int pending_step_ = 0;
};

}  // namespace torvan
