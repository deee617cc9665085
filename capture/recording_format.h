// The formats a recording can be written in, chosen by a setting
// (CaptureSettings::record_format): for each, the limits of its timing and
// the maker of its encoder. A new format is its own file implementing
// FrameFormat (capture/recorder.h) and one row here.
#pragma once

#include <memory>

#include "capture/capture_settings.h"
#include "capture/gif_recording.h"
#include "capture/recorder.h"

namespace torvan {

struct RecordingFormat {
  RecordingKind kind;
  const char* named_as;  // in messages: "longer than a GIF can"
  RecordingLimits limits;
  std::unique_ptr<FrameFormat> (*make)();
};

inline constexpr RecordingFormat recording_formats[] = {
    {RecordingKind::gif, "a GIF", gif_limits, gif_format},
};

constexpr const RecordingFormat& recording_format(RecordingKind kind) {
  for (const RecordingFormat& format : recording_formats) {
    if (format.kind == kind) return format;
  }
  return recording_formats[0];
}

}  // namespace torvan
