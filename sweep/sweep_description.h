// A sweep: one base encounter and one or two quantities varied over it, read
// from a small text file. Every cell's six answers are worked out when the
// description is read, so a description with any cell that has no answers
// is refused, naming its line, before anything runs.
#pragma once

#include <string>
#include <vector>

namespace torvan {

struct SweepQuantity {
  std::string name;                 // an orbit element, or with an answer-file base an answer's component
  std::vector<std::string> values;  // as the cells' rows give them
  int line = 0;                     // where the description varies it
};

struct SweepCell {
  std::vector<std::string> values;  // of each varied quantity, in the quantities' order
  std::string answers;              // the six answer lines
  int substeps = 1;                 // of each step (run/run_driver.h)
  int phases = 1;                   // runs, the rings turned by 0, 1/phases, ... of their spacing
};

struct SweepDescription {
  std::string record;                    // the description and its base, to tell a changed one
  std::vector<SweepQuantity> quantities; // one or two
  std::vector<SweepCell> cells;          // the first quantity changing slowest
  std::string map_share = "captured";    // the share the map shows: bound, captured, pair or escaping
  // `substeps = N`, `vary substeps = ...` or `phases = K` was given:
  // cells.csv then says at what step each cell was measured (closest_step,
  // substeps) and how sure each share is (bound_err ... escaping_err, and
  // error: phases or binomial). Without them, the table is as it always was.
  bool step_columns = false;
};

// Reads the description at `path`; an answer-file base is found beside it.
// False with "PATH:LINE: reason" (or "PATH: reason") in `error`.
bool read_sweep_description(const std::string& path, SweepDescription& description, std::string& error);

// The same from the text itself; `folder` is where a base's path starts.
bool parse_sweep_description(const std::string& text, const std::string& name, const std::string& folder,
                             SweepDescription& description, std::string& error);

// Reads the regular file at `path` whole, refusing anything else (a FIFO, a
// device) without waiting on it, and a file longer than `most_bytes`. False
// with the reason, to follow the path, in `why` ("is not a regular file").
bool read_regular_file(const std::string& path, std::size_t most_bytes, std::string& text, std::string& why);

// The four shares a map can show, in the table's order.
inline constexpr const char* sweep_shares[] = {"bound", "captured", "pair", "escaping"};

}  // namespace torvan
