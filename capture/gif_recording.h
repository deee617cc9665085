// The GIF recording: the recorder's first format (capture/recorder.h), and
// the limits of the format that the options are checked against.
#pragma once

#include <memory>

#include "capture/recorder.h"

namespace torvan {

// A GIF frame's delay is a 16-bit count of hundredths of a second.
inline constexpr int longest_frame_delay_cs = 65535;
// Faster than this, frames only pile up at the shortest delay viewers honour.
inline constexpr double fastest_record_fps = 1000.0;

// An animated GIF in the screen's 16 colours, looping.
std::unique_ptr<FrameFormat> gif_format();

}  // namespace torvan
