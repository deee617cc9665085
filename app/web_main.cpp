// The program's entry in a browser page. The page passes --hold when its link
// asks for it; the answers of a link the page types in itself.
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
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--hold") options.hold = true;
  }
  WebDevice device(options);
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
  auto state = std::make_unique<SimulationState>();
  try {
    run_simulation(*screen, *state, settings);
  } catch (const ProgramExit&) {
  }
  device.program_ended();
  return 0;
}
