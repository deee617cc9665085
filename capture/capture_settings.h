#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace torvan {

// The longest interval between kept steps: no run has more steps.
inline constexpr int longest_step_interval = std::numeric_limits<std::int16_t>::max();

// The formats of a recording (capture/recording_format.h).
enum class RecordingKind { gif };

// What --record makes unless told otherwise.
inline constexpr RecordingKind default_record_format = RecordingKind::gif;

// Copies of the run for sharing and analysis: they look on, never change it.
struct CaptureSettings {
  std::string record;        // a recording of the run screen, in record_format
  RecordingKind record_format = default_record_format;
  int record_every = 1;      // keep the frame of every Nth step
  double record_fps = 60.0;  // steps a second the recording plays, as the window paces them
  std::string dump;          // CSV of the state where the run ends
  int dump_every = 0;        // and of every Nth step before; 0: the end only
  bool stats = false;        // the fate of the stars, on standard error at the end
  std::string shares;        // CSV of the four shares and the centres' distance, step by step
  int shares_every = 1;      // a row every Nth step, and the last
  bool runs_named = false;   // --again: each run tells its fates, "Run 2: " before them
};

}  // namespace torvan
