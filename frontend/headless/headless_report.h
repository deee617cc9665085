// What a headless run tells a person watching its terminal: while a long run
// goes on, one progress line on standard error, rewritten in place and
// cleared at the end; and at the end one summary line. Nothing goes to
// standard output, so what scripts read there stays as it was.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "screen/screen_device.h"

namespace torvan {

struct RunFigures {
  int step_count = 0;  // the steps asked for (0 until they are asked)
  int star_count = 0;
};

// The headless screen's presenter: it shows nothing and watches the frames
// go by; `figures` is read only when a line is written.
class ReportingDevice : public Presenter {
 public:
  ReportingDevice(std::function<RunFigures()> figures, std::FILE* out);

  void frame_complete(const Raster& raster) override;
  void mode_changed(ScreenMode, const Raster&) override {}
  void run_finished(const Raster&) override {}

  // Clears the progress line and writes the summary, naming the files written.
  void finish(const std::vector<std::string>& files_written);

 private:
  void clear_progress();

  std::function<RunFigures()> figures_;
  std::FILE* out_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point next_line_{};
  int frames_ = 0;
  bool progress_shown_ = false;
};

}  // namespace torvan
