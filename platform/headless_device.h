#pragma once

#include <istream>
#include <ostream>

#include "screen/screen_device.h"

namespace torvan {

// Answer lines from an input stream (CR LF or LF), and no keyboard at all
// during the run: a key poll finds nothing unless an interrupt (Ctrl+C,
// SIGINT) arrived, which counts as a key. Reports are echoed to `out`.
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

 private:
  std::istream& answers_;
  std::ostream* report_out_;
};

// Reads one answer line: the text up to LF with a CR before it dropped. A
// last line without its LF still counts; nothing at all is the end.
ScreenDevice::AnswerLine read_line_from(std::istream& in, std::string& line);

// SIGINT sets a flag instead of killing the program; the devices read it.
void catch_interrupts();
bool take_interrupt();

}  // namespace torvan
