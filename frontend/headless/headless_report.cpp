#include "frontend/headless/headless_report.h"

#include <utility>

namespace torvan {
namespace {

// A run shorter than this needs no progress line; after it, a few updates a
// second are enough to read and cost nothing next to the steps.
constexpr std::chrono::seconds quiet_start{1};
constexpr std::chrono::milliseconds line_interval{200};

double seconds_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

ReportingDevice::ReportingDevice(std::function<RunFigures()> figures, std::FILE* out)
    : figures_(std::move(figures)), out_(out) {}

// Called once a step: the clock is read every time, a line written rarely,
// and neither allocates.
void ReportingDevice::frame_complete(const Raster&) {
  ++frames_;
  const auto now = std::chrono::steady_clock::now();
  if (now - started_ < quiet_start || now < next_line_) return;
  next_line_ = now + line_interval;
  const RunFigures f = figures_();
  const double elapsed = seconds_between(started_, now);
  // The progress line is rewritten in place: back to column 1, then erase to the end.
  std::fprintf(out_, "\r\x1b[Kstep %d of %d, %d stars, %.0f steps/s", frames_ - 1, f.step_count, f.star_count,
               elapsed > 0.0 ? (frames_ - 1) / elapsed : 0.0);
  std::fflush(out_);
  progress_shown_ = true;
}

void ReportingDevice::clear_progress() {
  if (!progress_shown_) return;
  std::fputs("\r\x1b[K", out_);
  progress_shown_ = false;
}

void ReportingDevice::finish(const std::vector<std::string>& files_written) {
  clear_progress();
  const RunFigures f = figures_();
  std::string files;
  for (const std::string& file : files_written) files += (files.empty() ? "; wrote " : ", ") + file;
  if (files.empty()) files = "; no files written";
  const int steps = frames_ > 0 ? frames_ - 1 : 0;
  std::fprintf(out_, "torvan: %d step%s, %d stars, %.2f s%s\n", steps, steps == 1 ? "" : "s", f.star_count,
               seconds_between(started_, std::chrono::steady_clock::now()), files.c_str());
  std::fflush(out_);
}

}  // namespace torvan
