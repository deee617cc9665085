// One cell of a sweep: the whole program's run of six answers, headless, on
// the calling thread, with nothing written: what became of the stars, the
// centres' closest approach and the final screen.
#pragma once

#include <memory>
#include <string>

#include "screen/font.h"
#include "screen/screen_device.h"
#include "sim/simulation_state.h"
#include "sim/star_fate.h"
#include "sweep/share_errors.h"

namespace torvan {

struct CellResult {
  SimulationParameters answers;  // as the program read them
  bool started = false;          // the run screen was reached
  StarFateCounts fates;          // where the run ended, when it started
  int star_count = 0;
  double closest = 0.0;          // the centres' closest approach over the steps shown, length units
  int closest_step = 0;          // the step it was shown at (the first, of equal ones)
  int substeps = 1;              // of each step
  ShareEstimate estimate;        // the shares with their errors: over the phases, or binomial
  std::string status = "ok";     // or the report's message ("Overflow")
  std::unique_ptr<Raster> screen = std::make_unique<Raster>();  // the screen as the run left it
};

// With phases above 1, the run is made that many times, the rings turned by
// 0, 1/phases, ...; all but the estimate are the first run's.
CellResult run_cell(const std::string& answers, const Font& font, int substeps = 1, int phases = 1);

// The row of cells.csv after the varied values: the answers, the four
// shares (fractions of all stars), the closest approach and the status;
// with `step_columns`, the shares of the estimate, and after the closest
// approach its step, the substeps, the four errors and their kind.
std::string cell_row_fields(const CellResult& result, bool step_columns = false);

// The header of those fields, without and with the step columns.
extern const char* const cell_row_header;
extern const char* const cell_row_header_with_steps;

}  // namespace torvan
