#include <unistd.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "base/wide_path.h"
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/answer_file.h"
#include "app/examples.h"
#include "app/exit_status.h"
#include "app/options.h"
#include "app/output_clash.h"
#include "base/fatal_error.h"
#include "base/processor.h"
#include "capture/run_sharing.h"
#include "capture/snapshot.h"
#include "display/frame.h"
#include "console/program_end.h"
#include "frontend/headless/headless_device.h"
#include "frontend/headless/headless_report.h"
#include "frontend/stdio/line_input.h"
#include "frontend/window/window_device.h"
#include "run/run_driver.h"
#include "screen/display_surface.h"
#include "screen/font_file.h"
#include "sim/orbit_answers.h"
#include "sim/star_kernels.h"
#include "sweep/sweep_run.h"

using namespace torvan;

namespace {

// The program's own file, for the runs it starts and the files beside it.
std::string program_file(const char* argv0) {
  std::error_code unknown;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", unknown);
  return unknown ? argv0 : self.string();
}

std::string program_folder_of(const char* argv0) {
#ifdef _WIN32
  static_cast<void>(argv0);
  return program_folder();
#else
  return std::filesystem::path(program_file(argv0)).parent_path().string();
#endif
}

// A screen that cannot be set up: there is no screen to report on, so what
// went wrong and what the user can do about it go to standard error. The
// report line goes where every other report goes for a reader of standard
// output (headless, or output not a terminal), else to standard error.
int screen_not_set_up(const std::string& why, const char* advice, const Options& options,
                      const std::vector<NamedOutput>& outputs, bool report_on_stdout) {
  const FatalError error{error_number::illegal_function_call, where::set_graphics_mode};
  std::fprintf(stderr, "torvan: %s\n", why.c_str());
  if (advice != nullptr) std::fprintf(stderr, "torvan: %s\n", advice);
  std::fprintf(report_on_stdout ? stdout : stderr, "%s\n", error_report_line(error).c_str());
  for (const NamedOutput& output : outputs) {
    std::fprintf(stderr, "torvan: the run did not begin; %s was not written\n", output.path.c_str());
  }
  return exit_status_of(options.headless, ProgramExit{error.number, false}, outputs.empty());
}

// --orbit: the six answers of an orbit, as an answer file on standard output.
int orbit_program(const Options& options) {
  OrbitElements elements;
  std::string error;
  std::optional<OrbitStart> start;
  if (parse_orbit_list(options.orbit, elements, error)) start = orbit_start(elements, error);
  if (!start) {
    std::fprintf(stderr, "torvan: --orbit: %s\n", error.c_str());
    return exit_status::command_line_refused;
  }
  std::fputs(orbit_answer_text(elements, *start).c_str(), stdout);
  return std::fflush(stdout) == 0 ? exit_status::ended : exit_status::output_not_written;
}

// --sweep and its runners: many runs, each cell headless on one thread.
int sweep_program(const Options& options, const char* argv0) {
  const std::optional<Font> font = read_font_file(default_font_path);
  if (!font) {
    std::fprintf(stderr, "torvan: cannot read the console font %s\n", default_font_path);
    return exit_status::output_not_written;
  }
  keep_buffers_in_the_heap();
  SweepSettings settings;
  settings.description = options.sweep;
  settings.folder = options.out;
  settings.program = program_file(argv0);
  settings.parallel_cells = options.threads;
  settings.progress = isatty(STDERR_FILENO) != 0;
  if (options.cell > 0) return run_sweep_cell(settings, options.cell, *font, stderr);
  if (options.commands) return print_sweep_commands(settings, stdout, stderr);
  if (options.slurm) return write_slurm_script(settings, stderr);
  if (options.collect) return collect_sweep(settings, *font, stderr);
  return run_sweep(settings, *font, stderr);
}

// Two outputs on one file would leave only the one written last, and an
// output over the answers would replace them: refused before anything runs.
bool outputs_clash(const ParsedOptions& parsed) {
  const Options& options = parsed.options;
  std::vector<NamedInput> inputs;
  if (!options.answer_file.empty()) {
    inputs.push_back({"the answer file " + options.answer_file, options.answer_file});
  } else {
    inputs.push_back({"the file standard input reads", "", STDIN_FILENO});
  }
  const std::string clash = find_output_clash(parsed.outputs, inputs);
  if (!clash.empty()) std::fprintf(stderr, "torvan: %s\n", clash.c_str());
  return !clash.empty();
}

// Where the window's answers come from and whom it may wait for: an answer
// file, else standard input when it is no terminal, else the keyboard.
WindowOptions window_options_of(const Options& options, std::istream* answer_file) {
  const bool stdin_terminal = isatty(STDIN_FILENO) != 0;
  const bool stdout_terminal = isatty(STDOUT_FILENO) != 0;
  WindowOptions w;
  w.scale = options.scale;
  w.fast = options.fast;
  w.answers = stdin_terminal || options.keyboard ? nullptr : &std::cin;
  w.stdio_interactive = (stdin_terminal && stdout_terminal) || options.keyboard;
  w.stdout_terminal = stdout_terminal;
  w.snapshot_on_wait = options.snapshot_on_wait;
  if (answer_file != nullptr) w.answers = answer_file;
  w.print_to_pictures_folder = options.keyboard;
  return w;
}

// One run, in a window or headless, with what it is asked to capture.
int run_program(const ParsedOptions& parsed) {
  const Options& options = parsed.options;
  if (outputs_clash(parsed)) return exit_status::command_line_refused;

  // An answer file that cannot be read is the command line's fault: said
  // before any window opens, like any other mistake there.
  std::ifstream answer_file;
  if (!options.answer_file.empty()) {
    std::string why;
    if (!open_answer_file(options.answer_file, answer_file, why)) {
      std::fprintf(stderr, "torvan: cannot read the answer file %s: %s\n", options.answer_file.c_str(), why.c_str());
      return exit_status::command_line_refused;
    }
  }
  std::istream& answers = options.answer_file.empty() ? std::cin : answer_file;

  const std::string font_path = program_font_path();
  const std::optional<Font> font = read_font_file(font_path);
  if (!font) {
#ifdef _WIN32
    const char* font_advice = "it comes in the program's zip; keep it beside torvan.exe";
#else
    const char* font_advice = "it comes with Debian's console-data package";
#endif
    return screen_not_set_up("cannot read the console font " + font_path, font_advice, options, parsed.outputs,
                             options.headless || isatty(STDOUT_FILENO) == 0);
  }

  catch_interrupts();
  RunSharing sharing(options.capture, std::cerr);
  const bool stdout_terminal = isatty(STDOUT_FILENO) != 0;
  SimulationState state;
  std::unique_ptr<LineInputDevice> headless;
  std::unique_ptr<WindowDevice> window;
  DeviceRoles roles;
  if (options.headless) {
    headless = std::make_unique<LineInputDevice>(answers, &std::cout);
    roles = roles_of(*headless);
  } else {
    std::string why_not;
    hide_own_console();
    window = WindowDevice::open(window_options_of(options, options.answer_file.empty() ? nullptr : &answer_file),
                                why_not);
    if (!window && options.again) {
      std::fprintf(stderr, "torvan: --again needs a window, and none can be opened: %s\n", why_not.c_str());
      return exit_status::command_line_refused;
    }
    if (!window) {
      return screen_not_set_up("cannot open a window: " + why_not,
                               "to run without a window, use --headless (answers from standard input)", options,
                               parsed.outputs, !stdout_terminal);
    }
    roles = roles_of(*window);
  }

  // Someone watching a headless run on a terminal is told how it goes.
  std::unique_ptr<ReportingDevice> report;
  if (options.headless && isatty(STDERR_FILENO) != 0) {
    auto figures = [&state] { return RunFigures{state.parameters.step_count, state.star_count}; };
    report = std::make_unique<ReportingDevice>(figures, stderr);
    roles.presenter = report.get();
  }

  auto screen = std::make_unique<DisplaySurface>(*font, roles);
  ProgramExit how;
  try {
    RunSettings settings{options.threads, &sharing, options.view};
    // Headless there is nobody to hold a picture for.
    settings.hold = options.hold && !options.headless;
    settings.again = options.again;
    settings.substeps = options.substeps;
    settings.phase = options.phase;
    // Without a window or a recording nobody sees a frame but the last: only
    // those that could end the run are drawn.
    settings.only_last_frame = options.headless && options.capture.record.empty();
    run_simulation(*screen, state, settings);
  } catch (const ProgramExit& exit) {
    how = exit;
  }
  std::string why;
  if (!options.snapshot.empty() && !write_snapshot_png(screen->raster(), options.snapshot, why)) {
    std::fprintf(stderr, "torvan: cannot write the snapshot %s: %s\n", options.snapshot.c_str(), why.c_str());
  }
  if (report != nullptr) {
    std::vector<std::string> files_written = sharing.files_written();
    if (!options.snapshot.empty() && why.empty()) files_written.push_back(options.snapshot);
    report->finish(files_written);
  }
  const bool all_written =
      why.empty() && sharing.all_written() && (window == nullptr || !window->wait_snapshot_failed());
  return exit_status_of(options.headless, how, all_written);
}

}  // namespace

#ifdef _WIN32
// Windows hands a program its arguments in the ANSI code page, which cannot
// spell every file name; the wide ones, as UTF-8, are the names as typed.
std::vector<std::string> program_arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(utf8_path(wide[i]));
  LocalFree(wide);
  return arguments;
}
#else
std::vector<std::string> program_arguments(int argc, char** argv) { return {argv + 1, argv + argc}; }
#endif

int main(int argc, char** argv) {
  use_extended_precision();
  ignore_write_signals();
  ParsedOptions parsed = parse_options(program_arguments(argc, argv));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "torvan: %s\nTry 'torvan --help' for more information.\n", parsed.error.c_str());
    return exit_status::command_line_refused;
  }
  const Options& options = parsed.options;
  if (options.help) {
    std::fputs(usage_text().c_str(), stdout);
    return exit_status::ended;
  }
  if (options.version) {
    std::puts("torvan " TORVAN_VERSION);
    std::printf("step kernel: %s, frame kernel: %s\n", star_kernel_name(best_star_kernel()),
                frame_kernel_name(best_frame_kernel()));
    return exit_status::ended;
  }

  if (!options.orbit.empty()) return orbit_program(options);
  // An example by its name is an answer file found beside the program.
  if (!options.example.empty()) {
    if (options.example == "list") {
      std::fputs(example_list().c_str(), stdout);
      return std::fflush(stdout) == 0 ? exit_status::ended : exit_status::output_not_written;
    }
    const std::optional<std::string> file = find_example(options.example, example_folders(program_folder_of(argv[0])));
    if (!file) {
      std::fprintf(stderr, "torvan: --example: no example '%s' beside the program; the examples are:\n%s",
                   options.example.c_str(), example_list().c_str());
      return exit_status::command_line_refused;
    }
    parsed.options.answer_file = *file;
  }
  if (!options.sweep.empty()) return sweep_program(options, argv[0]);
  return run_program(parsed);
}
