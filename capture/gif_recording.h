// The GIF recording: the recorder's first format (capture/recorder.h), and
// the limits of the format (capture/recording_format.h offers it).
#pragma once

#include <memory>

#include "capture/recorder.h"

namespace torvan {

// A GIF counts a frame's delay in hundredths of a second, 16 bits of them,
// and viewers take a delay under 2 of them for a long pause, so a faster
// recording plays at 50 frames a second instead.
inline constexpr RecordingLimits gif_limits = {
    .ticks_per_second = 100, .shortest_delay = 2, .longest_delay = 65535, .fastest_fps = 1000.0};

// An animated GIF in the screen's 16 colours, looping.
std::unique_ptr<FrameFormat> gif_format();

}  // namespace torvan
