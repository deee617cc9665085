// The shares of the stars' fates over the run, as CSV: one row a kept step,
// `step,bound,captured,pair,escaping,distance`, the four shares counted as
// --stats counts them (sim/star_fate.h), as fractions of all the stars, and
// the centres' separation in length units. A run that fails keeps the rows
// of the steps before, written whole.
#pragma once

#include <cstdint>
#include <string>

#include "capture/output_file.h"
#include "sim/simulation_state.h"

namespace torvan {

class ShareTable {
 public:
  // Starts the file with its header; false, with the reason, when it cannot be written.
  bool open(const std::string& path, std::string& why);

  // The row of the state's step. Allocates nothing.
  bool write_row(const SimulationState& state, std::string& why);

  // The file put in place under its name.
  bool finish(std::string& why);

  void abandon() { file_.discard(); }

  bool is_open() const { return file_.stream() != nullptr; }
  int last_step() const { return last_step_; }  // of the last row written; -1 before the first

 private:
  bool failed(std::string& why);

  OutputFile file_;
  int last_step_ = -1;
};

}  // namespace torvan
