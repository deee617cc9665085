// What --record, --dump, --shares and --stats ask for, looking on at the run: the
// files are opened when the program starts, so that one that cannot be
// written is named at once, and put in place when it ends. A file that fails
// is reported once on the message stream and dropped; the run never notices.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capture/capture_settings.h"
#include "capture/recorder.h"
#include "capture/share_table.h"
#include "capture/state_dump.h"
#include "run/run_observer.h"

namespace torvan {

class RunSharing : public RunObserver {
 public:
  RunSharing(const CaptureSettings& options, std::ostream& messages);

  void run_started(const SimulationState& state) override;
  void frame_shown(const Raster& raster, const SimulationState& state) override;
  int next_step_seen_whole(int step) const override;
  void run_ended(const Raster& raster, const SimulationState& state) override;
  void later_run_ended(int run, const SimulationState& state) override;

  // The files put in place when the run ended.
  const std::vector<std::string>& files_written() const { return written_; }
  // Every file asked for was put in place.
  bool all_written() const;

 private:
  void report_failure(const char* what, const std::string& path, const std::string& why);
  void write_dump_block(const SimulationState& state);

  CaptureSettings options_;
  std::ostream& messages_;
  Recorder recording_;  // in the format options_ choose
  StateDump dump_;
  ShareTable shares_;
  int last_shown_step_ = -1;
  bool started_ = false;
  std::optional<std::int16_t> last_dumped_step_;
  std::string why_;  // kept, so that a step that fails needs no new string
  std::vector<std::string> written_;
};

}  // namespace torvan
