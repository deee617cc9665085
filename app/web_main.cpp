// The program's entry in a browser page. The page passes the options of its
// link (--hold, --again, --views, --zoom, --colour, --substeps, and --record without a file) as
// the command line; the answers of a link the
// page types in itself. The run's files are the desktop program's, written
// by the same code into the page's memory: the snapshot, and the dump with
// the fate of the stars, which the page offers for saving; what the desktop
// program tells on its standard streams is told under the canvas.
#include <charconv>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal_error.h"
#include "capture/run_sharing.h"
#include "capture/snapshot.h"
#include "capture/state_dump.h"
#include "console/program_end.h"
#include "display/frame_view.h"
#include "frontend/web/web_device.h"
#include "run/run_driver.h"
#include "screen/display_surface.h"
#include "screen/font_file.h"
#include "sim/time_step.h"
#include "sim/star_fate.h"

using namespace torvan;

namespace {

constexpr const char* snapshot_path = "/torvan.png";
constexpr const char* dump_path = "/torvan.csv";
constexpr const char* recording_path = "/torvan.gif";

// The answers as a link writes them, each single in the shortest text that
// reads back as the same bits.
std::string answers_text(const SimulationParameters& p) {
  char buffer[32];
  std::string text = std::to_string(p.ring_count) + ';' + std::to_string(p.stars_per_ring) + ';';
  text += shortest_text(p.mass_ratio, buffer);
  for (const Vec3* v : {&p.initial_position, &p.initial_velocity}) {
    text += ';';
    text += shortest_text(v->x, buffer);
    text += ',';
    text += shortest_text(v->y, buffer);
    text += ',';
    text += shortest_text(v->z, buffer);
  }
  return text + ';' + std::to_string(p.step_count);
}

// The desktop program's sharing, with the page told when the run screen is up.
class PageRun : public RunObserver {
 public:
  PageRun(RunSharing& sharing, WebDevice& device) : sharing_(sharing), device_(device) {}
  void run_started(const SimulationState& state) override {
    sharing_.run_started(state);
    device_.run_started(answers_text(state.parameters));
  }
  void frame_shown(const Raster& raster, const SimulationState& state) override { sharing_.frame_shown(raster, state); }
  void run_ended(const Raster& raster, const SimulationState& state) override { sharing_.run_ended(raster, state); }
  // The picture held and its state, offered as the end offers them, so
  // that a step looked at is saved without ending the program.
  void held_shown(const Raster& raster, const SimulationState& state) override {
    std::string why;
    if (write_snapshot_png(raster, snapshot_path, why)) device_.offer_file(snapshot_path, "torvan.png", "image/png");
    StateDump dump;
    if (dump.open(dump_path, why) && dump.write_heading(state, why) && dump.write_block(state, why) &&
        dump.finish(star_fate_line(state.step, count_star_fates(state)), why)) {
      device_.offer_file(dump_path, "torvan.csv", "text/csv");
    }
  }

 private:
  RunSharing& sharing_;
  WebDevice& device_;
};

// The sharing's messages, less those that a run which never began wrote
// none of its files: the visitor named no file.
void tell_lines(WebDevice& device, const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("the run did not begin") == std::string::npos) device.tell(line);
  }
}

// What the page's options set. The page passes the options of its link as
// the command line, each a switch or a switch and its value; page.js has the
// same list for the fields and the link, one line each in both places.
struct PageSettings {
  WebOptions device;
  bool hold = false;    // the last picture held, its steps shown again by the replay keys and the slider
  bool again = false;   // held after any end too; Enter runs again with the answers offered
  bool record = false;  // the page's recording has no file name: the visitor saves it
  FrameView view;
  std::string view_error;  // the first of a link's mistakes in the views
  int substeps = 1;        // each step taken as this many (run/run_driver.h)
  std::string substeps_error;
};
void substeps_option(PageSettings& s, std::string_view value) {
  int n = 0;
  const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (failed == std::errc{} && end == value.data() + value.size() && valid_substeps(n)) {
    s.substeps = n;
  } else {
    s.substeps_error = "--substeps: " + std::string(value) + " is not a power of two from 1 to " +
                       std::to_string(max_substeps);
  }
}
void view_option(PageSettings& s, std::string_view option, std::string_view value) {
  if (s.view_error.empty()) parse_view_option(option, value, s.view, s.view_error);
}
struct PageOption {
  std::string_view name;
  bool takes_value;
  void (*apply)(PageSettings&, std::string_view value);
};
constexpr PageOption page_options[] = {
    {"--hold", false, [](PageSettings& s, std::string_view) { s.hold = true; }},
    {"--again", false, [](PageSettings& s, std::string_view) { s.again = true; }},
    {"--record", false, [](PageSettings& s, std::string_view) { s.record = true; }},
    {"--views", true, [](PageSettings& s, std::string_view v) { view_option(s, "--views", v); }},
    {"--zoom", true, [](PageSettings& s, std::string_view v) { view_option(s, "--zoom", v); }},
    {"--colour", true, [](PageSettings& s, std::string_view v) { view_option(s, "--colour", v); }},
    {"--substeps", true, substeps_option},
};

}  // namespace

int main(int argc, char** argv) {
  PageSettings settings_of_page;
  settings_of_page.device.closing_prompt = closing_prompt_text;
  std::vector<std::string> unknown;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    const PageOption* option = nullptr;
    for (const PageOption& o : page_options) {
      if (o.name == argument) option = &o;
    }
    if (option == nullptr || (option->takes_value && i + 1 == argc)) {
      unknown.emplace_back(argument);
      continue;
    }
    option->apply(settings_of_page, option->takes_value ? std::string_view(argv[++i]) : std::string_view());
  }
  const WebOptions& options = settings_of_page.device;
  const bool record = settings_of_page.record;
  WebDevice device(options);
  for (const std::string& argument : unknown) device.tell("torvan: the page has no option " + argument);
  if (!settings_of_page.view_error.empty()) device.tell("torvan: " + settings_of_page.view_error);
  // A link with a mistake starts nothing, as the program's command line
  // would: a run the visitor did not ask for is no answer to it.
  if (!unknown.empty() || !settings_of_page.view_error.empty()) {
    device.tell("torvan: nothing was started; mend the link's options above");
    device.program_ended();
    return 0;
  }
  if (!settings_of_page.substeps_error.empty()) device.tell("torvan: " + settings_of_page.substeps_error);
  const std::optional<Font> font = read_font_file(page_font_path);
  if (!font) {
    // No screen to report on: the report goes under the canvas.
    device.tell(std::string("torvan: cannot read the console font ") + page_font_path);
    device.tell(error_report_line(FatalError{error_number::illegal_function_call, where::set_graphics_mode}));
    device.program_ended();
    return 0;
  }
  // Every run keeps its end state and the fate of its stars, for the page to offer.
  CaptureSettings capture;
  capture.dump = dump_path;
  capture.stats = true;
  if (record) capture.record = recording_path;
  std::ostringstream messages;
  RunSharing sharing(capture, messages);
  PageRun page_run(sharing, device);

  auto screen = std::make_unique<DisplaySurface>(*font, device);
  // The page runs on the browser's one thread: its build has no threads.
  RunSettings settings;
  settings.thread_count = 1;
  settings.observer = &page_run;
  settings.view = settings_of_page.view;
  settings.hold = settings_of_page.hold;
  settings.again = settings_of_page.again;
  settings.substeps = settings_of_page.substeps;
  auto state = std::make_unique<SimulationState>();
  try {
    run_simulation(*screen, *state, settings);
  } catch (const ProgramExit&) {
  }
  tell_lines(device, messages.str());
  std::string why;
  if (write_snapshot_png(screen->raster(), snapshot_path, why)) {
    device.offer_file(snapshot_path, "torvan.png", "image/png");
  } else {
    device.tell(std::string("torvan: cannot write the snapshot: ") + why);
  }
  for (const std::string& file : sharing.files_written()) {
    if (file == dump_path) device.offer_file(dump_path, "torvan.csv", "text/csv");
    if (file == recording_path) device.offer_file(recording_path, "torvan.gif", "image/gif");
  }
  device.program_ended();
  return 0;
}
