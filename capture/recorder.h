// A moving picture of the run screen, written frame by frame as the run goes.
// What every such picture needs is here, once: which steps are kept, when
// each frame is due and so how long it shows (known only once the next frame
// or the end arrives, so one frame is always held back), the rectangle that
// changed since the frame before, and the file, written through the output
// file module and put in place only when complete. A format only encodes: it
// implements FrameFormat in a file of its own (capture/gif_recording.cpp).
#pragma once

#include <memory>
#include <string>

#include "capture/output_file.h"
#include "screen/screen_device.h"

namespace torvan {

// A rectangle of the screen, in pixels.
struct FrameArea {
  int left = 0, top = 0, width = screen_width, height = screen_height;
  bool operator==(const FrameArea&) const = default;
};

struct RecordingTiming {
  int every = 1;                   // keep the frame of every Nth step
  double steps_per_second = 60.0;  // the frame of step s is due at s / steps_per_second
  double last_frame_hold_s = 2.0;  // a viewer that loops shows where the run ended first
};

// What a file format allows of a recording's timing, known before one begins:
// the command line checks --record-fps against the chosen format's.
struct RecordingLimits {
  int ticks_per_second;  // a frame's delay is counted in these
  int shortest_delay;    // in ticks: players show a shorter one longer
  int longest_delay;     // in ticks: the most a frame can be held
  double fastest_fps;    // faster, frames only pile up at the shortest delay players honour

  // The slowest steps a second that hold no kept step (of every
  // `record_every`) longer than a frame can be.
  constexpr double slowest_fps(int record_every) const {
    return double(ticks_per_second) * record_every / longest_delay;
  }
};

// What a file format does with the frames the recorder hands it.
class FrameFormat {
 public:
  virtual ~FrameFormat() = default;
  // The format counts a frame's delay in ticks of this many a second.
  virtual int ticks_per_second() const = 0;
  // The shortest delay, in ticks, that players show as it is, and the
  // longest the format can hold.
  virtual int shortest_delay() const = 0;
  virtual int longest_delay() const = 0;
  // Starts the encoding on `file`, open and empty; false, with the reason.
  virtual bool begin(OutputFile& file, std::string& why) = 0;
  // Draws `area` of `screen` over what the picture shows, for `delay` ticks;
  // the first frame's area is the whole screen. Allocates nothing.
  virtual bool put_frame(const Raster& screen, const FrameArea& area, int delay, std::string& why) = 0;
  // Completes the encoding, ready for the file to be put in place.
  virtual bool end(std::string& why) = 0;
  // Forgets an encoding begun and not ended; the file is discarded after.
  virtual void drop() = 0;
};

class Recorder {
 public:
  explicit Recorder(std::unique_ptr<FrameFormat> format);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Starts the file; false, with the reason, when it cannot be written.
  bool open(const std::string& path, const RecordingTiming& timing, std::string& why);

  // The screen at `step`, kept when the step is one the timing keeps; false,
  // with the reason, when writing failed (the recording is then abandoned).
  // Allocates nothing.
  bool add_frame(const Raster& raster, int step, std::string& why);

  // The screen where the run ended, added when it differs from the last
  // frame, and the file put in place under its name.
  bool finish(const Raster& raster, int step, std::string& why);

  // Drops the recording; the file under the name stays as it was.
  void abandon();

  bool is_open() const { return open_; }
  const std::string& path() const { return file_.path(); }

 private:
  bool hold_back(const Raster& raster, int step, std::string& why);
  bool write_pending(int delay, std::string& why);
  bool failed();
  int delay_until(int step) const;

  std::unique_ptr<FrameFormat> format_;
  OutputFile file_;
  RecordingTiming timing_;
  bool open_ = false;
  // What the picture shows so far, and the frame waiting for its delay.
  std::unique_ptr<Raster> shown_;
  std::unique_ptr<Raster> pending_;
  bool has_pending_ = false;
  bool wrote_first_ = false;
  int pending_step_ = 0;
};

}  // namespace torvan
