#include "frontend/stdio/line_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string_view>

namespace torvan {
namespace {

std::atomic<bool> interrupted{false};
std::atomic<bool> told_to_stop{false};
int empty_input = -1;  // /dev/null, opened beforehand for the handler

extern "C" void on_interrupt(int signal_number) {
  if (signal_number != SIGINT) told_to_stop.store(true);
  interrupted.store(true);
  // A signal that comes just before a read of standard input starts to wait
  // would be missed until a line arrives, which from a silent pipe is never:
  // told to stop, standard input is emptied, so that any read ends at once.
  if (signal_number != SIGINT && empty_input >= 0) dup2(empty_input, STDIN_FILENO);
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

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

bool take_interrupt() { return interrupted.exchange(false); }

bool stop_requested() { return told_to_stop.load(); }

void ignore_write_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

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
