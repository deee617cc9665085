#include "sweep/cell_run.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <sstream>
#include <variant>
#include <vector>

#include "base/shortest_float.h"
#include "console/program_end.h"
#include "run/run_driver.h"
#include "run/run_observer.h"
#include "screen/display_surface.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"

namespace torvan {
namespace {

// The answers as lines and the report kept; no keyboard, nothing shown.
class CellDevice final : public AnswerSource, public ReportSink {
 public:
  explicit CellDevice(const std::string& answers) : answers_(answers) {}
  bool answers_are_lines() const override { return true; }
  AnswerLine read_answer_line(std::string& line) override {
    if (!std::getline(answers_, line)) return AnswerLine::end_of_input;
    return AnswerLine::line;
  }
  bool answer_character_shown(const Raster&) override { return false; }
  void echo_report(std::string_view line) override {
    if (report.empty()) report = line;
  }

  std::string report;  // the first report line, if any

 private:
  std::istringstream answers_;
};

class CellObserver : public RunObserver {
 public:
  explicit CellObserver(CellResult& result) : result_(result) {}
  void run_started(const SimulationState&) override { result_.started = true; }
  void frame_shown(const Raster&, const SimulationState& state) override {
    const double dx = double{state.intruder.position.x} - double{state.target.position.x};
    const double dy = double{state.intruder.position.y} - double{state.target.position.y};
    const double dz = double{state.intruder.position.z} - double{state.target.position.z};
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (first_ || distance < result_.closest) {
      result_.closest = distance;
      result_.closest_step = state.step;
    }
    first_ = false;
  }
  int next_step_seen_whole(int) const override { return never; }
  void run_ended(const Raster& raster, const SimulationState& state) override {
    *result_.screen = raster;
    result_.answers = state.parameters;
    if (result_.started) {
      result_.fates = count_star_fates(state);
      result_.star_count = state.star_count;
    }
  }

 private:
  CellResult& result_;
  bool first_ = true;
};

std::string shortest(float value) {
  char text[32];
  return std::string(text, write_shortest_float(text, value));
}

std::string decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

std::string fraction(int count, int total) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", total > 0 ? double(count) / total : 0.0);
  return text;
}

// The six answers as a run reads them; false when one is refused or missing.
bool read_cell_answers(const std::string& answers, SimulationParameters& p) {
  std::istringstream lines(answers);
  std::string line;
  std::vector<NumericValue> values;
  for (const std::span<const NumericItemKind> kind : answer_kinds) {
    if (!std::getline(lines, line)) return false;
    const LineConversion read = convert_numeric_line(line, kind);
    if (!read.accepted) return false;
    values.insert(values.end(), read.values.begin(), read.values.end());
  }
  auto whole = [&](std::size_t k) { return std::get<std::int16_t>(values[k]); };
  auto single = [&](std::size_t k) { return std::get<float>(values[k]); };
  p.ring_count = whole(0);
  p.stars_per_ring = whole(1);
  p.mass_ratio = single(2);
  p.initial_position = {single(3), single(4), single(5)};
  p.initial_velocity = {single(6), single(7), single(8)};
  p.step_count = whole(9);
  return true;
}

}  // namespace

namespace {

// The run draws only the frames that could end it and the last, and ends on
// the screen it would have shown drawing them all.
CellResult run_once(const std::string& answers, const Font& font, int substeps, float phase) {
  // Cells that differ only in the encounter place the same stars; each
  // thread keeps the last ones it placed.
  thread_local PlacedStars placed;
  CellResult result;
  result.substeps = substeps;
  CellDevice device(answers);
  CellObserver observer(result);
  SimulationState state;
  DisplaySurface screen(font, device);
  RunSettings settings;
  settings.thread_count = 1;
  settings.observer = &observer;
  settings.substeps = substeps;
  settings.phase = phase;
  settings.only_last_frame = true;
  settings.placed_stars = &placed;
  try {
    run_simulation(screen, state, settings);
  } catch (const ProgramExit&) {
  }
  // A run that failed in its set-up has its answers still: the row says them.
  if (!result.started) read_cell_answers(answers, result.answers);
  if (!device.report.empty()) result.status = report_message(device.report);
  result.estimate = binomial_estimate(result.fates, result.star_count);
  return result;
}

}  // namespace

CellResult run_cell(const std::string& answers, const Font& font, int substeps, int phases) {
  CellResult result = run_once(answers, font, substeps, 0.0f);
  if (phases <= 1 || !result.started || result.status != "ok") return result;
  std::vector<StarFateCounts> runs{result.fates};
  for (int k = 1; k < phases; ++k) {
    const CellResult turned = run_once(answers, font, substeps, static_cast<float>(k) / static_cast<float>(phases));
    // A turned run that fails says so for the cell: its mean would be of fewer runs.
    if (turned.status != "ok") {
      result.status = turned.status;
      return result;
    }
    runs.push_back(turned.fates);
  }
  result.estimate = phase_estimate(runs, result.star_count);
  return result;
}

namespace {

// How a column's text is checked.
enum class ColumnKind {
  answer,    // one number of the six answers, as the run read it
  share,     // a fraction from 0 to 1; empty when the run never started
  distance,  // a length from 0; empty when the run never started
  step,      // a step number from 0; empty when the run never started
  substeps,  // a power of two from 1 to max_substeps
  error_kind,  // "phases" or "binomial"; empty when the run never started
  status,    // "ok" or the first words of the report that ended the run
};

struct RowColumn {
  const char* name;
  ColumnKind kind;
  std::string (*format)(const CellResult&);
  bool step_column = false;  // only in a table whose description asks for steps, substeps or phases
};

// A share of the run, or over its phases the mean of the runs.
std::string share_text(const CellResult& r, int count, int which) {
  if (!r.started) return "";
  if (std::string_view(r.estimate.kind) == "phases") return decimal(r.estimate.share[which]);
  return fraction(count, r.star_count);
}

std::string error_text(const CellResult& r, int which) { return r.started ? decimal(r.estimate.error[which]) : ""; }

std::string closest_text(const CellResult& r) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", r.closest);
  return text;
}

// A row is these columns in this order, each written and checked as its
// row says. The answers' columns come first, in the questions' order.
constexpr RowColumn row_columns[] = {
    {"rings", ColumnKind::answer, [](const CellResult& r) { return std::to_string(r.answers.ring_count); }},
    {"stars", ColumnKind::answer, [](const CellResult& r) { return std::to_string(r.answers.stars_per_ring); }},
    {"mass_ratio", ColumnKind::answer, [](const CellResult& r) { return shortest(r.answers.mass_ratio); }},
    {"x0", ColumnKind::answer, [](const CellResult& r) { return shortest(r.answers.initial_position.x); }},
    {"y0", ColumnKind::answer, [](const CellResult& r) { return shortest(r.answers.initial_position.y); }},
    {"z0", ColumnKind::answer, [](const CellResult& r) { return shortest(r.answers.initial_position.z); }},
    {"vx0", ColumnKind::answer, [](const CellResult& r) { return shortest(r.answers.initial_velocity.x); }},
    {"vy0", ColumnKind::answer, [](const CellResult& r) { return shortest(r.answers.initial_velocity.y); }},
    {"vz0", ColumnKind::answer, [](const CellResult& r) { return shortest(r.answers.initial_velocity.z); }},
    {"steps", ColumnKind::answer, [](const CellResult& r) { return std::to_string(r.answers.step_count); }},
    {"bound", ColumnKind::share, [](const CellResult& r) { return share_text(r, r.fates.bound_to_target, 0); }},
    {"captured", ColumnKind::share,
     [](const CellResult& r) { return share_text(r, r.fates.captured_by_intruder, 1); }},
    {"pair", ColumnKind::share, [](const CellResult& r) { return share_text(r, r.fates.bound_to_pair, 2); }},
    {"escaping", ColumnKind::share, [](const CellResult& r) { return share_text(r, r.fates.escaping, 3); }},
    {"closest", ColumnKind::distance, [](const CellResult& r) { return r.started ? closest_text(r) : ""; }},
    {"closest_step", ColumnKind::step,
     [](const CellResult& r) { return r.started ? std::to_string(r.closest_step) : ""; }, true},
    {"substeps", ColumnKind::substeps, [](const CellResult& r) { return std::to_string(r.substeps); }, true},
    {"bound_err", ColumnKind::share, [](const CellResult& r) { return error_text(r, 0); }, true},
    {"captured_err", ColumnKind::share, [](const CellResult& r) { return error_text(r, 1); }, true},
    {"pair_err", ColumnKind::share, [](const CellResult& r) { return error_text(r, 2); }, true},
    {"escaping_err", ColumnKind::share, [](const CellResult& r) { return error_text(r, 3); }, true},
    {"error", ColumnKind::error_kind,
     [](const CellResult& r) { return r.started ? std::string(r.estimate.kind) : ""; }, true},
    {"status", ColumnKind::status, [](const CellResult& r) { return r.status; }},
};

bool number_in(const std::string& text, double low, double high) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && value >= low && value <= high;
}

}  // namespace

std::string cell_row_fields(const CellResult& r, bool step_columns) {
  std::string row;
  bool first = true;
  for (const RowColumn& c : row_columns) {
    if (c.step_column && !step_columns) continue;
    if (!first) row += ',';
    row += c.format(r);
    first = false;
  }
  return row;
}

std::string cell_row_header(bool step_columns) {
  std::string header;
  for (const RowColumn& c : row_columns) {
    if (c.step_column && !step_columns) continue;
    if (!header.empty()) header += ',';
    header += c.name;
  }
  return header;
}

std::size_t cell_row_field_count(bool step_columns) {
  std::size_t count = 0;
  for (const RowColumn& c : row_columns) count += !c.step_column || step_columns;
  return count;
}

bool check_cell_row_fields(std::span<const std::string> fields, const std::string& answers, std::string& why,
                           bool step_columns) {
  const std::size_t expected = cell_row_field_count(step_columns);
  if (fields.size() != expected) {
    why = std::to_string(fields.size()) + " fields where a row has " + std::to_string(expected);
    return false;
  }
  CellResult read;
  const bool readable = read_cell_answers(answers, read.answers);
  // Present in a run that started: one that ended well, or has its first share.
  std::size_t first_share = 0;
  while (row_columns[first_share].kind != ColumnKind::share) ++first_share;
  const bool started = fields.back() == "ok" || !fields[first_share].empty();
  std::size_t k = 0;
  for (const RowColumn& c : row_columns) {
    if (c.step_column && !step_columns) continue;
    const std::string& f = fields[k++];
    bool fits = false;
    switch (c.kind) {
      case ColumnKind::answer:
        fits = readable && f == c.format(read);
        break;
      case ColumnKind::share:
      case ColumnKind::distance:
        fits = started ? number_in(f, 0.0, c.kind == ColumnKind::share ? 1.0 : HUGE_VAL) : f.empty();
        break;
      case ColumnKind::step:
        fits = started ? number_in(f, 0.0, 32767.0) && f.find_first_not_of("0123456789") == std::string::npos
                       : f.empty();
        break;
      case ColumnKind::substeps:
        fits = f.find_first_not_of("0123456789") == std::string::npos && number_in(f, 1.0, max_substeps) &&
               valid_substeps(std::strtol(f.c_str(), nullptr, 10));
        break;
      case ColumnKind::error_kind:
        fits = started ? f == "phases" || f == "binomial" : f.empty();
        break;
      case ColumnKind::status:
        fits = !f.empty() && f.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ") ==
                                 std::string::npos;
        break;
    }
    if (!fits) {
      why = "its " + std::string(c.name) + " is '" + f + "'";
      return false;
    }
  }
  return true;
}

}  // namespace torvan
