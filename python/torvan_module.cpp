// The compiled half of the Python module `torvan`: the program's own run, orbit
// and sweep, reached as a command-line run reaches them. A run is fed its six
// answers as lines through a device that plays only the answer, report and key
// roles (the key role for the notebook's interrupt), and an observer keeps the
// states it is shown; nothing here computes a step. torvan/__init__.py gives
// these functions their keywords, names and docstrings.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/processor.h"
#include "console/program_end.h"
#include "frontend/stdio/line_input.h"
#include "run/run_driver.h"
#include "run/run_observer.h"
#include "screen/display_surface.h"
#include "screen/font_file.h"
#include "screen/palette.h"
#include "sim/orbit_answers.h"
#include "sim/simulation_state.h"
#include "sim/star_fate.h"
#include "sweep/sweep_run.h"

namespace py = pybind11;

namespace torvan {
namespace {

constexpr int values_per_body = 6;  // x, y, z, vx, vy, vz

// The calling thread's x87 control word is the program's for the call and
// the caller's again after it, so that Python's own long doubles see no change.
class ExtendedPrecision {
 public:
  ExtendedPrecision() : saved_(x87_control_word()) { use_extended_precision(); }
  ~ExtendedPrecision() {
    if (saved_ != 0) set_x87_control_word(saved_);
  }
  ExtendedPrecision(const ExtendedPrecision&) = delete;
  ExtendedPrecision& operator=(const ExtendedPrecision&) = delete;

 private:
  std::uint16_t saved_;
};

const Font& console_font() {
  static const std::optional<Font> font = read_font_file(default_font_path);
  if (!font) {
    throw std::runtime_error(std::string("cannot read the console font ") + default_font_path +
                             " (it comes with Debian's console-data package)");
  }
  return *font;
}

// The answers as lines, as an answer file gives them; the first refused line
// and the report kept; every step asks Python whether Ctrl+C came.
class NotebookDevice final : public AnswerSource, public ReportSink, public KeySource {
 public:
  explicit NotebookDevice(const std::string& answers) : answers_(answers) {}

  bool answers_are_lines() const override { return true; }
  AnswerLine read_answer_line(std::string& line) override {
    // After a refused line nothing more is read: the caller raises.
    if (!refusal.empty()) return AnswerLine::end_of_input;
    const AnswerLine got = read_line_from(answers_, line, lines_read == 0);
    if (got == AnswerLine::line) ++lines_read;
    return got;
  }
  bool answer_character_shown(const Raster&) override { return false; }

  void echo_report(std::string_view line) override {
    if (report.empty()) report = line;
  }
  void side_note(std::string_view note) override {
    if (refusal.empty()) {
      refusal = note;
      refused_line = lines_read;
    }
  }

  KeyInput poll_key(const Raster&) override {
    if (interrupt_pending()) return {KeyText::character(3), false};
    return {};
  }
  KeyInput wait_key(const Raster&) override { return {{}, true}; }
  void discard_keys() override {}

  // Python's error (KeyboardInterrupt, or whatever a signal handler raised)
  // raised again in the calling thread once the run has ended.
  void raise_interrupt() {
    if (type_ == nullptr) return;
    PyErr_Restore(type_, value_, traceback_);
    type_ = value_ = traceback_ = nullptr;
    throw py::error_already_set();
  }

  std::string report;   // the first report line, if any
  std::string refusal;  // the side note of the first refused line
  int refused_line = 0; // which line it was, from 1
  int lines_read = 0;

 private:
  bool interrupt_pending() {
    if (type_ != nullptr) return true;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() == 0) return false;
    PyErr_Fetch(&type_, &value_, &traceback_);
    return type_ != nullptr;
  }

  std::istringstream answers_;
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* traceback_ = nullptr;
};

// The states the run was shown at the steps a dump with the same interval
// keeps (every Nth shown, and the one where the run stopped), and the
// centres' closest approach over every step shown.
class KeepingObserver final : public RunObserver {
 public:
  explicit KeepingObserver(int every) : every_(every) {}

  void run_started(const SimulationState& state) override {
    started = true;
    star_count = state.star_count;
    softening = state.softening;
    const std::size_t bound = state.parameters.step_count > 0 ? std::size_t(state.parameters.step_count) : 0;
    const std::size_t kept = (every_ > 0 ? bound / std::size_t(every_) + 1 : 0) + 1;
    // Reserved at the start, so that keeping a step allocates nothing.
    steps.reserve(kept);
    stars.reserve(kept * std::size_t(star_count) * values_per_body);
    centres.reserve(kept * 2 * values_per_body);
    masses.reserve(kept * 2);
  }

  void frame_shown(const Raster&, const SimulationState& state) override {
    const double dx = double{state.intruder.position.x} - double{state.target.position.x};
    const double dy = double{state.intruder.position.y} - double{state.target.position.y};
    const double dz = double{state.intruder.position.z} - double{state.target.position.z};
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!closest_step || distance < closest) {
      closest = distance;
      closest_step = state.step;
    }
    if (every_ > 0 && state.step % every_ == 0) keep(state);
  }
  int next_step_seen_whole(int step) const override { return next_multiple_after(step, every_); }

  void run_ended(const Raster& raster, const SimulationState& state) override {
    screen = raster;
    parameters = state.parameters;
    if (started && (steps.empty() || steps.back() != state.step)) keep(state);
  }

  bool started = false;
  int star_count = 0;
  float softening = 0.0f;
  SimulationParameters parameters;
  std::vector<int> steps;
  std::vector<float> stars;    // kept x star_count x 6
  std::vector<float> centres;  // kept x 2 x 6
  std::vector<float> masses;   // kept x 2
  double closest = 0.0;
  std::optional<int> closest_step;
  Raster screen{};

 private:
  static void put(std::vector<float>& to, const PointMass& body) {
    to.insert(to.end(), {body.position.x, body.position.y, body.position.z, body.velocity.x, body.velocity.y,
                         body.velocity.z});
  }

  void keep(const SimulationState& state) {
    steps.push_back(state.step);
    put(centres, state.target);
    put(centres, state.intruder);
    masses.push_back(state.target.mass);
    masses.push_back(state.intruder.mass);
    const StarField& s = state.stars;
    for (std::int16_t k = 1; k <= state.star_count; ++k) {
      stars.insert(stars.end(), {s.x[k], s.y[k], s.z[k], s.vx[k], s.vy[k], s.vz[k]});
    }
  }

  int every_;
};

template <class T>
py::array_t<T> array_of(const std::vector<T>& values, std::vector<py::ssize_t> shape) {
  py::array_t<T> array(shape);
  if (!values.empty()) std::copy(values.begin(), values.end(), array.mutable_data());
  return array;
}

std::string status_of(const std::string& report) { return report.empty() ? "ok" : report_message(report); }

py::dict run_answers(const std::string& answers, int every, int threads, int substeps, float phase) {
  const Font& font = console_font();
  NotebookDevice device(answers);
  KeepingObserver observer(every);
  {
    py::gil_scoped_release released;
    ExtendedPrecision precision;
    SimulationState state;
    DisplaySurface screen(font, device);
    RunSettings settings;
    settings.thread_count = threads;
    settings.observer = &observer;
    settings.substeps = substeps;
    settings.phase = phase;
    // Nobody sees a frame but the one the run ends on (Run.screen()).
    settings.only_last_frame = true;
    try {
      run_simulation(screen, state, settings);
    } catch (const ProgramExit&) {
    }
  }
  device.raise_interrupt();
  py::dict run;
  if (!device.refusal.empty()) {
    run["refused"] = device.refusal;
    run["refused_line"] = device.refused_line;
    return run;
  }
  const SimulationParameters& p = observer.parameters;
  run["answers"] = py::make_tuple(p.ring_count, p.stars_per_ring, p.mass_ratio,
                                  py::make_tuple(p.initial_position.x, p.initial_position.y, p.initial_position.z),
                                  py::make_tuple(p.initial_velocity.x, p.initial_velocity.y, p.initial_velocity.z),
                                  p.step_count);
  const auto kept = static_cast<py::ssize_t>(observer.steps.size());
  run["steps"] = array_of(observer.steps, {kept});
  run["stars"] = array_of(observer.stars, {kept, observer.star_count, values_per_body});
  run["centres"] = array_of(observer.centres, {kept, 2, values_per_body});
  run["masses"] = array_of(observer.masses, {kept, 2});
  run["softening"] = observer.softening;
  run["closest"] = observer.closest_step ? py::object(py::float_(observer.closest)) : py::object(py::none());
  run["closest_step"] = observer.closest_step ? py::object(py::int_(*observer.closest_step)) : py::object(py::none());
  run["status"] = status_of(device.report);
  run["screen"] = py::array_t<std::uint8_t>({screen_height, screen_width}, observer.screen.data());
  return run;
}

// The state of one kept step, rebuilt from the arrays for the fate of its stars.
SimulationState state_of(const float* stars, int star_count, const float* centres, const float* masses,
                         float softening) {
  SimulationState state;
  state.star_count = static_cast<std::int16_t>(star_count);
  StarField& s = state.stars;
  for (StarArray* a : {&s.x, &s.y, &s.z, &s.vx, &s.vy, &s.vz}) a->create(state.star_count);
  for (std::int16_t k = 1; k <= state.star_count; ++k) {
    const float* v = stars + std::size_t(k - 1) * values_per_body;
    s.x[k] = v[0], s.y[k] = v[1], s.z[k] = v[2], s.vx[k] = v[3], s.vy[k] = v[4], s.vz[k] = v[5];
  }
  for (int c = 0; c < 2; ++c) {
    PointMass& body = c == 0 ? state.target : state.intruder;
    const float* v = centres + c * values_per_body;
    body.position = {v[0], v[1], v[2]};
    body.velocity = {v[3], v[4], v[5]};
    body.mass = masses[c];
  }
  state.softening = softening;
  return state;
}

using Singles = py::array_t<float, py::array::c_style | py::array::forcecast>;

// The fates in the order of torvan.FATES: bound, captured, pair, escaping.
int fate_index(StarFate fate) {
  switch (fate) {
    case StarFate::bound_to_target: return 0;
    case StarFate::captured_by_intruder: return 1;
    case StarFate::bound_to_pair: return 2;
    case StarFate::escaping: return 3;
  }
  return 3;
}

void check_shapes(const Singles& stars, const Singles& centres, const Singles& masses) {
  if (stars.ndim() != 3 || stars.shape(2) != values_per_body || centres.ndim() != 3 || centres.shape(1) != 2 ||
      centres.shape(2) != values_per_body || masses.ndim() != 2 || masses.shape(1) != 2 ||
      centres.shape(0) != stars.shape(0) || masses.shape(0) != stars.shape(0) || stars.shape(1) > max_star_count) {
    throw py::value_error("the states are not kept x stars x 6, kept x 2 x 6 and kept x 2 singles");
  }
}

// Each star's fate at each kept step, as small integers.
py::array_t<std::int8_t> star_fates(const Singles& stars, const Singles& centres, const Singles& masses,
                                    float softening) {
  check_shapes(stars, centres, masses);
  const py::ssize_t kept = stars.shape(0);
  const int n = static_cast<int>(stars.shape(1));
  py::array_t<std::int8_t> fates({kept, py::ssize_t{n}});
  std::int8_t* out = fates.mutable_data();
  for (py::ssize_t i = 0; i < kept; ++i) {
    const SimulationState state =
        state_of(stars.data() + i * n * values_per_body, n, centres.data() + i * 2 * values_per_body,
                 masses.data() + i * 2, softening);
    for (std::int16_t k = 1; k <= state.star_count; ++k) {
      *out++ = static_cast<std::int8_t>(fate_index(star_fate(state, k)));
    }
  }
  return fates;
}

// The four counts of each kept step, as --stats counts them.
py::array_t<std::int32_t> fate_counts(const Singles& stars, const Singles& centres, const Singles& masses,
                                      float softening) {
  check_shapes(stars, centres, masses);
  const py::ssize_t kept = stars.shape(0);
  const int n = static_cast<int>(stars.shape(1));
  py::array_t<std::int32_t> counts({kept, py::ssize_t{4}});
  std::int32_t* out = counts.mutable_data();
  for (py::ssize_t i = 0; i < kept; ++i) {
    const StarFateCounts c = count_star_fates(state_of(stars.data() + i * n * values_per_body, n,
                                                       centres.data() + i * 2 * values_per_body,
                                                       masses.data() + i * 2, softening));
    for (int v : {c.bound_to_target, c.captured_by_intruder, c.bound_to_pair, c.escaping}) *out++ = v;
  }
  return counts;
}

// The answer text of an orbit list, or ValueError with the reason.
std::string orbit_text(const std::string& list) {
  ExtendedPrecision precision;
  OrbitElements elements;
  std::string error;
  std::optional<OrbitStart> start;
  if (parse_orbit_list(list, elements, error)) start = orbit_start(elements, error);
  if (!start) throw py::value_error(error);
  return orbit_answer_text(elements, *start);
}

// A sweep as --sweep runs it; the exit status and what it said.
py::tuple run_sweep_folder(const std::string& description, const std::string& folder, int threads) {
  const Font& font = console_font();
  char* said = nullptr;
  std::size_t said_size = 0;
  std::FILE* messages = open_memstream(&said, &said_size);
  if (messages == nullptr) throw std::runtime_error("cannot keep the sweep's messages");
  int status = 0;
  // The sweep runs on a thread of its own while this one looks for Python's
  // signals, as a run's key polls do: Ctrl+C asks the sweep to start no
  // more cells, and is raised when the cells under way have finished and
  // their rows are in the table.
  std::atomic<bool> stop{false};
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  {
    std::atomic<bool> done{false};
    SweepSettings settings;
    settings.description = description;
    settings.folder = folder;
    settings.program = "torvan";
    settings.parallel_cells = threads;
    settings.stop = &stop;
    std::exception_ptr failed;
    std::thread sweep([&] {
      ExtendedPrecision precision;
      try {
        status = run_sweep(settings, font, messages);
      } catch (...) {
        failed = std::current_exception();
      }
      done.store(true, std::memory_order_release);
    });
    while (!done.load(std::memory_order_acquire)) {
      {
        py::gil_scoped_release released;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (type == nullptr && PyErr_CheckSignals() != 0) {
        PyErr_Fetch(&type, &value, &traceback);
        stop.store(true, std::memory_order_relaxed);
      }
    }
    sweep.join();
    if (failed) {
      Py_XDECREF(type), Py_XDECREF(value), Py_XDECREF(traceback);
      std::fclose(messages);
      std::free(said);
      std::rethrow_exception(failed);
    }
  }
  std::fclose(messages);
  std::string text(said, said_size);
  std::free(said);
  if (type != nullptr) {
    PyErr_Restore(type, value, traceback);
    throw py::error_already_set();
  }
  return py::make_tuple(status, text);
}

}  // namespace
}  // namespace torvan

PYBIND11_MODULE(_torvan, m) {
  using namespace torvan;
  m.doc() = "The compiled half of torvan; use the functions of the package torvan.";
  m.def("run_answers", &run_answers, py::arg("answers"), py::arg("every"), py::arg("threads"), py::arg("substeps"),
        py::arg("phase"));
  m.def("star_fates", &star_fates);
  m.def("fate_counts", &fate_counts);
  m.def("orbit_text", &orbit_text);
  m.def("run_sweep", &run_sweep_folder);
  // For the tests: a thread's x87 control word as a system might leave it.
  m.def("x87_control_word", &x87_control_word);
  m.def("set_x87_control_word", &set_x87_control_word);
  py::array_t<std::uint8_t> palette({py::ssize_t{16}, py::ssize_t{3}});
  for (std::size_t i = 0; i < vga_palette.size(); ++i) {
    palette.mutable_at(i, 0) = vga_palette[i].r;
    palette.mutable_at(i, 1) = vga_palette[i].g;
    palette.mutable_at(i, 2) = vga_palette[i].b;
  }
  m.attr("palette") = palette;
}
