/*
 * Feeds the program its answers from a stream and turns a pending interrupt into the one key a
 * poll can find; waiting for a key returns at once with none.
 */
#include "frontend/headless/headless_device.h"

#include <iostream>
#include <string_view>
#include <utility>

#include "frontend/stdio/line_input.h"

namespace torvan {

LineInputDevice::LineInputDevice(std::istream& answers, std::ostream* report_out)
    : answers_(answers), report_out_(report_out) {}

KeyInput LineInputDevice::poll_key(const Raster&) {
  return {take_interrupt() ? KeyText::character(3) : KeyText{}};
}

// No keyboard will ever deliver a key here.
KeyInput LineInputDevice::wait_key(const Raster&) { return {KeyText{}, true}; }

// An interrupt not yet polled counts as a waiting key, so it is dropped here.
void LineInputDevice::discard_keys() { take_interrupt(); }

AnswerLine LineInputDevice::read_answer_line(std::string& line) {
  // True for the first line alone, where read_line_from skips a byte order mark.
  return read_line_from(answers_, line, std::exchange(at_start_, false));
}

void LineInputDevice::echo_report(std::string_view line) {
  if (report_out_ == nullptr) return;
  *report_out_ << line << '\n';
  report_out_->flush();
}

void LineInputDevice::side_note(std::string_view line) {
  std::cerr << line << '\n';
  std::cerr.flush();
}

}  // namespace torvan
