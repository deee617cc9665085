#include "sweep/cell_run.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "capture/shortest_float.h"
#include "console/program_end.h"
#include "run/run_driver.h"
#include "run/run_observer.h"
#include "screen/display_surface.h"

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
    if (first_ || distance < result_.closest) result_.closest = distance;
    first_ = false;
  }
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

std::string fraction(int count, int total) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", total > 0 ? double(count) / total : 0.0);
  return text;
}

}  // namespace

const char* const cell_row_header =
    "rings,stars,mass_ratio,x0,y0,z0,vx0,vy0,vz0,steps,bound,captured,pair,escaping,closest,status";

CellResult run_cell(const std::string& answers, const Font& font) {
  CellResult result;
  CellDevice device(answers);
  CellObserver observer(result);
  SimulationState state;
  DisplaySurface screen(font, device);
  RunSettings settings;
  settings.thread_count = 1;
  settings.observer = &observer;
  try {
    run_simulation(screen, state, settings);
  } catch (const ProgramExit&) {
  }
  // "Overflow in module TORVAN   at address 0001:0003" says "Overflow".
  if (!device.report.empty()) result.status = device.report.substr(0, device.report.find(" in module"));
  return result;
}

std::string cell_row_fields(const CellResult& r) {
  const SimulationParameters& a = r.answers;
  std::string row = std::to_string(a.ring_count) + "," + std::to_string(a.stars_per_ring) + "," +
                    shortest(a.mass_ratio) + "," + shortest(a.initial_position.x) + "," +
                    shortest(a.initial_position.y) + "," + shortest(a.initial_position.z) + "," +
                    shortest(a.initial_velocity.x) + "," + shortest(a.initial_velocity.y) + "," +
                    shortest(a.initial_velocity.z) + "," + std::to_string(a.step_count) + ",";
  if (r.started) {
    const StarFateCounts& f = r.fates;
    char closest[32];
    std::snprintf(closest, sizeof closest, "%.4f", r.closest);
    row += fraction(f.bound_to_target, r.star_count) + "," + fraction(f.captured_by_intruder, r.star_count) + "," +
           fraction(f.bound_to_pair, r.star_count) + "," + fraction(f.escaping, r.star_count) + "," + closest;
  } else {
    row += ",,,,";
  }
  return row + "," + r.status;
}

}  // namespace torvan
