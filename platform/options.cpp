#include "platform/options.h"

#include <charconv>

namespace torvan {

const char* const usage_text =
    "Usage: torvan [OPTION]... [ANSWER-FILE]\n"
    "Watch a disc galaxy meet an intruder. The program asks six questions\n"
    "(answers from the keyboard, or one per line when standard input is not a\n"
    "terminal), then shows the encounter step by step. Any key ends the run.\n"
    "An ANSWER-FILE gives the six answers, one a line, as redirected input would;\n"
    "the keyboard stays the keyboard.\n"
    "\n"
    "  --headless         no window; answers are read as lines from standard input\n"
    "  --fast             do not pace the run: draw steps as fast as the machine can\n"
    "  --scale N          show each pixel as N x N screen pixels (1 to 8)\n"
    "  --snapshot FILE    when the program ends, write the last graphics screen as PNG\n"
    "  --snapshot-on-wait FILE\n"
    "                     write the screen as PNG each time a key is awaited\n"
    "  --hold             after the last step, keep the picture until a key\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Keys in the window, kept from the program as the PC's firmware kept them:\n"
    "  Pause              hold everything until the next key\n"
    "  Print Screen       write the screen as torvan-DATE-TIME.png here\n";

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        parsed.error = "option " + a + " needs a value";
        return false;
      }
      out = arguments[++i];
      return true;
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--fast") {
      o.fast = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--snapshot") {
      if (!value(o.snapshot)) return parsed;
    } else if (a == "--snapshot-on-wait") {
      if (!value(o.snapshot_on_wait)) return parsed;
    } else if (a == "--scale") {
      std::string text;
      if (!value(text)) return parsed;
      int n = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (error != std::errc{} || end != text.data() + text.size() || n < 1 || n > 8) {
        parsed.error = "--scale takes a whole number from 1 to 8, not '" + text + "'";
        return parsed;
      }
      o.scale = n;
    } else if (a == "--hold") {
      o.hold = true;
    } else if (!a.empty() && a[0] != '-') {
      if (!o.answer_file.empty()) {
        parsed.error = "one answer file only, not also '" + a + "'";
        return parsed;
      }
      o.answer_file = a;
    } else {
      parsed.error = "unknown option '" + a + "'";
      return parsed;
    }
  }
  return parsed;
}

}  // namespace torvan
