// The state of a run as CSV, exactly: every single in the shortest decimal
// form that reads back to the same bits. One block of rows per dumped step,
// told apart by the step column; what made the run heads the file as
// comment lines.
#pragma once

#include <string>
#include <string_view>

#include "capture/output_file.h"
#include "sim/simulation_state.h"

namespace torvan {

class StateDump {
 public:
  // Starts the file; false, with the reason, when it cannot be written.
  bool open(const std::string& path, std::string& why) { return file_.open(path, why); }

  // The comments that say what made the run, and the header row.
  bool write_heading(const SimulationState& state, std::string& why);

  // One block of rows: the centres, then the stars in order. Allocates nothing.
  bool write_block(const SimulationState& state, std::string& why);

  // A comment line at the end, then the file put in place under its name.
  bool finish(std::string_view closing_comment, std::string& why);

  void abandon() { file_.discard(); }

  bool is_open() const { return file_.stream() != nullptr; }
  const std::string& path() const { return file_.path(); }

 private:
  bool failed(std::string& why);

  OutputFile file_;
};

// The shortest text that reads back as exactly this single.
std::string_view shortest_text(float value, char (&buffer)[32]);

}  // namespace torvan
