#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/exit_status.h"
#include "tests/support/program_run.h"

namespace torvan {
namespace {

using testing::ProgramEnd;
using testing::ProgramStart;
using testing::RunningProgram;
using testing::run_program;
namespace fs = std::filesystem;

// A short run: two rings of two stars, three steps.
const std::string short_run = "2\n2\n1\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n3\n";
// A run far too long to finish while a test waits: 10000 stars, 32767 steps.
const std::string endless_run = "100\n100\n1\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n32767\n";

std::string content_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool is_png(const fs::path& path) { return content_of(path).starts_with("\x89PNG\r\n\x1a\n"); }

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "torvan-whole-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  // What the test made and the program wrote, without the run's own files.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) {
      const std::string name = e.path().filename().string();
      if (name != ".input" && name != ".output" && name != ".errors") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

struct OutputCase {
  const char* name;
  std::string target;                           // the --snapshot argument
  std::function<void(const fs::path&)> set_up;  // what is there before the run
  std::function<void(const fs::path&)> check;   // what must be there after it
  std::string refusal;                          // the message, when the file must not be written
  std::vector<std::string> entries;             // everything in the folder afterwards
  bool needs_root = false;
};

TEST(WholeProgram, SnapshotsNeverReplaceWhatIsNotARegularFile) {
  const std::string long_name(255, 'n');
  const OutputCase cases[] = {
      {"a device node",
       "null-node",
       [](const fs::path& f) { ASSERT_EQ(mknod((f / "null-node").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
       [](const fs::path& f) {
         struct stat info {};
         ASSERT_EQ(lstat((f / "null-node").c_str(), &info), 0);
         EXPECT_TRUE(S_ISCHR(info.st_mode));
       },
       "it is not a regular file",
       {"null-node"},
       true},
      {"a FIFO",
       "pipe",
       [](const fs::path& f) { ASSERT_EQ(mkfifo((f / "pipe").c_str(), 0644), 0); },
       [](const fs::path& f) { EXPECT_TRUE(fs::is_fifo(f / "pipe")); },
       "it is not a regular file",
       {"pipe"}},
      {"a link to a regular file is written through",
       "link.png",
       [](const fs::path& f) {
         std::ofstream(f / "real.png") << "old";
         fs::create_symlink("real.png", f / "link.png");
       },
       [](const fs::path& f) {
         EXPECT_TRUE(fs::is_symlink(f / "link.png"));
         EXPECT_TRUE(is_png(f / "real.png"));
       },
       "",
       {"link.png", "real.png"}},
      {"an unrelated .part file is left alone",
       "snap.png",
       [](const fs::path& f) { std::ofstream(f / "snap.png.part") << "unrelated"; },
       [](const fs::path& f) {
         EXPECT_TRUE(is_png(f / "snap.png"));
         EXPECT_EQ(content_of(f / "snap.png.part"), "unrelated");
       },
       "",
       {"snap.png", "snap.png.part"}},
      {"the longest file name",
       long_name,
       [](const fs::path&) {},
       [&](const fs::path& f) { EXPECT_TRUE(is_png(f / long_name)); },
       "",
       {long_name}},
  };
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) continue;  // only root may make device nodes
    Folder folder;
    c.set_up(folder.path());
    ProgramStart start;
    start.arguments = {"--headless", "--snapshot", c.target};
    start.input = short_run;
    start.folder = folder.path().string();
    const ProgramEnd end = run_program(start);
    EXPECT_EQ(end.status, c.refusal.empty() ? exit_status::ended : exit_status::output_not_written)
        << "a file asked for and not written";
    if (c.refusal.empty()) {
      EXPECT_EQ(end.errors, "");
    } else {
      EXPECT_EQ(end.errors, "torvan: cannot write the snapshot " + c.target + ": " + c.refusal + "\n");
    }
    c.check(folder.path());
    EXPECT_EQ(folder.entries(), c.entries) << "no temporary file is left";
  }
}

// A file-size limit stands in for a full disk: every file fails, each is
// named once with the system's reason, no library says a word of its own,
// nothing half-written is left, and the status says a file is missing.
TEST(WholeProgram, FilesThatDoNotFitAreNamedOnceEach) {
  Folder folder;
  ProgramStart start;
  start.arguments = {"--headless", "--snapshot", "s.png", "--record", "r.gif", "--dump", "d.csv"};
  // The Ring sample: its picture is larger than a stream's buffer, so that
  // libpng's own writes meet the limit, not only the final flush.
  start.input = "20\n60\n1.00\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n100\n";
  start.folder = folder.path().string();
  start.file_size_limit = 256;
  const ProgramEnd end = run_program(start);
  EXPECT_EQ(end.signal, 0) << "a file-size limit does not kill the program";
  EXPECT_EQ(end.status, exit_status::output_not_written);
  // In the order the files fill up.
  EXPECT_EQ(end.errors,
            "torvan: cannot write the recording r.gif: File too large\n"
            "torvan: cannot write the dump d.csv: File too large\n"
            "torvan: cannot write the snapshot s.png: File too large\n");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{});
}

TEST(WholeProgram, ABrokenStandardOutputDoesNotEndTheProgram) {
  Folder folder;
  ProgramStart start;
  start.arguments = {"--headless", "--snapshot", "s.png"};
  start.input = "1\n5\n";  // a report line, written to the broken pipe
  start.broken_output = true;
  start.folder = folder.path().string();
  const ProgramEnd end = run_program(start);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.status, exit_status::run_failed) << "the failure of the run";
  EXPECT_TRUE(is_png(folder.path() / "s.png"));
}

// Zeros without end are no answer lines: the input counts as ended, within a
// second, and so does a binary file; a pipe that stays silent waits, as a
// terminal would, until a signal ends the wait.
TEST(WholeProgram, AnEndlessAnswerLineEndsTheInput) {
  ProgramStart start;
  start.arguments = {"--headless"};
  start.input_path = "/dev/zero";
  RunningProgram program(start);
  const auto started = std::chrono::steady_clock::now();
  const ProgramEnd end = program.finish(10);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(end.status, exit_status::input_ended) << "the input ended before the six answers";
  EXPECT_EQ(end.output, "Input past end of file in module TORVAN   at address 0002:0004\n");
  EXPECT_EQ(end.errors,
            "torvan: an answer line goes on past 65536 bytes without ending; taken as the end of the input\n");

  ProgramStart silent;
  silent.arguments = {"--headless"};
  silent.keep_input_open = true;
  RunningProgram waiting(silent);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_GT(waiting.peak_resident_kb(), 0) << "still waiting";
  kill(waiting.pid(), SIGTERM);
  const ProgramEnd broken = waiting.finish(5);
  EXPECT_EQ(broken.status, exit_status::broken_off);
  EXPECT_EQ(broken.output, "*Break*\n");
}

TEST(WholeProgram, BeingToldToStopEndsThroughTheNormalEnd) {
  struct Case {
    int signal_number;
    bool at_question;  // else during the run
  };
  for (const Case c : {Case{SIGTERM, true}, Case{SIGTERM, false}, Case{SIGHUP, true}, Case{SIGHUP, false},
                       Case{SIGINT, true}, Case{SIGINT, false}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) + (c.at_question ? " at a question" : " during the run"));
    Folder folder;
    ProgramStart start;
    // Sixteen substeps a step: a headless run draws no frame but the last,
    // and 10000 stars for 32767 steps of one would end within the wait.
    start.arguments = {"--headless", "--substeps", "16", "--snapshot", "end.png"};
    start.input = c.at_question ? "3\n4\n" : endless_run;
    start.keep_input_open = true;
    start.folder = folder.path().string();
    RunningProgram program(start);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    kill(program.pid(), c.signal_number);
    const ProgramEnd end = program.finish();
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.status, c.at_question ? exit_status::broken_off : exit_status::ended);
    // At a question it is a break; during the run it is a key, which ends the run without a word.
    EXPECT_EQ(end.output, c.at_question ? "*Break*\n" : "");
    EXPECT_TRUE(is_png(folder.path() / "end.png"));
  }
}

TEST(WholeProgram, NoScreenIsReportedOnStandardOutputToo) {
  ProgramStart start;
  start.input = short_run;
  start.without_display = true;
  const ProgramEnd end = run_program(start);
  EXPECT_EQ(end.status, exit_status::ended);
  EXPECT_EQ(end.output, "Illegal function call in module TORVAN   at address 0002:0001\n");
  EXPECT_NE(end.errors.find("torvan: cannot open a window"), std::string::npos) << end.errors;
}

TEST(WholeProgram, RefusedAnswersAreToldOnStandardError) {
  ProgramStart start;
  start.arguments = {"--headless"};
  // A byte-order mark before the first answer, a decimal comma, a step count out of range.
  start.input = "\xEF\xBB\xBF" "2\n2,5\n3\n0,25\n0.25\n40, 10, 10\n-1, 0, 0\n40000\n2\n";
  const ProgramEnd end = run_program(start);
  EXPECT_EQ(end.status, exit_status::ended);
  EXPECT_EQ(end.output, "") << "the run ends normally";
  EXPECT_EQ(end.errors,
            "torvan: No. of Stars per Ring: \"2,5\" refused: Redo from start\n"
            "torvan: m(Target)/m(Intruder): \"0,25\" refused: Redo from start\n"
            "torvan: No. of Time Steps: \"40000\" refused: Overflow, Redo from start\n");
}

TEST(WholeProgram, AnOptionIsNoValueOfAnother) {
  ProgramStart start;
  start.arguments = {"--snapshot", "--headless"};
  start.input = short_run;
  const ProgramEnd end = run_program(start);
  EXPECT_EQ(end.status, exit_status::command_line_refused);
  EXPECT_TRUE(end.errors.starts_with("torvan: --snapshot needs a file name\n")) << end.errors;
  EXPECT_EQ(end.output, "");
}

// The answers an orbit prints are an answer file the program runs; bad
// elements print nothing and end with status 2.
TEST(WholeProgram, OrbitAnswersAreAnAnswerFile) {
  ProgramStart orbit;
  orbit.arguments = {"--orbit", "pericentre=25,inclination=180,rings=2,stars=2,steps=3"};
  const ProgramEnd printed = run_program(orbit);
  ASSERT_EQ(printed.status, exit_status::ended) << printed.errors;
  EXPECT_EQ(printed.errors, "");
  ProgramStart run;
  run.arguments = {"--headless", "--stats"};
  run.input = printed.output;
  const ProgramEnd ran = run_program(run);
  EXPECT_EQ(ran.status, exit_status::ended);
  EXPECT_TRUE(ran.errors.starts_with("Stars at step 3: ")) << ran.errors;

  orbit.arguments = {"--orbit", "pericentre=25,eccentricity=2,distance=10"};
  const ProgramEnd refused = run_program(orbit);
  EXPECT_EQ(refused.status, exit_status::command_line_refused);
  EXPECT_EQ(refused.output, "");
  EXPECT_EQ(refused.errors, "torvan: --orbit: the distance 10 is inside the pericentre 25\n");
}

// A few hundred random dialogues through the headless program: whatever the
// answers, it says nothing, "*Break*", or one report, and its status says which.
TEST(WholeProgram, RandomDialoguesEndWell) {
  // Pieces of answers: numbers the questions take, numbers they refuse, and
  // bytes no answer should hold. Accepted values stay small, so every run is short.
  const std::vector<std::string> pieces = {
      "0", "1", "2", "3", "7", "12", "-1", "-5", "0.25", "1.5", "-30", "40", "1E1", "1D-2", ".5", "5.",
      "&H10", "&O7", "&17", "12%", "3!", "4#", "2&", "32768", "-32769", "1E39", "1E400", "&H10000", "1.5%",
      "40000%", "--1", "1-2", "12abc", "x", "", " ", ",", ",,", "\xEF\xBB\xBF", "\t", "\r", "\x01", "\x7F",
      "\xFF", "1 2", "- 5", "+", ".", "E", "1E", "&", "&H", "\"3\"", std::string(300, '9')};
  std::mt19937 random(20240611);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::regex report_form(
      "(Illegal function call|Overflow|Out of memory|Subscript out of range|Division by zero|"
      "Input past end of file) in module TORVAN   at address [0-9A-F]{4}:[0-9A-F]{4}\n");
  constexpr int dialogues = 300;
  constexpr int at_once = 8;
  for (int first = 0; first < dialogues; first += at_once) {
    std::vector<std::string> inputs;
    std::vector<std::unique_ptr<RunningProgram>> programs;
    for (int d = first; d < first + at_once && d < dialogues; ++d) {
      std::string input;
      const std::size_t lines = 1 + pick(12);
      for (std::size_t l = 0; l < lines; ++l) {
        const std::size_t items = 1 + pick(3);
        for (std::size_t i = 0; i < items; ++i) {
          if (i > 0) input += pick(4) == 0 ? " " : ",";
          input += pieces[pick(pieces.size())];
        }
        if (pick(20) != 0) input += pick(5) == 0 ? "\r\n" : "\n";
      }
      ProgramStart start;
      start.arguments = {"--headless"};
      start.input = input;
      inputs.push_back(input);
      programs.push_back(std::make_unique<RunningProgram>(start));
    }
    for (std::size_t p = 0; p < programs.size(); ++p) {
      const ProgramEnd end = programs[p]->finish();
      std::string shown;
      for (unsigned char c : inputs[p]) {
        shown += (c >= 32 && c < 127) ? std::string(1, static_cast<char>(c)) : "\\x" + std::to_string(c);
      }
      EXPECT_TRUE(end.output.empty() || end.output == "*Break*\n" || std::regex_match(end.output, report_form))
          << shown << "\n" << end.output;
      const int status = end.output.empty()                                ? exit_status::ended
                         : end.output == "*Break*\n"                       ? exit_status::broken_off
                         : end.output.starts_with("Input past end of file") ? exit_status::input_ended
                                                                           : exit_status::run_failed;
      EXPECT_EQ(end.status, status) << shown << "\n" << end.output;
    }
  }
}

// The views change the pictures and nothing else: the same run, the same
// state at its end; the default values given aloud are the default picture.
TEST(WholeProgram, ViewsChangeThePictureNotTheRun) {
  Folder folder;
  const std::vector<std::vector<std::string>> views = {
      {},
      {"--views", "xy,xz", "--zoom", "1", "--colour", "single"},
      {"--views", "yz,30/20", "--zoom", "2", "--colour", "fate"}};
  for (std::size_t i = 0; i < views.size(); ++i) {
    ProgramStart start;
    const std::string n = std::to_string(i);
    start.arguments = {"--headless", "--snapshot", n + ".png", "--dump", n + ".csv", "--dump-every", "1"};
    start.arguments.insert(start.arguments.end(), views[i].begin(), views[i].end());
    start.input = short_run;
    start.folder = folder.path().string();
    const ProgramEnd end = run_program(start);
    ASSERT_EQ(end.status, exit_status::ended) << end.errors;
  }
  const fs::path& f = folder.path();
  EXPECT_TRUE(is_png(f / "0.png"));
  EXPECT_EQ(content_of(f / "1.png"), content_of(f / "0.png"));
  EXPECT_NE(content_of(f / "2.png"), content_of(f / "0.png"));
  EXPECT_FALSE(content_of(f / "0.csv").empty());
  EXPECT_EQ(content_of(f / "2.csv"), content_of(f / "0.csv"));
}

// The step of 1 and no turn are the program's own run, picture, dump and
// --stats line alike; a finer step or a turn changes them, and the dump says
// which; the finer step stores the same on one thread as on fifteen.
TEST(WholeProgram, OneSubstepAndNoPhaseAreTheRunWithoutThem) {
  Folder folder;
  const std::vector<std::vector<std::string>> runs = {{},
                                                      {"--substeps", "1"},
                                                      {"--phase", "0"},
                                                      {"--substeps", "1", "--phase", "0"},
                                                      {"--substeps", "4"},
                                                      {"--phase", "0.5"},
                                                      {"--substeps", "4", "--threads", "1"},
                                                      {"--substeps", "4", "--threads", "15"}};
  std::vector<std::string> stats;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    ProgramStart start;
    const std::string n = std::to_string(i);
    start.arguments = {"--headless", "--stats", "--snapshot", n + ".png", "--dump", n + ".csv", "--dump-every", "1"};
    start.arguments.insert(start.arguments.end(), runs[i].begin(), runs[i].end());
    // More stars than the short run, so that a turn moves some of them to
    // another pixel; and for the threads, enough that all fifteen share them.
    start.input = i < 6 ? "4\n24\n1\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n30\n"
                        : "128\n128\n1\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n10\n";
    start.folder = folder.path().string();
    const ProgramEnd end = run_program(start);
    ASSERT_EQ(end.status, 0) << end.errors;
    stats.push_back(end.errors);
  }
  const fs::path& f = folder.path();
  const std::string png = content_of(f / "0.png"), csv = content_of(f / "0.csv");
  ASSERT_TRUE(is_png(f / "0.png"));
  ASSERT_NE(stats[0].find("Stars at step 30"), std::string::npos) << stats[0];
  EXPECT_EQ(csv.find("substeps"), std::string::npos);
  EXPECT_EQ(csv.find("phase"), std::string::npos);
  ASSERT_NE(stats[6].find("Stars at step 10"), std::string::npos) << stats[6];
  EXPECT_EQ(stats[7], stats[6]);
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(content_of(f / (n + ".png")), png) << i;
    EXPECT_EQ(content_of(f / (n + ".csv")), csv) << i;
    EXPECT_EQ(stats[static_cast<std::size_t>(i)], stats[0]) << i;
  }
  EXPECT_NE(content_of(f / "4.png"), png);
  EXPECT_NE(content_of(f / "5.png"), png);
  EXPECT_NE(content_of(f / "4.csv").find("\n# substeps 4\n"), std::string::npos);
  // The finer step is the same on any number of threads.
  EXPECT_EQ(content_of(f / "7.csv"), content_of(f / "6.csv"));
  EXPECT_EQ(content_of(f / "7.png"), content_of(f / "6.png"));
  EXPECT_NE(content_of(f / "5.csv").find("\n# phase 0.5\n"), std::string::npos);
}

// Every example, its picture, recording, dump and --stats line, is the same
// with --substeps 1 --phase 0 as without them.
TEST(WholeProgram, EveryExampleIsTheSameAtTheStepOfOneAndNoTurn) {
  Folder folder;
  int examples = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(TORVAN_EXAMPLES_DIR))) {
    if (entry.path().extension() != ".txt") continue;
    ++examples;
    const std::string name = entry.path().stem().string();
    std::string stats[2], files[2][3];
    for (int with = 0; with < 2; ++with) {
      const fs::path out = folder.path() / (name + std::to_string(with));
      ProgramStart start;
      start.arguments = {"--headless", "--stats", "--snapshot", (out.string() + ".png"), "--dump",
                         (out.string() + ".csv"), "--record", (out.string() + ".gif"), entry.path().string()};
      if (with == 1) start.arguments.insert(start.arguments.begin(), {"--substeps", "1", "--phase", "0"});
      start.folder = folder.path().string();
      const ProgramEnd end = run_program(start);
      ASSERT_EQ(end.status, 0) << name << ": " << end.errors;
      stats[with] = end.errors;
      for (int i = 0; i < 3; ++i) files[with][i] = content_of(out.string() + (i == 0 ? ".png" : i == 1 ? ".csv" : ".gif"));
    }
    EXPECT_TRUE(stats[0].find("Stars at step") != std::string::npos) << name;
    EXPECT_EQ(stats[1], stats[0]) << name;
    for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(files[0][i].empty()) << name << " " << i;
      EXPECT_TRUE(files[1][i] == files[0][i]) << name << ": file " << i << " differs";
    }
  }
  EXPECT_GE(examples, 11);
}

std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

// The table of shares: a row every Nth step and the last, the last the
// --stats line's counts, the first the centres' starting distance; a run
// that overflows keeps the rows of every step it took.
TEST(WholeProgram, SharesOverTheRun) {
  Folder folder;
  struct Case {
    const char* name;
    std::string answers;
    std::vector<std::string> every;
    std::vector<int> steps;  // of the rows
    int status;
  };
  std::vector<int> all(31);
  std::iota(all.begin(), all.end(), 0);
  // The intruder drifts out from 6.9e12 at 1e9 a step: the step that first
  // finds the cube of the centres' distance beyond the single range overflows.
  const double x0 = 6.9e12, v0 = 1e9;
  int failing = 1;
  while (std::pow(x0 + (failing - 1) * v0, 3) <= double{std::numeric_limits<float>::max()}) ++failing;
  std::vector<int> before_failing(static_cast<std::size_t>(failing));
  std::iota(before_failing.begin(), before_failing.end(), 0);
  const Case cases[] = {
      {"every step", "4\n24\n1\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n30\n", {}, all, 0},
      {"every 7th and the last", "4\n24\n1\n7.5, 0.0, 35.0\n0.0, 0.0, -1.0\n30\n", {"--shares-every", "7"},
       {0, 7, 14, 21, 28, 30}, 0},
      {"an overflow", "2\n2\n1\n6.9e12, 0, 0\n1e9, 0, 0\n200\n", {}, before_failing, 3},
  };
  for (const Case& c : cases) {
    ProgramStart start;
    start.arguments = {"--headless", "--stats", "--shares", "s.csv"};
    start.arguments.insert(start.arguments.end(), c.every.begin(), c.every.end());
    start.input = c.answers;
    start.folder = folder.path().string();
    const ProgramEnd end = run_program(start);
    ASSERT_EQ(end.status, c.status) << c.name << ": " << end.errors;
    const auto rows = csv_rows(content_of(folder.path() / "s.csv"));
    ASSERT_EQ(rows.size(), c.steps.size() + 1) << c.name;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"step", "bound", "captured", "pair", "escaping", "distance"}));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      ASSERT_EQ(rows[i + 1].size(), 6u) << c.name << " row " << i;
      EXPECT_EQ(std::stoi(rows[i + 1][0]), c.steps[i]) << c.name;
      double total = 0;
      for (int f = 1; f <= 4; ++f) total += std::stod(rows[i + 1][static_cast<std::size_t>(f)]);
      EXPECT_NEAR(total, 1.0, 4e-6) << c.name << " row " << i;
    }
    if (c.status != 0) continue;
    EXPECT_EQ(rows[1][5], "35.7946") << "|(7.5, 0, 35)| at step 0";
    // "Stars at step 30: 45.8% bound to the target, ..." in the last row's shares.
    const std::vector<std::string>& last = rows.back();
    char line[200];
    std::snprintf(line, sizeof line,
                  "Stars at step 30: %.1f%% bound to the target, %.1f%% captured by the intruder, %.1f%% bound to "
                  "the pair, %.1f%% escaping",
                  100 * std::stod(last[1]), 100 * std::stod(last[2]), 100 * std::stod(last[3]),
                  100 * std::stod(last[4]));
    EXPECT_NE(end.errors.find(line), std::string::npos) << end.errors << " against " << line;
  }
}

// A headless run draws only the frames that could end it, unless it records
// them all; it ends as the run that draws them all, at the same step with
// the same report, status, state and picture: one that ends, one failing in
// a step long after frames it left undrawn, the same in a substep and just
// past a batch of steps taken together, one whose stars pass the frame's
// limit, one failing in its first frame, and 16384 stars shared by eight
// threads. The steps between the states and shares kept every Nth step are
// taken together; what is kept of them is the same.
TEST(WholeProgram, ARunThatDrawsOnlyTheLastFrameEndsAsOneThatDrawsThemAll) {
  Folder folder;
  const struct {
    const char* answers;
    std::vector<std::string> more;
  } runs[] = {
      {"4\n16\n0.25\n-30, 30, 0\n0, -0.34, 0.34\n120\n", {}},
      {"4\n16\n0.25\n-30, 30, 0\n0, -0.34, 0.34\n1000\n", {"--dump-every", "300", "--shares", "shares.csv"}},
      // The centres fly apart until their distance squared is no single.
      {"4\n16\n0.25\n-30, 30, 0\n3e10, -0.34, 0.34\n400\n", {}},
      {"4\n16\n0.25\n-30, 30, 0\n3e10, -0.34, 0.34\n400\n", {"--substeps", "4"}},
      // The same with an intruder too light to move the centre of mass off
      // the target: the frame under the report shows its stars turning.
      {"4\n16\n1e-20\n-30, 30, 0\n3e10, -0.34, 0.34\n400\n", {}},
      {"4\n16\n1e-20\n-30, 30, 0\n3e10, -0.34, 0.34\n400\n", {"--substeps", "4"}},
      // A little slower apart, the distance fails in the step after the
      // first 256 taken together, which are taken again from the set-up.
      {"4\n16\n0.25\n-30, 30, 0\n2.735e10, -0.34, 0.34\n400\n", {}},
      // An intruder at the target's place pulls neither, and flings the
      // stars out: hundreds of steps in they pass the frame's limit, and
      // thousands after that a position is no single.
      {"4\n16\n1e36\n0, 0, 0\n0, 0, 0\n20000\n", {}},
      // The centre of mass lies at -4.95 x 1e37 / 0.05, beyond the singles.
      {"4\n16\n-0.99\n1e37, 30, 0\n0, 0, 0\n400\n", {}},
      {"128\n128\n0.25\n-30, 30, 0\n0, -0.34, 0.34\n60\n",
       {"--dump-every", "7", "--shares", "shares.csv", "--shares-every", "11"}},
  };
  for (const auto& run : runs) {
    ProgramEnd ends[2];
    std::string dumps[2], pictures[2], shares[2];
    for (int every_frame = 0; every_frame < 2; ++every_frame) {
      ProgramStart start;
      start.arguments = {"--headless", "--threads", "8", "--stats", "--dump", "state.csv", "--snapshot", "last.png"};
      start.arguments.insert(start.arguments.end(), run.more.begin(), run.more.end());
      if (every_frame == 1) start.arguments.insert(start.arguments.end(), {"--record", "run.gif"});
      start.input = run.answers;
      start.folder = folder.path().string();
      ends[every_frame] = run_program(start);
      dumps[every_frame] = content_of(folder.path() / "state.csv");
      pictures[every_frame] = content_of(folder.path() / "last.png");
      fs::remove(folder.path() / "last.png");
      if (fs::exists(folder.path() / "shares.csv")) shares[every_frame] = content_of(folder.path() / "shares.csv");
      fs::remove(folder.path() / "shares.csv");
    }
    EXPECT_TRUE(fs::exists(folder.path() / "run.gif")) << run.answers;
    EXPECT_EQ(ends[0].status, ends[1].status) << run.answers;
    EXPECT_EQ(ends[0].output, ends[1].output) << run.answers;
    EXPECT_EQ(ends[0].errors, ends[1].errors) << run.answers;
    EXPECT_FALSE(dumps[0].empty()) << run.answers;
    EXPECT_EQ(dumps[0], dumps[1]) << run.answers;
    EXPECT_EQ(shares[0], shares[1]) << run.answers;
    EXPECT_TRUE(pictures[0].starts_with("\x89PNG")) << run.answers;
    EXPECT_TRUE(pictures[0] == pictures[1]) << run.answers << ": the pictures differ";
  }
}

}  // namespace
}  // namespace torvan
