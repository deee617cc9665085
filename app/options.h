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
  bool hold = false;        // keep the last frame in the window until a key
  std::string answer_file;  // the six answers, one a line, instead of standard input
  std::string orbit;        // print the answers of this orbit list and exit
  std::string sweep;        // the sweep description to run
  std::string out;          // the sweep's folder
  bool commands = false;    // print one command per missing cell instead of running them
  bool slurm = false;       // write a Slurm job array script instead of running them
  bool collect = false;     // merge the cells' row files and draw the pictures
  int cell = 0;             // with --sweep: run this cell alone into its row file (1 upward; 0 none)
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
