// The command line as a script meets it: the real program, started with each
// line of a table, must end with the status and say the message of its row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/exit_status.h"
#include "sim/step_engine.h"
#include "tests/support/program_run.h"

namespace torvan {
namespace {

using testing::ProgramEnd;
using testing::ProgramStart;
using testing::run_program;
using testing::RunningProgram;
namespace fs = std::filesystem;

// Two rings of two stars, three steps.
const std::string short_run = "2\n2\n1\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n3\n";

// Owns one newly made directory under the system's temporary folder for as long as the object
// lives. Files, links and subfolders put there vanish with it, so a test has nothing to tidy up
// itself.
class Folder {
 public:
  Folder() {
    // mkdtemp overwrites the six X in place with a unique ending, so the template has to be a
    // writable string and not a literal. The pointer it returns is into that same buffer, and
    // path_ takes its own copy before pattern goes out of scope.
    std::string pattern = (fs::temp_directory_path() / "torvan-options-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  // remove_all deletes a symbolic link itself and does not follow it, so a row that sets up links
  // is cleared away like one with plain files.
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Without a newline, find gives npos and substr returns the whole text, so a message that lacks
// its line end is still compared in full. Empty text gives an empty line.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string and
// no error, so a caller that depends on the content has to check for that.
std::string content_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One row of the table, filled by position, so the order of the fields is the order in each row.
// The last two have defaults and most rows leave them out; a row that needs set_up but no files
// writes {} in between.
struct CommandLine {
  std::vector<std::string> arguments;
  int status;
  std::string message;  // the first line on standard error; empty: nothing at all
  std::vector<std::pair<std::string, std::string>> files = {};  // made before the run: name, content
  // Called with the row's folder after its files are written, so a hard link can be made to one of
  // them. The program is started only after it returns.
  std::function<void(const fs::path&)> set_up = {};             // and whatever else is there
};

TEST(CommandLine, EachLineEndsWithItsStatusAndMessage) {
  // The upper bound comes from the engine's own constant, so the expected messages follow when
  // that constant changes.
  const std::string threads = std::to_string(max_thread_count);
  // Limits in the rows can be worked out. With --record-every 10 and 0.01 steps a second, a frame
  // would last 10 / 0.01 = 1000 s, over 655.35 s; the slowest rate is 10 / 655.35 = 0.015259. One
  // step a frame at 0.0016 lasts 625 s and passes. The phase 0.999999999 is refused as 1, which is
  // its nearest single-precision value.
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
      // A finer step only where 1/N is exact; a phase below one spacing.
      {{"--substeps", "0"}, 2, "torvan: --substeps: 0 is not a count from 1 to 64"},
      {{"--substeps", "3"}, 2, "torvan: --substeps: 3 is not a power of two from 1 to 64"},
      {{"--substeps", "128"}, 2, "torvan: --substeps: 128 is not a count from 1 to 64"},
      {{"--substeps", "-1"}, 2, "torvan: --substeps: -1 is not a count from 1 to 64"},
      {{"--substeps", "x"}, 2, "torvan: --substeps: x is not a count from 1 to 64"},
      {{"--phase", "-0.25"}, 2, "torvan: --phase: -0.25 is not a number from 0 to 1"},
      {{"--phase", "1"}, 2, "torvan: --phase: the fraction must be below 1, not 1"},
      {{"--phase", "0.999999999"}, 2, "torvan: --phase: the fraction must be below 1, not 1"},
      {{"--phase", "nan"}, 2, "torvan: --phase: nan is not a number from 0 to 1"},
      {{"--sweep", "s.sweep", "--out", "o", "--substeps", "2"}, 2,
       "torvan: --sweep runs no screen: no --substeps, --phase or --shares"},
      {{"--shares-every", "5"}, 2, "torvan: --shares-every needs --shares"},
      {{"--shares", "s.csv", "--shares-every", "0"}, 2, "torvan: --shares-every: 0 is not a count from 1 to 32767"},
      {{"--shares", "x.csv", "--dump", "x.csv"}, 2, "torvan: --shares x.csv and --dump x.csv are the same file"},
      {{"--headless", "--substeps", "64", "--phase", "0.5"}, 0, ""},
      // File names: one that looks like an option is a forgotten name.
      {{"--snapshot", "--headless"}, 2, "torvan: --snapshot needs a file name"},
      {{"--dump", "-"}, 2, "torvan: --dump needs a file name"},
      {{"--record"}, 2, "torvan: --record needs a file name"},
      // A text value that starts with '-' is named, not called missing.
      {{"--views", "-30/0,xy"}, 2, "torvan: --views: a value may not begin with '-', as '-30/0,xy' does"},
      {{"--views", "xy,xy,xy"},
       2,
       "torvan: --views takes two panels, LEFT,RIGHT, each xy, xz, yz or AZIMUTH/ELEVATION in whole degrees "
       "(0 to 360, -90 to 90), not 'xy,xy,xy'"},
      {{"--views", "--headless"}, 2, "torvan: --views needs a value"},
      {{"--colour", "-ring"}, 2, "torvan: --colour: a value may not begin with '-', as '-ring' does"},
      {{"--colour", "-h"}, 2, "torvan: --colour needs a value"},
      {{"--zoom", "1e309"}, 2, "torvan: --zoom: 1e309 is not a number from 0.125 to 64"},
      {{"--headless", "--views", "360/90,0/-90", "--zoom", "64", "--colour", "fate"}, 0, ""},
      // Each option once.
      {{"--threads", "2", "--threads", "3"}, 2, "torvan: --threads given twice"},
      {{"--dump", "a.csv", "--dump", "b.csv"}, 2, "torvan: --dump given twice"},
      {{"--headless", "--headless"}, 2, "torvan: --headless given twice"},
      {{"-h", "--help"}, 2, "torvan: --help given twice"},
      // What needs another option, or stands alone.
      {{"--record-fps", "30"}, 2, "torvan: --record-every and --record-fps need --record"},
      {{"--dump-every", "3"}, 2, "torvan: --dump-every needs --dump"},
      {{"--keyboard", "--headless"}, 2, "torvan: --keyboard needs the window, not --headless"},
      {{"--headless", "--snapshot-on-wait", "w.png"}, 2, "torvan: --snapshot-on-wait needs the window, not --headless"},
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
      // An orbit and a sweep run no screen of their own, and a sweep needs its folder.
      {{"--orbit"}, 2, "torvan: --orbit needs a value"},
      {{"--sweep", "s.txt"}, 2, "torvan: --sweep needs --out DIR"},
      {{"--out", "dir"}, 2, "torvan: --out, --commands, --slurm, --collect and --cell need --sweep"},
      {{"--sweep", "s.txt", "--out", "d", "--commands", "--collect"},
       2,
       "torvan: --commands, --slurm, --collect and --cell exclude each other"},
      {{"--orbit", "pericentre=25", "--sweep", "s.txt", "--out", "d"}, 2, "torvan: --orbit and --sweep exclude each other"},
      {{"--orbit", "pericentre=25", "a.txt"}, 2, "torvan: --orbit takes no answer file"},
      // An example is an answer file, found by its name beside the program.
      {{"--example", "ring", "a.txt"}, 2,
       "torvan: --example is the run's answer file: no other answer file, --orbit or --sweep"},
      {{"--example", "ring", "--orbit", "pericentre=25"}, 2,
       "torvan: --example is the run's answer file: no other answer file, --orbit or --sweep"},
      {{"--example", "ring.txt"}, 2, "torvan: --example: no example 'ring.txt' beside the program; the examples are:"},
      {{"--sweep", "s.txt", "--out", "d", "--snapshot", "x.png"},
       2,
       "torvan: --sweep runs no screen: no --snapshot, --snapshot-on-wait, --record, --dump, --stats, --hold, "
       "--again or --keyboard"},
      {{"--orbit", "pericentre=25", "--cell", "0"}, 2, "torvan: --cell: 0 is not a count from 1 to 100000"},
      // After -- every argument is the answer file, even one that begins with '-'.
      {{"--headless", "--", "-answers.txt"}, 0, "", {{"-answers.txt", short_run}}},
      {{"--headless", "--", "--headless"},
       2,
       "torvan: cannot read the answer file --headless: No such file or directory"},
      {{"--headless", "--", "a.txt", "--", "b.txt"},
       2,
       "torvan: one answer file only, not also '--'",
       {{"a.txt", short_run}}},
      // Outputs that are one file, found by what they would replace.
      {{"--headless", "--record", "x.gif", "--dump", "x.gif"},
       2,
       "torvan: --record x.gif and --dump x.gif are the same file"},
      {{"--snapshot", "y.png", "--snapshot-on-wait", "./y.png"},
       2,
       "torvan: --snapshot y.png and --snapshot-on-wait ./y.png are the same file"},
      {{"--headless", "--snapshot", "y.png", "--record", "sub/../y.png"},
       2,
       "torvan: --snapshot y.png and --record sub/../y.png are the same file",
       {},
       [](const fs::path& f) { fs::create_directory(f / "sub"); }},
      {{"--headless", "--snapshot", "real.png", "--dump", "link.png"},
       2,
       "torvan: --snapshot real.png and --dump link.png are the same file",
       {{"real.png", "old"}},
       [](const fs::path& f) { fs::create_symlink("real.png", f / "link.png"); }},
      {{"--headless", "--snapshot", "new.png", "--record", "to-new.png"},
       2,
       "torvan: --snapshot new.png and --record to-new.png are the same file",
       {},
       [](const fs::path& f) { fs::create_symlink("new.png", f / "to-new.png"); }},
      {{"--headless", "--snapshot", "hard.png", "--dump", "other-name.png"},
       2,
       "torvan: --snapshot hard.png and --dump other-name.png are the same file",
       {{"hard.png", "old"}},
       [](const fs::path& f) { fs::create_hard_link(f / "hard.png", f / "other-name.png"); }},
      {{"--headless", "--dump", "a.txt", "a.txt"},
       2,
       "torvan: --dump a.txt would replace the answer file a.txt",
       {{"a.txt", short_run}}},
      {{"--headless", "--dump", ".input"}, 2, "torvan: --dump .input would replace the file standard input reads"},
      {{"--headless", "--snapshot", "a.png", "--record", "a.gif", "--dump", "a.csv"}, 0, ""},
  };
  for (const CommandLine& line : lines) {
    // The arguments are quoted in the trace so that an empty one, or one with a leading blank such
    // as ' 2', can be told apart in a failure report.
    std::string shown;
    for (const std::string& a : line.arguments) shown += "'" + a + "' ";
    SCOPED_TRACE(shown);
    // A new folder for each row keeps the outputs of one run out of the next. Otherwise a
    // left-over file could change which names count as the same file, or supply an answer file
    // that should be missing.
    Folder folder;
    // The stream is a temporary, closed at the end of the statement, so the content is on disk
    // before set_up or the program looks for it.
    for (const auto& [name, content] : line.files) std::ofstream(folder.path() / name) << content;
    // Calling an empty std::function throws bad_function_call, so rows without a set_up must skip
    // it.
    if (line.set_up) line.set_up(folder.path());
    ProgramStart start;
    start.arguments = line.arguments;
    // Each row gets a complete set of answers on standard input, so the accepted lines that name
    // no answer file can run to their end.
    start.input = short_run;
    // The rows use relative names such as r.gif or ./y.png, which are meant to resolve inside this
    // folder.
    start.folder = folder.path().string();
    const ProgramEnd end = run_program(start);
    EXPECT_EQ(end.status, line.status);
    // Just the first line is compared, since a message may go on: the one for an unknown example
    // ends in a colon with the list after it. The full text is printed when the comparison fails.
    EXPECT_EQ(first_line(end.errors), line.message) << end.errors;
    // The check on standard output is limited to refusals, because accepted lines such as --help
    // print there.
    if (line.status == exit_status::command_line_refused) {
      EXPECT_EQ(end.output, "") << "a refused command line runs nothing";
    }
  }
}

// The manual's EXIT STATUS section as a reader sees it: each tagged status
// with its text, the man macros and escapes taken out.
std::map<int, std::string> manual_statuses() {
  // The manual is read from the source tree, two levels above the test data, as the unprocessed
  // .in page with its macros still in it.
  const std::string page = content_of(fs::path(TORVAN_TEST_DATA_DIR) / ".." / ".." / "docs" / "torvan.1.in");
  const std::size_t start = page.find(".SH EXIT STATUS");
  // The leading newline makes the search match a heading at the start of a line. If this is the
  // last section, end is npos and substr takes the rest of the page. A page without the heading
  // makes substr throw out_of_range.
  const std::size_t end = page.find("\n.SH", start + 1);
  std::istringstream section(page.substr(start, end - start));
  std::map<int, std::string> statuses;
  std::string line;
  // The status that text lines currently belong to; -1 means none, as before the first tag and
  // after a .PP.
  int tagged = -1;
  bool tag_next = false;
  while (std::getline(section, line)) {
    // In man source, .TP makes the following line the tag, so the number is read on the next pass
    // of the loop.
    if (line == ".TP") {
      tag_next = true;
      continue;
    }
    if (line == ".PP") {
      tagged = -1;
      continue;
    }
    if (tag_next) {
      // Takes what follows the first space, so a tag line '.B 2' gives 2. A bare '2' works too:
      // find returns npos, and npos + 1 wraps to 0. A tag that does not begin with a number makes
      // stoi throw.
      tagged = std::stoi(line.substr(line.find(' ') + 1));
      // Indexing alone creates the entry, so a status with no text below it still counts as
      // listed.
      statuses[tagged];
      tag_next = false;
      continue;
    }
    // Drops the section heading, any introduction before the first tag, and paragraphs after a .PP
    // that describe no single status.
    if (tagged < 0) continue;
    if (line.starts_with(".B ")) line = line.substr(3);
    // Bold and roman in turn, with nothing between them.
    if (line.starts_with(".BR ")) std::erase(line = line.substr(4), ' ');
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // Each escape is replaced by one character and i moves on by its length less one, as the
      // loop adds the last step. So '\-\-sweep' becomes '--sweep'. Near the end of the line
      // compare sees a shorter piece, which simply does not match.
      if (line.compare(i, 2, "\\-") == 0) {
        plain += '-';
        ++i;
      } else if (line.compare(i, 4, "\\(lq") == 0 || line.compare(i, 4, "\\(rq") == 0) {
        plain += '"';
        i += 3;
      } else {
        plain += line[i];
      }
    }
    // Source lines are joined by one space, so a phrase the manual breaks across two lines can
    // still be found as one string. The first line gets no space in front.
    statuses[tagged] += (statuses[tagged].empty() ? "" : " ") + plain;
  }
  return statuses;
}

// --help's exit statuses: the number of each line that starts with one.
std::set<int> help_statuses() {
  ProgramStart start;
  start.arguments = {"--help"};
  const ProgramEnd help = run_program(start);
  // Starts at the heading, so numbered lines earlier in the help are not taken for statuses. If
  // the heading is gone, substr throws out_of_range.
  std::istringstream text(help.output.substr(help.output.find("Exit status:")));
  std::set<int> statuses;
  std::string line;
  while (std::getline(text, line)) {
    // An entry is two blanks and then a digit; a line indented further has a blank at index 2 and
    // is passed over. The size test comes first so that line[2] exists, and the cast is needed
    // because isdigit is undefined for negative char values.
    if (line.size() > 3 && line.starts_with("  ") && std::isdigit(static_cast<unsigned char>(line[2]))) {
      // One digit is read, so this relies on the listed statuses being 0 to 9.
      statuses.insert(line[2] - '0');
    }
  }
  return statuses;
}

fs::path example(const char* name) { return fs::path(TORVAN_TEST_DATA_DIR) / ".." / ".." / "examples" / name; }

// One way for the program to end, filled by position. A case that has files but sends no signal
// must therefore write the 0 for signal_number.
struct StatusCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  int status;
  // Matched as a plain substring of the text from manual_statuses, after macros and escapes are
  // gone, so it is written with ordinary dashes and single spaces.
  std::string manual_says;  // in the manual's text of that status
  int signal_number = 0;    // sent while it waits at a question, its input kept open
  std::vector<std::pair<std::string, std::string>> files = {};  // written into its folder first
};

// The statuses a script sees, on the samples and on each way a headless run
// can end; the manual must give each of them the meaning the run shows, and
// list no other.
TEST(ExitStatus, TheManualsTableIsWhatTheProgramDoes) {
  // Small enough to run within a test: two inclinations, each with few stars and three steps. The
  // case of a bad description uses the same vary line without the orbit line.
  const std::string tiny_sweep = "orbit = pericentre=25,rings=2,stars=4,steps=3\nvary inclination = 0, 180\n";
  const std::string ring = content_of(example("ring.txt"));
  // content_of gives an empty string for a missing file. Stopping here reports that directly,
  // where the Ring case would otherwise fail with a puzzling status.
  ASSERT_FALSE(ring.empty());
  using namespace exit_status;
  // The table has to show each status at least once, since the set it yields is compared with the
  // manual's below. Some rows fix which outcome wins: a short input together with an unwritten
  // output reports input_ended. 1E38 itself still fits a single, whose largest value is about
  // 3.4E38, but arithmetic with it can go beyond.
  const StatusCase cases[] = {
      {"the Ring sample", {"--headless"}, ring, ended, "after the last step"},
      {"the Bridge sample", {"--headless"}, content_of(example("bridge.txt")), ended, "after the last step"},
      {"the Whirlpool sample with every output",
       {"--headless", "--snapshot", "w.png", "--record", "w.gif", "--dump", "w.csv"},
       content_of(example("whirlpool.txt")),
       ended,
       "after the last step"},
      {"an output in a missing folder",
       {"--headless", "--snapshot", "no/such/folder.png"},
       short_run,
       output_not_written,
       "was not written"},
      {"a read-only output",
       {"--headless", "--dump", "/proc/version"},
       short_run,
       output_not_written,
       "was not written"},
      {"a refused value",
       {"--headless", "--threads", "0"},
       short_run,
       command_line_refused,
       "a value out of its range"},
      {"two outputs on one file",
       {"--headless", "--record", "x.gif", "--dump", "x.gif"},
       short_run,
       command_line_refused,
       "two outputs that are one file"},
      {"Overflow: an intruder too heavy for a single",
       {"--headless"},
       "20\n60\n1E38\n7.5, 0, 35\n0, 0, -1\n10\n",
       run_failed,
       "a failure ended the run"},
      {"Division by zero: one ring",
       {"--headless", "--snapshot", "s.png"},
       "1\n60\n",
       run_failed,
       "a failure ended the run"},
      {"a short input", {"--headless"}, "20\n60\n", input_ended, "the input ended before the six answers"},
      {"a short input and an output not written",
       {"--headless", "--record", "no/such.gif"},
       "20\n60\n",
       input_ended,
       "the input ended before the six answers"},
      {"told to stop at a question", {"--headless"}, "20\n", broken_off, "broken off at a question", SIGTERM},
      {"a failure without --headless", {}, "1\n60\n", ended, "without --headless, through any end of the run"},
      {"a sweep whose table is complete",
       {"--sweep", "s.sweep", "--out", "out"},
       "",
       ended,
       "--sweep, its table is complete",
       0,
       {{"s.sweep", tiny_sweep}}},
      {"a sweep collected before its cells ran",
       {"--sweep", "s.sweep", "--out", "out", "--collect"},
       "",
       output_not_written,
       "--collect found cells without their rows",
       0,
       {{"s.sweep", tiny_sweep}}},
      {"a bad sweep description",
       {"--sweep", "s.sweep", "--out", "out"},
       "",
       command_line_refused,
       "a bad sweep description",
       0,
       {{"s.sweep", "vary inclination = 0, 180\n"}}},
      {"an orbit the questions would refuse",
       {"--orbit", "pericentre=1e-40"},
       "",
       command_line_refused,
       "bad orbit elements"},
      {"an orbit's answers", {"--orbit", "pericentre=25"}, "", ended, "--orbit, its answers were printed"},
  };
  const std::map<int, std::string> manual = manual_statuses();
  // Collects the statuses the cases expect; the comparison of each run's real status with its case
  // ties them to what the program did.
  std::set<int> seen;
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramStart start;
    start.arguments = c.arguments;
    start.input = c.input;
    // Set for each case, so that the one run without --headless does not depend on whether the
    // tests are started from a desktop.
    start.without_display = true;
    Folder folder;
    // Cases with files of their own run inside the folder; the others leave start.folder at its
    // default.
    if (!c.files.empty()) {
      for (const auto& [name, content] : c.files) std::ofstream(folder.path() / name) << content;
      start.folder = folder.path().string();
    }
    ProgramEnd end;
    if (c.signal_number != 0) {
      // With the input closed after '20', the program would meet the end of its input and finish
      // as input_ended before the signal could matter.
      start.keep_input_open = true;
      RunningProgram program(start);
      // Gives the program time to start, take the one answer it has and wait at the next question,
      // which is the state the signal has to find it in.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      kill(program.pid(), c.signal_number);
      // Must come after the signal: with its input held open, the program has nothing else to end
      // its wait.
      end = program.finish();
    } else {
      end = run_program(start);
    }
    EXPECT_EQ(end.status, c.status) << end.output << end.errors;
    seen.insert(c.status);
    // ASSERT and not EXPECT, because the next line's at() would throw for a status the manual
    // lacks.
    ASSERT_TRUE(manual.contains(c.status)) << "the manual has no status " << c.status;
    EXPECT_NE(manual.at(c.status).find(c.manual_says), std::string::npos) << manual.at(c.status);
  }
  std::set<int> listed;
  for (const auto& [status, text] : manual) listed.insert(status);
  // Equality works both ways: a status in the manual without a case fails here just as a missing
  // entry does.
  EXPECT_EQ(listed, seen) << "the manual lists a status no run shows, or misses one";
  // Together with the comparisons around it, this means a new status needs four things at once:
  // its place in exit_status::all, an entry in the manual, a line in --help and a case in the
  // table above.
  EXPECT_EQ(listed, std::set<int>(exit_status::all.begin(), exit_status::all.end()))
      << "the manual's table is not the statuses base/exit_status.h names";
  EXPECT_EQ(help_statuses(), seen) << "--help lists other statuses than the manual";
}

}  // namespace
}  // namespace torvan
