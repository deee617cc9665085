/*
 * Reads the command line from left to right into Options and stops at the first argument it cannot
 * accept. Success is told only by an empty error; after a failure the options set so far remain in
 * the result. A repeated option overwrites its earlier value.
 */
#include "platform/options.h"

#include <charconv>

namespace torvan {

const char* const usage_text =
    "Usage: torvan [OPTION]...\n"
    "Watch a disc galaxy meet an intruder. The program asks six questions\n"
    "(answers from the keyboard, or one per line when standard input is not a\n"
    "terminal), then shows the encounter step by step. Any key ends the run.\n"
    "\n"
    "  --headless         no window; answers are read as lines from standard input\n"
    "  --fast             do not pace the run: draw steps as fast as the machine can\n"
    "  --scale N          show each pixel as N x N screen pixels (1 to 8)\n"
    "  --snapshot FILE    when the program ends, write the last graphics screen as PNG\n"
    "  --snapshot-on-wait FILE\n"
    "                     write the screen as PNG each time a key is awaited\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n";

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  // An alias into parsed, so that each early return carries what was set before it.
  Options& o = parsed.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // A value that looks like an option is one: `--snapshot --headless` is a
    // forgotten file name, not a file called "--headless".
    auto value = [&](std::string& out, const char* what = "a value") {
      // Only the next argument can be the value; "--scale=2" is therefore an unknown option. A
      // file name that starts with a dash has to be written as "./-name".
      if (i + 1 >= arguments.size() || arguments[i + 1].empty() || arguments[i + 1][0] == '-') {
        parsed.error = a + " needs " + what;
        return false;
      }
      // Moves the loop's own index on, so the value is not read again as an option.
      out = arguments[++i];
      return true;
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--fast") {
      o.fast = true;
    } else if (a == "--help" || a == "-h") {
      // Parsing goes on after this, so an unknown option later in the line still gives an error.
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--snapshot") {
      if (!value(o.snapshot, "a file name")) return parsed;
    } else if (a == "--snapshot-on-wait") {
      if (!value(o.snapshot_on_wait, "a file name")) return parsed;
    } else if (a == "--scale") {
      std::string text;
      if (!value(text, "a whole number from 1 to 8")) return parsed;
      int n = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
      // The end check refuses trailing text: "2x" parses as 2 but stops at the x. "9" fails the
      // range and "+2" does not parse at all, while "-2" was already turned away by value().
      if (error != std::errc{} || end != text.data() + text.size() || n < 1 || n > 8) {
        parsed.error = "--scale takes a whole number from 1 to 8, not '" + text + "'";
        return parsed;
      }
      o.scale = n;
    } else {
      parsed.error = "unknown option '" + a + "'";
      return parsed;
    }
  }
  return parsed;
}

}  // namespace torvan
