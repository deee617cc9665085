// The command line as a script meets it: the real program, started with each
// line of a table, must end with the status and say the message of its row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/step_engine.h"
#include "tests/support/program_run.h"

namespace torvan {
namespace {

using testing::ProgramEnd;
using testing::ProgramStart;
using testing::run_program;
namespace fs = std::filesystem;

// Two rings of two stars, three steps.
const std::string short_run = "2\n2\n1\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n3\n";

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "torvan-options-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

struct CommandLine {
  std::vector<std::string> arguments;
  int status;
  std::string message;  // the first line on standard error; empty: nothing at all
  std::vector<std::pair<std::string, std::string>> files = {};  // made before the run: name, content
};

TEST(CommandLine, EachLineEndsWithItsStatusAndMessage) {
  const std::string threads = std::to_string(max_thread_count);
  const CommandLine lines[] = {
      // Numbers: the option and the text are named, with the range.
      {{"--scale", "0"}, 2, "torvan: --scale: 0 is not a count from 1 to 8"},
      {{"--scale", "2x"}, 2, "torvan: --scale: 2x is not a count from 1 to 8"},
      {{"--scale", " 2"}, 2, "torvan: --scale:  2 is not a count from 1 to 8"},
      {{"--record", "r.gif", "--record-every", "-5"}, 2, "torvan: --record-every: -5 is not a count from 1 to 32767"},
      {{"--dump", "d.csv", "--dump-every", "32768"}, 2, "torvan: --dump-every: 32768 is not a count from 1 to 32767"},
      {{"--dump", "d.csv", "--dump-every", "99999999999"},
       2,
       "torvan: --dump-every: 99999999999 is not a count from 1 to 32767"},
      {{"--threads", "0"}, 2, "torvan: --threads: 0 is not a count from 1 to " + threads},
      {{"--threads", "1.5"}, 2, "torvan: --threads: 1.5 is not a count from 1 to " + threads},
      {{"--threads"}, 2, "torvan: --threads needs a count from 1 to " + threads},
      {{"--threads", "--headless"}, 2, "torvan: --threads needs a count from 1 to " + threads},
      // A GIF frame holds at most 655.35 s: one step a frame needs 100 / 65535 steps a second.
      {{"--record", "r.gif", "--record-fps", "0.0001"},
       2,
       "torvan: --record-fps: 0.0001 is not a number from 0.0015259 to 1000"},
      {{"--record", "r.gif", "--record-fps", "nan"},
       2,
       "torvan: --record-fps: nan is not a number from 0.0015259 to 1000"},
      {{"--record", "r.gif", "--record-fps", "1001"},
       2,
       "torvan: --record-fps: 1001 is not a number from 0.0015259 to 1000"},
      {{"--record", "r.gif", "--record-every", "10", "--record-fps", "0.01"},
       2,
       "torvan: --record-fps: 0.01 steps a second with --record-every 10 holds a frame longer than a GIF can "
       "(655.35 s); the slowest is 0.015259"},
      {{"--headless", "--record", "r.gif", "--record-fps", "0.0016"}, 0, ""},
      // File names: one that looks like an option is a forgotten name.
      {{"--snapshot", "--headless"}, 2, "torvan: --snapshot needs a file name"},
      {{"--dump", "-"}, 2, "torvan: --dump needs a file name"},
      {{"--record"}, 2, "torvan: --record needs a file name"},
      // Each option once.
      {{"--threads", "2", "--threads", "3"}, 2, "torvan: --threads given twice"},
      {{"--dump", "a.csv", "--dump", "b.csv"}, 2, "torvan: --dump given twice"},
      {{"--headless", "--headless"}, 2, "torvan: --headless given twice"},
      {{"-h", "--help"}, 2, "torvan: --help given twice"},
      // What needs another option, or stands alone.
      {{"--record-fps", "30"}, 2, "torvan: --record-every and --record-fps need --record"},
      {{"--dump-every", "3"}, 2, "torvan: --dump-every needs --dump"},
      {{"--keyboard", "--headless"}, 2, "torvan: --keyboard needs the window, not --headless"},
      {{"--version", "extra"}, 2, "torvan: --version takes no other arguments"},
      {{"--help", "--headless"}, 2, "torvan: --help takes no other arguments"},
      {{"--version"}, 0, ""},
      {{"-h"}, 0, ""},
      // Names that are no option, and the answer file.
      {{"--frobnicate"}, 2, "torvan: unknown option '--frobnicate'"},
      {{"--scale=2"}, 2, "torvan: unknown option '--scale=2'"},
      {{"-"}, 2, "torvan: unknown option '-'"},
      {{""}, 2, "torvan: an empty argument is no answer file"},
      {{"a.txt", "b.txt"}, 2, "torvan: one answer file only, not also 'b.txt'"},
      {{"--headless", "missing.txt"}, 2, "torvan: cannot read the answer file missing.txt: No such file or directory"},
      // After -- every argument is the answer file, even one that begins with '-'.
      {{"--headless", "--", "-answers.txt"}, 0, "", {{"-answers.txt", short_run}}},
      {{"--headless", "--", "--headless"},
       2,
       "torvan: cannot read the answer file --headless: No such file or directory"},
      {{"--headless", "--", "a.txt", "--", "b.txt"},
       2,
       "torvan: one answer file only, not also '--'",
       {{"a.txt", short_run}}},
  };
  for (const CommandLine& line : lines) {
    std::string shown;
    for (const std::string& a : line.arguments) shown += "'" + a + "' ";
    SCOPED_TRACE(shown);
    Folder folder;
    for (const auto& [name, content] : line.files) std::ofstream(folder.path() / name) << content;
    ProgramStart start;
    start.arguments = line.arguments;
    start.input = short_run;
    start.folder = folder.path().string();
    const ProgramEnd end = run_program(start);
    EXPECT_EQ(end.status, line.status);
    EXPECT_EQ(first_line(end.errors), line.message) << end.errors;
    if (line.status == 2) {
      EXPECT_EQ(end.output, "") << "a refused command line runs nothing";
    }
  }
}

}  // namespace
}  // namespace torvan
