// The command line. Every option is one row of a table (options.cpp): its
// name, what its operand is, its line of --help, and where the value goes.
// The rules are the same for all of them, so that a script meets one set:
// each option at most once, a number in its range or a message naming the
// option and the text, `--` ends the options, --help and --version alone.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_settings.h"
#include "display/frame_view.h"

namespace torvan {

// How the screen is presented and captured; nothing here but substeps and
// phase changes the run.
struct Options {
  bool headless = false;
  bool fast = false;
  int scale = 0;                 // 0: the largest that fits, at most 2
  std::string snapshot;          // PNG of the last graphics screen, written at the end
  std::string snapshot_on_wait;  // PNG of the screen each time a key is awaited (for tests)
  // Answers typed in the window whatever standard input is, and the closing
  // prompt shown: a start from a desktop menu has no terminal to type on.
  bool keyboard = false;
  CaptureSettings capture;
  int threads = 0;          // threads of the time step; 0: the machine's cores, at most 8
  int substeps = 1;         // each step taken as this many of 1/substeps (run/run_driver.h)
  float phase = 0.0f;       // every ring turned by this fraction of its star spacing at the set-up
  bool hold = false;        // keep the last frame in the window until a key; the arrows step through the run
  bool again = false;       // held after the run, Enter runs again with the answers offered for editing
  FrameView view;           // the panels, the zoom and the stars' colours
  std::string view_error;   // why a --views or --colour value was refused
  std::string answer_file;  // the six answers, one a line, instead of standard input
  std::string orbit;        // print the answers of this orbit list and exit
  std::string example;      // the answer file of this example, or "list": list them and exit
  std::string sweep;        // the sweep description to run
  std::string out;          // the sweep's folder
  bool commands = false;    // print one command per missing cell instead of running them
  bool slurm = false;       // write a Slurm job array script instead of running them
  bool collect = false;     // merge the cells' row files and draw the pictures
  int cell = 0;             // with --sweep: run this cell alone into its row file (1 upward; 0 none)
  bool help = false;
  bool version = false;
};

// The largest --scale: more than any display has room for.
inline constexpr int largest_scale = 8;

// A file the program was asked to write, and the option that asked for it.
struct NamedOutput {
  std::string option;  // "--dump"
  std::string path;
};

struct ParsedOptions {
  Options options;
  std::vector<NamedOutput> outputs;  // every output option given, in command-line order
  std::string error;                 // empty when the command line was understood
};

// What an option's operand is.
enum class OperandKind {
  none,    // a flag
  text,    // any text that does not start with '-'
  output,  // the name of a file the program writes: no two outputs may be one file
  count,   // a whole number from `low` to `high`
  real,    // a number from `low` to `high`
};

// An operand, read and checked as its kind says.
struct OptionValue {
  std::string text;   // as given
  int count = 0;      // for a count
  double real = 0.0;  // for a real
};

// One row of the table of options.
struct OptionRule {
  std::string_view name;  // "--record-every"
  OperandKind kind;
  std::string_view operand;  // its name in --help: "FILE", "N"; empty for a flag
  double low = 0.0;          // the range of a count or a real, both ends included
  double high = 0.0;
  // Its text in --help; "{range}" stands for "low to high", '\n' starts a
  // continuation line.
  std::string_view help;
  void (*apply)(Options& options, const OptionValue& value) = nullptr;
};

// The table, in the order of --help.
const std::vector<OptionRule>& option_rules();

ParsedOptions parse_options(const std::vector<std::string>& arguments);

// --help: the usage, the table's lines, the keys and the exit statuses.
std::string usage_text();

}  // namespace torvan
