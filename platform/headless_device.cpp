/*
 * Runs the program without a keyboard: answers come from a stream as lines, and SIGINT sets a flag
 * that stands in for a key press. Key polls, discard_keys and a read that hits the end of its
 * stream each take the flag, so whichever comes first consumes it.
 */
#include "platform/headless_device.h"

#include <atomic>
#include <csignal>


namespace torvan {
namespace {

std::atomic<bool> interrupted{false};

extern "C" void on_interrupt(int) { interrupted.store(true); }

}  // namespace

void catch_interrupts() {
  struct sigaction action = {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a read waiting for an answer returns
  sigaction(SIGINT, &action, nullptr);
}

// Reads and clears in one step, so no signal is lost between the two; several signals before a
// call count as one.
bool take_interrupt() { return interrupted.exchange(false); }

ScreenDevice::AnswerLine read_line_from(std::istream& in, std::string& line) {
  line.clear();
  bool got_any = false;
  for (;;) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) {
      if (take_interrupt()) return ScreenDevice::AnswerLine::interrupted;
      // "ab" without a newline is still a line, while an empty stream is the end of input.
      return got_any ? ScreenDevice::AnswerLine::line : ScreenDevice::AnswerLine::end_of_input;
    }
    got_any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return ScreenDevice::AnswerLine::line;
}

LineInputDevice::LineInputDevice(std::istream& answers, std::ostream* report_out)
    : answers_(answers), report_out_(report_out) {}

KeyInput LineInputDevice::poll_key(const Raster&) {
  return {take_interrupt() ? KeyText::character(3) : KeyText{}};
}

// No keyboard will ever deliver a key here.
KeyInput LineInputDevice::wait_key(const Raster&) { return {KeyText{}, true}; }

void LineInputDevice::discard_keys() { take_interrupt(); }

ScreenDevice::AnswerLine LineInputDevice::read_answer_line(std::string& line) {
  return read_line_from(answers_, line);
}

void LineInputDevice::echo_report(std::string_view line) {
  if (report_out_ == nullptr) return;
  *report_out_ << line << '\n';
  // Flushed line by line, so that a reader on a pipe gets each report at once.
  report_out_->flush();
}

}  // namespace torvan
