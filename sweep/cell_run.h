// One cell of a sweep: the whole program's run of six answers, headless, on
// the calling thread, with nothing written: what became of the stars, the
// centres' closest approach and the final screen.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "console/numeric_line.h"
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

// The numbers each of the six answers holds, as a run reads them.
inline constexpr NumericItemKind one_whole_answer[] = {NumericItemKind::integer16};
inline constexpr NumericItemKind one_number_answer[] = {NumericItemKind::single};
inline constexpr NumericItemKind three_number_answer[] = {NumericItemKind::single, NumericItemKind::single,
                                                          NumericItemKind::single};
inline constexpr std::span<const NumericItemKind> answer_kinds[] = {
    one_whole_answer, one_whole_answer, one_number_answer, three_number_answer, three_number_answer, one_whole_answer};

// The row of cells.csv after the varied values: the answers, the four
// shares (fractions of all stars), the closest approach and the status;
// with `step_columns`, the shares of the estimate, and after the closest
// approach its step, the substeps, the four errors and their kind.
std::string cell_row_fields(const CellResult& result, bool step_columns = false);

// The header of those fields; with `step_columns`, the step columns too.
std::string cell_row_header(bool step_columns = false);

// How many fields a row has after the varied values.
std::size_t cell_row_field_count(bool step_columns = false);

// Whether `fields` (a row's fields after the varied values) are a row that a
// run of `answers` could have written: every field of the form its column
// writes, and the answers' fields those answers as a run reads them. False
// with the first column that is not, and why, in `why`.
bool check_cell_row_fields(std::span<const std::string> fields, const std::string& answers, std::string& why,
                           bool step_columns = false);

}  // namespace torvan
