/*
 * Spawns the program in a temporary or given folder, feeds its standard input from a file or a
 * pipe, and collects how it ended. The constructor prepares descriptors, signals, environment and
 * limits before it spawns; finish polls for the end, then reads back .output and .errors from that
 * folder. Once the child is reaped, finish sets the process id to -1, which tells the destructor
 * that nothing is left to kill.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace torvan::testing {
namespace {

// A file that cannot be opened gives the empty string, as .output does in a fresh folder when
// broken_output sends standard output to a pipe.
std::string content_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// TORVAN_TEST_PROGRAM runs the same tests against another build of the program.
const char* program_path() {
  const char* other = std::getenv("TORVAN_TEST_PROGRAM");
  return other != nullptr ? other : TORVAN_PROGRAM_PATH;
}

RunningProgram::RunningProgram(const ProgramStart& start) : folder_(start.folder) {
  if (folder_.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "torvan-run-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer.
    folder_ = mkdtemp(pattern.data());
    // Only a folder made here is removed by the destructor; one the test named stays.
    own_folder_ = true;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());

  int pipe_ends[2] = {-1, -1};
  if (start.keep_input_open) {
    EXPECT_EQ(pipe(pipe_ends), 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  } else {
    std::string path = start.input_path;
    if (path.empty()) {
      path = folder_ + "/.input";
      std::ofstream(path, std::ios::binary) << start.input;
    }
    // File actions run in the order they were added, so a relative input_path is looked up from
    // folder_, after the change of directory.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, path.c_str(), O_RDONLY, 0);
  }
  int output_ends[2] = {-1, -1};
  if (start.broken_output) {
    EXPECT_EQ(pipe(output_ends), 0);
    posix_spawn_file_actions_adddup2(&actions, output_ends[1], STDOUT_FILENO);
    // The child must not keep a read end of its own, or its writes would go into the pipe instead
    // of failing.
    posix_spawn_file_actions_addclose(&actions, output_ends[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (folder_ + "/.output").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder_ + "/.errors").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);

  // The test runner's own signal settings must not hide a fault: the program
  // starts with every signal at its default, as from a shell.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (start.without_display && (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY="))) continue;
    environment.push_back(entry);
  }
  std::vector<char*> env_pointers;
  // Pointers are taken only when the vector is complete: a later push_back could move the strings
  // and leave the pointers dangling. The same holds for argv below.
  for (std::string& entry : environment) env_pointers.push_back(entry.data());
  env_pointers.push_back(nullptr);

  std::vector<std::string> argument_text{program_path()};
  argument_text.insert(argument_text.end(), start.arguments.begin(), start.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argument_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The limit is inherited; the test's own is set back at once.
  rlimit own_limit{};
  getrlimit(RLIMIT_FSIZE, &own_limit);
  if (start.file_size_limit > 0) {
    rlimit limit = own_limit;
    // Only the soft limit is lowered, because an unprivileged process could not raise a lowered
    // hard limit again.
    limit.rlim_cur = static_cast<rlim_t>(start.file_size_limit);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  const int spawned = posix_spawn(&pid_, program_path(), &actions, &attributes, argv.data(), env_pointers.data());
  if (start.file_size_limit > 0) setrlimit(RLIMIT_FSIZE, &own_limit);
  EXPECT_EQ(spawned, 0) << program_path();
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (start.keep_input_open) {
    close(pipe_ends[0]);
    // While the test holds this write end, the child meets no end of file on its input.
    input_pipe_ = pipe_ends[1];
    if (!start.input.empty()) {
      EXPECT_EQ(write(input_pipe_, start.input.data(), start.input.size()),
                static_cast<ssize_t>(start.input.size()));
    }
  }
  if (start.broken_output) {
    close(output_ends[0]);  // nobody will read: the first write meets a broken pipe
    close(output_ends[1]);
  }
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (input_pipe_ >= 0) close(input_pipe_);
  if (own_folder_) std::filesystem::remove_all(folder_);
}

// The line "VmHWM:   5120 kB" gives 5120: strtol starts after the six-character label, skips the
// blanks and stops at the unit. The result is -1 when no such line can be read, as after finish,
// so call this while the program runs.
long RunningProgram::peak_resident_kb() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

ProgramEnd RunningProgram::finish(double seconds) {
  ProgramEnd end;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int raw = 0;
  for (;;) {
    const pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not end within " << seconds << " s";
      kill(pid_, SIGKILL);
      waitpid(pid_, &raw, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The system may give a reaped process id to another process, so the destructor must not signal
  // it.
  pid_ = -1;
  if (WIFEXITED(raw)) end.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) end.signal = WTERMSIG(raw);
  end.output = content_of(folder_ + "/.output");
  end.errors = content_of(folder_ + "/.errors");
  return end;
}

// The output texts are in the result before the destructor removes a temporary folder. Other files
// the program wrote there are gone on return, so a test that wants them names its own folder.
ProgramEnd run_program(const ProgramStart& start, double seconds) {
  RunningProgram program(start);
  return program.finish(seconds);
}

}  // namespace torvan::testing
