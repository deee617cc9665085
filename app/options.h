#pragma once

#include <string>
#include <vector>

#include "capture/capture_settings.h"

namespace torvan {

// How the screen is presented and captured; nothing here changes the run.
struct Options {
  bool headless = false;
  bool fast = false;
  int scale = 0;  // 0: the largest that fits, at most 2
  std::string snapshot;          // PNG of the last graphics screen, written at the end
  std::string snapshot_on_wait;  // PNG of the screen each time a key is awaited (for tests)
  // Answers typed in the window whatever standard input is, and the closing
  // prompt shown: a start from a desktop menu has no terminal to type on.
  bool keyboard = false;
  CaptureSettings capture;
  int threads = 0;  // threads of the time step; 0: the machine's cores, at most 8
  bool hold = false;        // keep the last frame in the window until a key; the arrows step through the run
  bool again = false;       // held after the run, Enter runs again with the answers offered for editing
  std::string answer_file;  // the six answers, one a line, instead of standard input
  bool help = false;
  bool version = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was understood
};

ParsedOptions parse_options(const std::vector<std::string>& arguments);

extern const char* const usage_text;

}  // namespace torvan
