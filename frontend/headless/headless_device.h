#pragma once

#include <istream>
#include <ostream>

#include "screen/screen_device.h"

namespace torvan {

// Answer lines from an input stream (CR LF or LF), and no keyboard at all
// during the run: a key poll finds nothing unless an interrupt (Ctrl+C,
// SIGINT, SIGTERM, SIGHUP) arrived, which counts as a key. Reports are
// echoed to `out`; refused answers are told on standard error. Nothing is
// shown and nobody sits at a console.
class LineInputDevice : public KeySource, public AnswerSource, public ReportSink {
 public:
  LineInputDevice(std::istream& answers, std::ostream* report_out);

  KeyInput poll_key(const Raster&) override;
  KeyInput wait_key(const Raster&) override;
  void discard_keys() override;
  bool answers_are_lines() const override { return true; }
  AnswerLine read_answer_line(std::string& line) override;
  void echo_report(std::string_view line) override;
  bool answer_character_shown(const Raster&) override { return false; }
  void side_note(std::string_view line) override;

 private:
  std::istream& answers_;
  std::ostream* report_out_;
  bool at_start_ = true;
};

}  // namespace torvan
