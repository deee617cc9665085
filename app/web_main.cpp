// The program's entry in a browser page. The page passes --hold, --views,
// --zoom and --colour when its link asks for them; the answers of a link the
// page types in itself.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "console/program_end.h"
#include "frontend/web/web_device.h"
#include "run/run_driver.h"
#include "screen/display_surface.h"
#include "screen/font_file.h"

using namespace torvan;

int main(int argc, char** argv) {
  WebOptions options;
  FrameView view;
  std::string view_error;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--hold") options.hold = true;
    if (is_view_option(a) && i + 1 < argc && view_error.empty()) parse_view_option(a, argv[++i], view, view_error);
  }
  WebDevice device(options);
  // A link's mistake: said in the browser's console, and the default view shown.
  if (!view_error.empty()) device.echo_report("torvan: " + view_error);
  const std::optional<Font> font = read_font_file(page_font_path);
  if (!font) {
    // No screen to report on: the report goes to the browser's console.
    device.echo_report(std::string("torvan: cannot read the console font ") + page_font_path);
    device.echo_report(error_report_line(FatalError{error_number::illegal_function_call, where::set_graphics_mode}));
    device.program_ended();
    return 0;
  }
  auto screen = std::make_unique<DisplaySurface>(*font, device);
  // The page runs on the browser's one thread: its build has no threads.
  RunSettings settings;
  settings.thread_count = 1;
  settings.view = view;
  auto state = std::make_unique<SimulationState>();
  try {
    run_simulation(*screen, *state, settings);
  } catch (const ProgramExit&) {
  }
  device.program_ended();
  return 0;
}
