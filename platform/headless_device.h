#pragma once

#include <istream>
#include <ostream>

#include "screen/screen_device.h"

namespace torvan {

// Answer lines from an input stream (CR LF or LF), and no keyboard at all
// during the run: a key poll finds nothing unless an interrupt (Ctrl+C,
// SIGINT, SIGTERM, SIGHUP) arrived, which counts as a key. Reports are
// echoed to `out`; refused answers are told on standard error.
class LineInputDevice : public ScreenDevice {
 public:
  LineInputDevice(std::istream& answers, std::ostream* report_out);

  void frame_complete(const Raster&) override {}
  KeyInput poll_key(const Raster&) override;
  KeyInput wait_key(const Raster&) override;
  void discard_keys() override;
  void beep() override {}
  void mode_changed(ScreenMode, const Raster&) override {}
  bool interactive() const override { return false; }
  void pause_before_prompt() override {}
  bool answers_are_lines() const override { return true; }
  AnswerLine read_answer_line(std::string& line) override;
  void echo_report(std::string_view line) override;
  bool answer_character_shown(const Raster&) override { return false; }
  void run_finished(const Raster&) override {}
  void side_note(std::string_view line) override;

 private:
  std::istream& answers_;
  std::ostream* report_out_;
  bool at_start_ = true;
};

// Reads one answer line: the text up to LF with a CR before it dropped. A
// last line without its LF still counts; nothing at all is the end. Of a
// line longer than the editor takes, only enough is kept to show that it is
// too long; the rest is read and dropped, so that an endless line costs no
// memory. At the start of the input (`at_start`) a UTF-8 byte-order mark,
// which editors put at the head of a file, is skipped.
ScreenDevice::AnswerLine read_line_from(std::istream& in, std::string& line, bool at_start = false);

// The most of one answer line that is kept: one more than the editor's
// longest line, so that a longer line is still seen to be too long.
inline constexpr std::size_t answer_line_kept = 256;

// SIGINT, SIGTERM and SIGHUP set a flag instead of killing the program; the
// devices read it, so that each ends the program through its normal end.
void catch_interrupts();
bool take_interrupt();

// A reader that went away (a closed pipe) makes writes fail instead of
// killing the program, which still ends as it would have and writes its files.
void ignore_broken_pipes();

}  // namespace torvan
