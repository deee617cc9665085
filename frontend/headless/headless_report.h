// What a headless run tells a person watching its terminal: while a long run
// goes on, one progress line on standard error, rewritten in place and
// cleared at the end; and at the end one summary line. Nothing goes to
// standard output, so what scripts read there stays as it was.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screen/screen_device.h"

namespace torvan {

struct RunFigures {
  int step_count = 0;  // the steps asked for (0 until they are asked)
  int star_count = 0;
};

// A device that passes everything on to another and watches the frames go
// by; `figures` is read only when a line is written.
class ReportingDevice : public ScreenDevice {
 public:
  ReportingDevice(std::unique_ptr<ScreenDevice> device, std::function<RunFigures()> figures, std::FILE* out);

  void frame_complete(const Raster& raster) override;
  KeyInput poll_key(const Raster& raster) override { return device_->poll_key(raster); }
  KeyInput wait_key(const Raster& raster) override { return device_->wait_key(raster); }
  void discard_keys() override { device_->discard_keys(); }
  void beep() override { device_->beep(); }
  void mode_changed(ScreenMode mode, const Raster& raster) override { device_->mode_changed(mode, raster); }
  bool interactive() const override { return device_->interactive(); }
  void pause_before_prompt() override { device_->pause_before_prompt(); }
  bool answers_are_lines() const override { return device_->answers_are_lines(); }
  AnswerLine read_answer_line(std::string& line) override { return device_->read_answer_line(line); }
  void echo_report(std::string_view line) override { device_->echo_report(line); }
  bool answer_character_shown(const Raster& raster) override { return device_->answer_character_shown(raster); }
  void run_finished(const Raster& raster) override { device_->run_finished(raster); }

  // Clears the progress line and writes the summary, naming the files written.
  void finish(const std::vector<std::string>& files_written);

 private:
  void clear_progress();

  std::unique_ptr<ScreenDevice> device_;
  std::function<RunFigures()> figures_;
  std::FILE* out_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point next_line_{};
  int frames_ = 0;
  bool progress_shown_ = false;
};

}  // namespace torvan
