#include "frontend/stdio/line_input.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace torvan {
namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> told_to_stop{false};

#ifdef _WIN32
// Windows tells a console program to stop through console control events,
// each on a thread of its own: Ctrl+C and Ctrl+Break as SIGINT, the console
// closed, a logoff or a shutdown as SIGHUP and SIGTERM. After the last three
// the system ends the process when the handler returns, so the handler waits
// for the program's own end (the system allows it a few seconds), which
// writes the files asked for.
HANDLE reading_thread = nullptr;  // the thread that reads standard input

BOOL WINAPI on_console_event(DWORD event) {
  const bool ending = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (ending) told_to_stop.store(true);
  interrupted.store(true);
  // A read waiting on a pipe would wait for its next line: it is called off,
  // as a signal interrupts it elsewhere, and the reader finds the flag.
  if (reading_thread != nullptr) CancelSynchronousIo(reading_thread);
  if (ending) Sleep(INFINITE);
  return TRUE;
}
#else
int empty_input = -1;  // /dev/null, opened beforehand for the handler

extern "C" void on_interrupt(int signal_number) {
  if (signal_number != SIGINT) told_to_stop.store(true);
  interrupted.store(true);
  // A signal that comes just before a read of standard input starts to wait
  // would be missed until a line arrives, which from a silent pipe is never:
  // told to stop, standard input is emptied, so that any read ends at once.
  if (signal_number != SIGINT && empty_input >= 0) dup2(empty_input, STDIN_FILENO);
}
#endif

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

#ifdef _WIN32
void catch_interrupts() {
  if (reading_thread == nullptr) {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &reading_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
  }
  SetConsoleCtrlHandler(on_console_event, TRUE);
}
#else
void catch_interrupts() {
  if (empty_input < 0) empty_input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  struct sigaction action = {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a read waiting for an answer returns
  // Being told to stop (a logout, a kill, a service manager) ends the program
  // the way Ctrl+C does, so that the files asked for are still written.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}
#endif

bool take_interrupt() { return interrupted.exchange(false); }

bool stop_requested() { return told_to_stop.load(); }

#ifdef _WIN32
// Windows has neither signal: such a write fails by itself.
void ignore_write_signals() {}

void hide_own_console() {
  // A console that holds this process alone was made for it: the program was
  // started from Explorer or a shortcut, not from a console, and the window is
  // all there is to see.
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) == 1) ShowWindow(GetConsoleWindow(), SW_HIDE);
}
#else
void ignore_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void hide_own_console() {}
#endif

AnswerLine read_line_from(std::istream& in, std::string& line, bool at_start) {
  line.clear();
  bool got_any = false;
  for (std::size_t length = 0;; ++length) {
    if (length == answer_line_bound + 1) {
      std::fprintf(stderr,
                   "torvan: an answer line goes on past %zu bytes without ending; taken as the end of the input\n",
                   answer_line_bound);
      line.clear();
      return AnswerLine::end_of_input;
    }
    // An interrupt that came between two reads is not lost in a read that
    // would wait for more input.
    if (interrupted.load()) {
      take_interrupt();
      return AnswerLine::interrupted;
    }
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) {
      if (take_interrupt()) return AnswerLine::interrupted;
      return got_any ? AnswerLine::line : AnswerLine::end_of_input;
    }
    got_any = true;
    if (c == '\n') break;
    if (line.size() < answer_line_kept + 1) line.push_back(static_cast<char>(c));
    if (at_start && line.size() == byte_order_mark.size()) {
      if (line == byte_order_mark) line.clear();
      at_start = false;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > answer_line_kept) line.resize(answer_line_kept);
  return AnswerLine::line;
}

}  // namespace torvan
