#include "app/options.h"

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
    "  --keyboard         answers typed in the window even when standard input is\n"
    "                     not a terminal, and the closing prompt waits for a key\n"
    "  --record FILE      write the run screen as an animated GIF\n"
    "  --record-every N   keep every Nth step in the recording (default 1)\n"
    "  --record-fps F     steps a second the recording plays (default 60)\n"
    "  --dump FILE        write the state where the run ends as CSV\n"
    "  --dump-every N     and the state every N steps before, into the same file\n"
    "  --stats            at the end, tell how many stars are bound, captured, escaping\n"
    "  --threads N        compute the stars on N threads (1 to 64; default: the\n"
    "                     machine's cores, at most 8); the picture is the same\n"
    "                     for every count\n"
    "  --hold             after the last step, keep the picture until a key; Left,\n"
    "                     Right, Page Up, Page Down, Home and End show the run's\n"
    "                     steps again\n"
    "  --again            after the run, keep the picture as --hold does; Enter runs\n"
    "                     again, each question offering its last answer to edit\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Keys in the window, kept from the program as the PC's firmware kept them:\n"
    "  Pause              hold everything until the next key\n"
    "  Print Screen, F12  write the screen as torvan-DATE-TIME.png here (with\n"
    "                     --keyboard, in the desktop's pictures folder)\n";

namespace {

// The number of a sharing option: a step interval from 1 to 32767, or a
// playing rate above 0 and at most 1000 steps a second.
bool parse_share_number(const std::string& option, const std::string& text, CaptureSettings& share,
                        std::string& error) {
  const char* end = text.data() + text.size();
  if (option == "--record-fps") {
    double fps = 0.0;
    const auto [last, failed] = std::from_chars(text.data(), end, fps);
    if (failed != std::errc{} || last != end || !(fps > 0.0 && fps <= 1000.0)) {
      error = "--record-fps takes a number above 0 and at most 1000, not '" + text + "'";
      return false;
    }
    share.record_fps = fps;
    return true;
  }
  int n = 0;
  const auto [last, failed] = std::from_chars(text.data(), end, n);
  if (failed != std::errc{} || last != end || n < 1 || n > 32767) {
    error = option + " takes a whole number from 1 to 32767, not '" + text + "'";
    return false;
  }
  (option == "--record-every" ? share.record_every : share.dump_every) = n;
  return true;
}

// An interval or a rate without its file would be ignored without a word.
std::string share_options_error(const CaptureSettings& share) {
  const CaptureSettings defaults;
  if (share.record.empty() && (share.record_every != defaults.record_every || share.record_fps != defaults.record_fps)) {
    return "--record-every and --record-fps need --record";
  }
  if (share.dump.empty() && share.dump_every != defaults.dump_every) return "--dump-every needs --dump";
  return "";
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // A value that looks like an option is one: `--snapshot --headless` is a
    // forgotten file name, not a file called "--headless".
    auto value = [&](std::string& out, const char* what = "a value") {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty() || arguments[i + 1][0] == '-') {
        parsed.error = a + " needs " + what;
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
      if (!value(o.snapshot, "a file name")) return parsed;
    } else if (a == "--snapshot-on-wait") {
      if (!value(o.snapshot_on_wait, "a file name")) return parsed;
    } else if (a == "--keyboard") {
      o.keyboard = true;
    } else if (a == "--scale") {
      std::string text;
      if (!value(text, "a whole number from 1 to 8")) return parsed;
      int n = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (error != std::errc{} || end != text.data() + text.size() || n < 1 || n > 8) {
        parsed.error = "--scale takes a whole number from 1 to 8, not '" + text + "'";
        return parsed;
      }
      o.scale = n;
    } else if (a == "--record") {
      if (!value(o.capture.record, "a file name")) return parsed;
    } else if (a == "--dump") {
      if (!value(o.capture.dump, "a file name")) return parsed;
    } else if (a == "--record-every" || a == "--record-fps" || a == "--dump-every") {
      std::string text;
      if (!value(text) || !parse_share_number(a, text, o.capture, parsed.error)) return parsed;
    } else if (a == "--stats") {
      o.capture.stats = true;
    } else if (a == "--threads") {
      std::string text;
      if (!value(text, "a whole number from 1 to 64")) return parsed;
      int n = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (error != std::errc{} || end != text.data() + text.size() || n < 1 || n > 64) {
        parsed.error = "--threads takes a whole number from 1 to 64, not '" + text + "'";
        return parsed;
      }
      o.threads = n;
    } else if (a == "--hold") {
      o.hold = true;
    } else if (a == "--again") {
      o.again = true;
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
  // Without a window there is nowhere to type.
  if (o.keyboard && o.headless) {
    parsed.error = "--keyboard needs the window, not --headless";
    return parsed;
  }
  if (o.again && o.headless) {
    parsed.error = "--again needs the window, not --headless: there is no held picture to press Enter on";
    return parsed;
  }
  parsed.error = share_options_error(o.capture);
  return parsed;
}

}  // namespace torvan
