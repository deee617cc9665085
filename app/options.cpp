/*
 * Reads the command line into Options, or into one error text, and writes the help, both from a
 * single table of rules. parse_options goes through the arguments from left to right, finds each
 * option's rule, reads its operand by the rule's kind and range, and lets the rule's function
 * store the value. Conditions that involve several options wait for combination_error after the
 * last argument, so the order of the options does not matter to them. Parsing stops at the first
 * error, and the caller must look at `error` before using the options.
 */
#include "app/options.h"

#include <charconv>
#include <cstdio>
#include <set>

#include "app/exit_status.h"
#include "capture/recording_format.h"
#include "sim/step_engine.h"
#include "sim/time_step.h"

namespace torvan {
namespace {

// The bounds and the operand's name are fillers here: parse_options reads no operand for this
// kind, and usage_text prints none when the name is empty.
constexpr OptionRule flag(std::string_view name, std::string_view help, void (*apply)(Options&, const OptionValue&)) {
  return {name, OperandKind::none, "", 0.0, 0.0, help, apply};
}

// The kind does more than name the operand: parse_options adds each option of this kind to
// `outputs`, the list later searched for two outputs on one file. An option that writes a file has
// to be made with this helper to be in that search.
constexpr OptionRule output(std::string_view name, std::string_view help, void (*apply)(Options&, const OptionValue&)) {
  return {name, OperandKind::output, "FILE", 0.0, 0.0, help, apply};
}

// For values that are not files to be written. --sweep takes a FILE as well, but reads it, so it
// is a text and stays out of `outputs`.
constexpr OptionRule text(std::string_view name, std::string_view operand, std::string_view help,
                          void (*apply)(Options&, const OptionValue&)) {
  return {name, OperandKind::text, operand, 0.0, 0.0, help, apply};
}

// The bounds are stored as doubles, so that one rule type serves counts and real numbers; a double
// holds every 32-bit int exactly, so no bound shifts.
constexpr OptionRule count(std::string_view name, std::string_view operand, int low, int high, std::string_view help,
                           void (*apply)(Options&, const OptionValue&)) {
  return {name, OperandKind::count, operand, double(low), double(high), help, apply};
}

constexpr OptionRule real(std::string_view name, std::string_view operand, double low, double high,
                          std::string_view help, void (*apply)(Options&, const OptionValue&)) {
  return {name, OperandKind::real, operand, low, high, help, apply};
}

// The range --record-fps is read in: that of the format a recording is made
// in unless told otherwise; the rules after the table hold the value to the
// chosen format's.
constexpr RecordingLimits default_recording_limits = recording_format(default_record_format).limits;

// The order here is the order in the help. The functions capture nothing, as they must convert to
// plain function pointers, and so reach the options only through `o`. They return nothing either:
// a value that only its own parser can judge, as for --views and --colour, leaves its complaint in
// `view_error` for combination_error to report. The vector is never changed, so pointers to its
// rules stay valid.
const std::vector<OptionRule> rules = {
    flag("--headless", "no window; answers are read as lines from standard input",
         [](Options& o, const OptionValue&) { o.headless = true; }),
    flag("--fast", "do not pace the run: draw steps as fast as the machine can",
         [](Options& o, const OptionValue&) { o.fast = true; }),
    count("--scale", "N", 1, largest_scale, "show each pixel as N x N screen pixels ({range})",
          [](Options& o, const OptionValue& v) { o.scale = v.count; }),
    output("--snapshot", "when the program ends, write the last graphics screen as PNG",
           [](Options& o, const OptionValue& v) { o.snapshot = v.text; }),
    output("--snapshot-on-wait", "write the screen as PNG each time a key is awaited",
           [](Options& o, const OptionValue& v) { o.snapshot_on_wait = v.text; }),
    flag("--keyboard",
         "answers typed in the window even when standard input is\n"
         "not a terminal, and the closing prompt waits for a key",
         [](Options& o, const OptionValue&) { o.keyboard = true; }),
    output("--record", "write the run screen as an animated GIF",
           [](Options& o, const OptionValue& v) { o.capture.record = v.text; }),
    count("--record-every", "N", 1, longest_step_interval, "keep every Nth step in the recording (default 1)",
          [](Options& o, const OptionValue& v) { o.capture.record_every = v.count; }),
    real("--record-fps", "F", default_recording_limits.slowest_fps(1), default_recording_limits.fastest_fps,
         "steps a second the recording plays (default 60)",
         [](Options& o, const OptionValue& v) { o.capture.record_fps = v.real; }),
    output("--dump", "write the state where the run ends as CSV",
           [](Options& o, const OptionValue& v) { o.capture.dump = v.text; }),
    count("--dump-every", "N", 1, longest_step_interval, "and the state every N steps before, into the same file",
          [](Options& o, const OptionValue& v) { o.capture.dump_every = v.count; }),
    output("--shares",
           "write the four shares of --stats and the centres'\n"
           "distance at every step as CSV",
           [](Options& o, const OptionValue& v) { o.capture.shares = v.text; }),
    count("--shares-every", "N", 1, longest_step_interval, "a row of --shares every N steps, and the last",
          [](Options& o, const OptionValue& v) { o.capture.shares_every = v.count; }),
    flag("--stats",
         "at the end, tell how many stars are bound, captured, bound\n"
         "to the pair and escaping",
         [](Options& o, const OptionValue&) { o.capture.stats = true; }),
    count("--threads", "N", 1, max_thread_count,
          "compute the stars on N threads ({range}; default: the\n"
          "machine's cores, at most 8); the picture is the same\n"
          "for every count",
          [](Options& o, const OptionValue& v) { o.threads = v.count; }),
    count("--substeps", "N", 1, max_substeps,
          "take each step as N steps of 1/N time units, N a power\n"
          "of two from 1 (default) to 64; one frame a step still",
          [](Options& o, const OptionValue& v) { o.substeps = v.count; }),
    real("--phase", "F", 0.0, 1.0,
         "turn every ring by F of its star spacing at the set-up,\n"
         "0 (default) to below 1",
         [](Options& o, const OptionValue& v) { o.phase = static_cast<float>(v.real); }),
    flag("--hold",
         "after the last step, keep the picture until a key; Left,\n"
         "Right, Page Up, Page Down, Home and End show the run's\n"
         "steps again",
         [](Options& o, const OptionValue&) { o.hold = true; }),
    flag("--again",
         "after the run, keep the picture as --hold does; Enter runs\n"
         "again, each question offering its last answer to edit",
         [](Options& o, const OptionValue&) {
           o.again = true;
           o.capture.runs_named = true;
         }),
    text("--views", "LEFT,RIGHT",
         "the two panels, each a plane (xy, xz, yz) or the view of\n"
         "an eye at AZIMUTH/ELEVATION in whole degrees (0 to 360,\n"
         "-90 to 90; 0/0 is xz, 90/0 yz, 0/90 xy); default xy,xz",
         [](Options& o, const OptionValue& v) { parse_view_option("--views", v.text, o.view, o.view_error); }),
    real("--zoom", "F", smallest_zoom, largest_zoom,
         "magnify the panels F times about the centre of mass\n"
         "({range}; default 1)",
         [](Options& o, const OptionValue& v) { o.view.zoom = static_cast<float>(v.real); }),
    text("--colour", "KIND",
         "colour the stars: single (default), ring (the ring each\n"
         "started in) or fate (bound to the target, captured by\n"
         "the intruder, bound to the pair or escaping, at each\n"
         "step), with a key",
         [](Options& o, const OptionValue& v) { parse_view_option("--colour", v.text, o.view, o.view_error); }),
    text("--example", "NAME",
         "run the example NAME that comes with the program (ring,\n"
         "bridge, whirlpool, ...); --example list lists them",
         [](Options& o, const OptionValue& v) { o.example = v.text; }),
    text("--orbit", "LIST",
         "print the six answers of an orbit as an answer file and\n"
         "exit; LIST is name=value,... of pericentre (needed),\n"
         "eccentricity (1), inclination (0), argument (0),\n"
         "distance (60), mass-ratio (1), rings (20), stars (60),\n"
         "steps (as long again past the pericentre)",
         [](Options& o, const OptionValue& v) { o.orbit = v.text; }),
    text("--sweep", "FILE",
         "run every cell of a sweep description headless, side by\n"
         "side on the cores (--threads N: N at a time), into\n"
         "--out's folder",
         [](Options& o, const OptionValue& v) { o.sweep = v.text; }),
    text("--out", "DIR", "the sweep's folder: cells.csv, map.png, plot.png, atlas.png",
         [](Options& o, const OptionValue& v) { o.out = v.text; }),
    flag("--commands", "with --sweep: print one command per missing cell",
         [](Options& o, const OptionValue&) { o.commands = true; }),
    flag("--slurm", "with --sweep: write DIR/sweep.sbatch, a Slurm job array",
         [](Options& o, const OptionValue&) { o.slurm = true; }),
    flag("--collect", "with --sweep: merge DIR/rows/ into cells.csv and draw",
         [](Options& o, const OptionValue&) { o.collect = true; }),
    count("--cell", "N", 1, 100000, "with --sweep: run cell N alone into its row in DIR/rows/",
          [](Options& o, const OptionValue& v) { o.cell = v.count; }),
    flag("--help", "show this help and exit", [](Options& o, const OptionValue&) { o.help = true; }),
    flag("--version", "show the version and exit", [](Options& o, const OptionValue&) { o.version = true; }),
};

// At most six digits, as a reader wants a bound: 1000, 0.0015259.
std::string number_text(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}

std::string range_text(const OptionRule& rule) { return number_text(rule.low) + " to " + number_text(rule.high); }

const char* kind_name(OperandKind kind) { return kind == OperandKind::count ? "a count" : "a number"; }

const OptionRule* find_rule(std::string_view name) {
  // The short form is turned into the long one before the search, so the rule's name is what gets
  // recorded: "-h --help" counts as --help given twice.
  if (name == "-h") name = "--help";
  for (const OptionRule& rule : rules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

// The operand after `rule`'s name; empty `error` when it is one of its kind.
OptionValue read_operand(const OptionRule& rule, const std::string* next, std::string& error) {
  OptionValue value;
  const std::string name(rule.name);
  // Decides what a leading '-' means. "--scale -5" goes on to be read and is refused as out of
  // range, while "--scale --fast" is told that --scale needs a count.
  const bool numeric = rule.kind == OperandKind::count || rule.kind == OperandKind::real;
  // A name that looks like an option is one: `--snapshot --headless` is a
  // forgotten file name, not a file called "--headless". A number may start
  // with '-', and is then named as a number out of its range.
  if (next == nullptr || next->empty() || ((*next)[0] == '-' && (!numeric || next->starts_with("--")))) {
    // No text value begins with '-': one that does and is no option, as a
    // view "-30/0,xy", is named rather than called missing.
    if (rule.kind == OperandKind::text && next != nullptr && next->size() > 1 && !next->starts_with("--") &&
        find_rule(*next) == nullptr) {
      // Reached for "--views -30/0,xy", but not for "--views -h": that is an option, so the value
      // is called missing. A lone "-" counts as missing too.
      error = name + ": a value may not begin with '-', as '" + *next + "' does";
      return value;
    }
    error = name + " needs " +
            (numeric                            ? std::string(kind_name(rule.kind)) + " from " + range_text(rule)
             : rule.kind == OperandKind::output ? std::string("a file name")
                                                : std::string("a value"));
    return value;
  }
  // The text is kept for numbers as well, since the range error quotes it as typed. The pointers
  // below look into this copy, so it must not change while they are in use.
  value.text = *next;
  const char* first = value.text.data();
  const char* end = first + value.text.size();
  bool in_range = true;
  if (rule.kind == OperandKind::count) {
    const auto [last, failed] = std::from_chars(first, end, value.count);
    // The whole text has to be the number: "12x" stops before the end, "+5" is not accepted by
    // from_chars, and a count too large for the type sets `failed`. All of them get the same
    // message as a number outside the range, whose two ends are both allowed.
    in_range = failed == std::errc{} && last == end && value.count >= rule.low && value.count <= rule.high;
  } else if (rule.kind == OperandKind::real) {
    const auto [last, failed] = std::from_chars(first, end, value.real);
    // A "nan" can be read as a number, but fails both comparisons and is refused here.
    in_range = failed == std::errc{} && last == end && value.real >= rule.low && value.real <= rule.high;
  }
  if (!in_range) error = name + ": " + value.text + " is not " + kind_name(rule.kind) + " from " + range_text(rule);
  return value;
}

// What one option means only with another, or not at all beside it.
std::string combination_error(const Options& o, const std::set<std::string_view>& given) {
  // Looks at `given` as well as at the values, because a value equal to its default does not show
  // whether the option was typed. The checks run in order and the first that fails gives the
  // message; an empty string means the combination is accepted.
  if (given.contains("--help") || given.contains("--version")) {
    // Options cannot repeat, so the size of the set is the number of options typed; more than one
    // means that something stands beside --help or --version.
    if (given.size() > 1 || !o.answer_file.empty()) {
      return std::string(given.contains("--help") ? "--help" : "--version") + " takes no other arguments";
    }
    return "";
  }
  if (!o.view_error.empty()) return o.view_error;
  // 1/N is exact only for a power of two; a phase of 1 is the next star's place, as 0 is.
  if (!valid_substeps(o.substeps)) {
    return "--substeps: " + std::to_string(o.substeps) + " is not a power of two from 1 to " +
           std::to_string(max_substeps);
  }
  // The table's range lets 1 through, since its upper end is included, so it is refused here. The
  // test is on the float: 0.99999999 is below 1 as a double but rounds to 1.0f, and is refused as
  // well.
  if (!(o.phase < 1.0f)) return "--phase: the fraction must be below 1, not " + number_text(o.phase);
  // Without a window there is nowhere to type.
  if (o.keyboard && o.headless) return "--keyboard needs the window, not --headless";
  if (o.again && o.headless) return "--again needs the window, not --headless: there is no held picture to press Enter on";
  // A headless run never waits for a key, so the file would never be written.
  if (!o.snapshot_on_wait.empty() && o.headless) return "--snapshot-on-wait needs the window, not --headless";
  // An interval or a rate without its file would be ignored without a word.
  if (o.capture.record.empty() && (given.contains("--record-every") || given.contains("--record-fps"))) {
    return "--record-every and --record-fps need --record";
  }
  if (o.capture.dump.empty() && given.contains("--dump-every")) return "--dump-every needs --dump";
  if (o.capture.shares.empty() && given.contains("--shares-every")) return "--shares-every needs --shares";
  // A sweep's folder and its ways of running belong to a sweep.
  if (!o.sweep.empty() && o.out.empty()) return "--sweep needs --out DIR";
  // A typed --cell is at least 1 by its rule, so a cell above 0 means the option was given.
  if (o.sweep.empty() && (!o.out.empty() || o.commands || o.slurm || o.collect || o.cell > 0)) {
    return "--out, --commands, --slurm, --collect and --cell need --sweep";
  }
  // Each condition adds 0 or 1, so the sum is the number of these options present, and one test
  // covers every pair.
  if (int{o.commands} + int{o.slurm} + int{o.collect} + int{o.cell > 0} > 1) {
    return "--commands, --slurm, --collect and --cell exclude each other";
  }
  // The messages below rely on this: once both together are ruled out, an empty `orbit` means that
  // --sweep is the one to name.
  if (!o.orbit.empty() && !o.sweep.empty()) return "--orbit and --sweep exclude each other";
  // An example is an answer file, found by its name.
  if (!o.example.empty() && (!o.answer_file.empty() || !o.orbit.empty() || !o.sweep.empty())) {
    // The answer file seen here is one typed on the command line; the example's own path is filled
    // in by the caller after parsing.
    return "--example is the run's answer file: no other answer file, --orbit or --sweep";
  }
  // Neither is a run of the screen, so nothing of a run's would be written.
  if ((!o.orbit.empty() || !o.sweep.empty()) &&
      (!o.snapshot.empty() || !o.snapshot_on_wait.empty() || !o.capture.record.empty() || !o.capture.dump.empty() ||
       o.capture.stats || o.hold || o.again || o.keyboard)) {
    return std::string(o.orbit.empty() ? "--sweep" : "--orbit") +
           " runs no screen: no --snapshot, --snapshot-on-wait, --record, --dump, --stats, --hold, --again or "
           "--keyboard";
  }
  // A sweep's cells take theirs from its description.
  if ((!o.orbit.empty() || !o.sweep.empty()) &&
      (given.contains("--substeps") || given.contains("--phase") || given.contains("--shares"))) {
    return std::string(o.orbit.empty() ? "--sweep" : "--orbit") + " runs no screen: no --substeps, --phase or --shares";
  }
  if ((!o.orbit.empty() || !o.sweep.empty()) && !o.answer_file.empty()) {
    return std::string(o.orbit.empty() ? "--sweep" : "--orbit") + " takes no answer file";
  }
  const RecordingFormat& recording = recording_format(o.capture.record_format);
  // The slowest rate depends on --record-every, which may be typed after --record-fps, so it can
  // only be checked now. The table used the limit for an interval of 1.
  if (o.capture.record_fps < recording.limits.slowest_fps(o.capture.record_every)) {
    return "--record-fps: " + number_text(o.capture.record_fps) + " steps a second with --record-every " +
           std::to_string(o.capture.record_every) + " holds a frame longer than " + recording.named_as + " can (" +
           number_text(double(recording.limits.longest_delay) / recording.limits.ticks_per_second) +
           " s); the slowest is " + number_text(recording.limits.slowest_fps(o.capture.record_every));
  }
  return "";
}

}  // namespace

const std::vector<OptionRule>& option_rules() { return rules; }

ParsedOptions parse_options(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  // Holds views of the rules' names, which are literals, not of the arguments, so that each option
  // is recorded under one spelling.
  std::set<std::string_view> given;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // Only the first "--" is a marker. A second one falls through to the next test and is taken as
    // a file named "--".
    if (!options_ended && a == "--") {
      options_ended = true;
      continue;
    }
    // The empty argument is refused first, even after "--": an empty `answer_file` stands for none
    // given, so storing it would silently lose the argument. A lone "-" before the marker is
    // looked up as an option and found unknown.
    if (options_ended || a.empty() || a[0] != '-') {
      if (a.empty()) {
        parsed.error = "an empty argument is no answer file";
        return parsed;
      }
      if (!o.answer_file.empty()) {
        parsed.error = "one answer file only, not also '" + a + "'";
        return parsed;
      }
      o.answer_file = a;
      continue;
    }
    const OptionRule* rule = find_rule(a);
    if (rule == nullptr) {
      parsed.error = "unknown option '" + a + "'";
      return parsed;
    }
    // Repeating is refused even with the same value, so "--scale 2 --scale 2" is an error. This
    // also keeps a second file name from replacing the first while both stand in `outputs`.
    if (!given.insert(rule->name).second) {
      parsed.error = std::string(rule->name) + " given twice";
      return parsed;
    }
    OptionValue value;
    if (rule->kind != OperandKind::none) {
      // The last argument has nothing after it, and a null pointer tells read_operand so.
      value = read_operand(*rule, i + 1 < arguments.size() ? &arguments[i + 1] : nullptr, parsed.error);
      if (!parsed.error.empty()) return parsed;
      // Steps over the operand, which would otherwise be read as the answer file on the next turn.
      ++i;
    }
    // Runs only once the operand has passed its own checks, so the rule's function can store it
    // without testing the range again.
    rule->apply(o, value);
    if (rule->kind == OperandKind::output) parsed.outputs.push_back({std::string(rule->name), value.text});
  }
  // Comes after the loop because it needs every option in place: --record-every may stand before
  // the --record it depends on.
  parsed.error = combination_error(o, given);
  return parsed;
}

std::string usage_text() {
  std::string text =
      "Usage: torvan [OPTION]... [--] [ANSWER-FILE]\n"
      "Watch a disc galaxy meet an intruder. The program asks six questions\n"
      "(answers from the keyboard, or one per line when standard input is not a\n"
      "terminal), then shows the encounter step by step. Any key ends the run.\n"
      "An ANSWER-FILE gives the six answers, one a line, as redirected input would;\n"
      "the keyboard stays the keyboard. Each option is given at most once; after\n"
      "'--' every argument is the answer file, even one that begins with '-'.\n"
      "\n";
  constexpr std::size_t help_column = 21;
  for (const OptionRule& rule : rules) {
    std::string head = "  " + std::string(rule.name);
    if (!rule.operand.empty()) head.append(1, ' ').append(rule.operand);
    std::string help(rule.help);
    // Puts the rule's own bounds in the text, so help and check cannot disagree: "({range})" with
    // bounds 1 and 64 becomes "(1 to 64)". It is done before the text is cut into lines, and only
    // the first mark is replaced.
    if (const std::size_t at = help.find("{range}"); at != std::string::npos) help.replace(at, 7, range_text(rule));
    // A long name takes a line of its own.
    if (head.size() + 1 > help_column) {
      text += head + "\n";
      head.clear();
    }
    std::size_t start = 0;
    for (;;) {
      const std::size_t line_end = help.find('\n', start);
      // Pads the name on the first turn; afterwards `head` is empty and becomes 21 spaces, which
      // lines the later rows up under the first. On the last row `line_end` is npos, and substr
      // takes whatever is left.
      head.resize(help_column, ' ');
      text += head + help.substr(start, line_end - start) + "\n";
      head.clear();
      if (line_end == std::string::npos) break;
      start = line_end + 1;
    }
  }
  text +=
      "\n"
      "Keys in the window, kept from the program as the PC's firmware kept them:\n"
      "  Pause              hold everything until the next key\n"
      "  Print Screen, F12  write the screen as torvan-DATE-TIME.png here (with\n"
      "                     --keyboard, in the desktop's pictures folder)\n"
      "\n";
  return text + exit_status_text();
}

}  // namespace torvan
