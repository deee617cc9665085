// The page's build has no giflib: it records the run through the browser
// instead, and a GIF recording is never asked of it.
#include "capture/gif_recording.h"

namespace torvan {

GifRecording::GifRecording() = default;
GifRecording::~GifRecording() = default;

bool GifRecording::open(const std::string&, const GifTiming&, std::string& why) {
  why = "this build writes no GIF";
  return false;
}

bool GifRecording::add_frame(const Raster&, int, std::string&) { return true; }
bool GifRecording::finish(const Raster&, int, std::string&) { return true; }
void GifRecording::abandon() {}

}  // namespace torvan
