#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "screen/display_surface.h"
#include "platform/font_file.h"
#include "base/fatal_error.h"
#include "platform/headless_device.h"
#include "platform/options.h"
#include "console/program_end.h"
#include "app/run_driver.h"
#include "platform/snapshot.h"
#include "platform/window_device.h"

using namespace torvan;

namespace {

// A screen that cannot be set up: there is no screen to report on, so what
// went wrong and what the user can do about it go to standard error. The
// report line goes where every other report goes for a reader of standard
// output (headless, or output not a terminal), else to standard error.
int screen_not_set_up(const std::string& why, const char* advice, bool report_on_stdout) {
  const FatalError error{error_number::illegal_function_call, where::set_graphics_mode};
  std::fprintf(stderr, "torvan: %s\n", why.c_str());
  if (advice != nullptr) std::fprintf(stderr, "torvan: %s\n", advice);
  std::fprintf(report_on_stdout ? stdout : stderr, "%s\n", error_report_line(error).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ignore_broken_pipes();
  const ParsedOptions parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "torvan: %s\nTry 'torvan --help' for more information.\n", parsed.error.c_str());
    return 2;
  }
  const Options& options = parsed.options;
  if (options.help) {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (options.version) {
    std::puts("torvan 1.0.0");
    return 0;
  }

  const std::optional<Font> font = read_font_file(default_font_path);
  if (!font) {
    return screen_not_set_up(std::string("cannot read the console font ") + default_font_path,
                             "it comes with Debian's console-data package",
                             options.headless || isatty(STDOUT_FILENO) == 0);
  }

  catch_interrupts();
  const bool stdin_terminal = isatty(STDIN_FILENO) != 0;
  const bool stdout_terminal = isatty(STDOUT_FILENO) != 0;
  std::unique_ptr<ScreenDevice> device;
  if (options.headless) {
    device = std::make_unique<LineInputDevice>(std::cin, &std::cout);
  } else {
    WindowOptions w;
    w.scale = options.scale;
    w.fast = options.fast;
    w.answers = stdin_terminal ? nullptr : &std::cin;
    w.stdio_interactive = stdin_terminal && stdout_terminal;
    w.stdout_terminal = stdout_terminal;
    w.snapshot_on_wait = options.snapshot_on_wait;
    std::string why_not;
    device = WindowDevice::open(w, why_not);
    if (!device) {
      return screen_not_set_up("cannot open a window: " + why_not,
                               "to run without a window, use --headless (answers from standard input)",
                               !stdout_terminal);
    }
  }

  auto screen = std::make_unique<DisplaySurface>(*font, *device);
  try {
    run_simulation(*screen);
  } catch (const ProgramExit&) {
  }
  std::string why;
  if (!options.snapshot.empty() && !write_snapshot_png(screen->raster(), options.snapshot, why)) {
    std::fprintf(stderr, "torvan: cannot write the snapshot %s: %s\n", options.snapshot.c_str(), why.c_str());
  }
  return 0;
}
