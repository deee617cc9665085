// The program itself, started as a user starts it, for tests of what only a
// whole process shows: its exit status, its standard output and error, the
// files it writes, and how it meets signals and broken pipes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace torvan::testing {

struct ProgramStart {
  std::vector<std::string> arguments;
  std::string input;              // standard input, from a file holding this
  std::string input_path;         // or standard input from this file (e.g. /dev/zero)
  bool keep_input_open = false;   // or from a pipe that gives `input` and stays open
  bool broken_output = false;     // standard output a pipe nobody reads
  bool without_display = false;   // DISPLAY and WAYLAND_DISPLAY unset
  std::string folder;             // where it runs; a fresh temporary folder by default
  long file_size_limit = 0;       // the most bytes of any file it writes (a ulimit), when above 0
};

struct ProgramEnd {
  int status = -1;  // the exit status, or -1 when a signal ended it
  int signal = 0;   // the signal that ended it
  std::string output;
  std::string errors;
};

class RunningProgram {
 public:
  explicit RunningProgram(const ProgramStart& start);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& folder() const { return folder_; }
  // The largest resident size so far, in kB, from /proc.
  long peak_resident_kb() const;
  // Waits at most `seconds` for the end; kills it (and fails the test) after that.
  ProgramEnd finish(double seconds = 30);

 private:
  pid_t pid_ = -1;
  int input_pipe_ = -1;
  std::string folder_;
  bool own_folder_ = false;
};

// Runs it to its end with the given start.
ProgramEnd run_program(const ProgramStart& start, double seconds = 30);

// Path of the program under test.
const char* program_path();

}  // namespace torvan::testing
