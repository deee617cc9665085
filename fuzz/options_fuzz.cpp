// The option parser over any command line (arguments split at zero bytes):
// it either understands the line, with values in their ranges, no file name
// that is an option and no option given twice, or says what is wrong; never
// both, never neither. The outputs it lists are refused as one file whenever
// two of them name it, however differently.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/output_clash.h"
#include "sim/step_engine.h"
#include "fuzz/fuzz_check.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  const ParsedOptions parsed = parse_options(arguments);
  if (!parsed.error.empty()) {
    // Every complaint names the option or the argument it is about.
    FUZZ_CHECK(parsed.error.starts_with("--") || parsed.error.starts_with("unknown option '") ||
               parsed.error.starts_with("one answer file only, not also '") ||
               parsed.error == "an empty argument is no answer file");
    return 0;
  }
  // Before "--" an argument that starts with '-' is an option, never an
  // operand, and each option is there once.
  std::set<std::string> names;
  bool options_ended = false;
  for (const std::string& a : arguments) {
    if (a == "--") {
      options_ended = true;
      break;
    }
    if (!a.empty() && a[0] == '-') FUZZ_CHECK(names.insert(a == "-h" ? "--help" : a).second);
  }
  const Options& o = parsed.options;
  FUZZ_CHECK(o.scale >= 0 && o.scale <= largest_scale);
  FUZZ_CHECK(o.threads >= 0 && o.threads <= max_thread_count);
  FUZZ_CHECK(o.view.zoom >= smallest_zoom && o.view.zoom <= largest_zoom);
  FUZZ_CHECK(o.view.panels[0].place.left_of_divider && !o.view.panels[1].place.left_of_divider);
  for (const Projection& panel : o.view.panels) {
    FUZZ_CHECK(!panel.turned || (panel.azimuth >= 0 && panel.azimuth <= 360 && panel.elevation >= -90 &&
                                 panel.elevation <= 90));
  }
  for (const std::string* name : {&o.snapshot, &o.snapshot_on_wait, &o.capture.record, &o.capture.dump}) {
    FUZZ_CHECK(name->empty() || (*name)[0] != '-');
  }
  FUZZ_CHECK(o.answer_file.empty() || o.answer_file[0] != '-' || options_ended);
  for (const std::string& a : arguments) FUZZ_CHECK(!a.empty());

  // Every output option given is listed, once.
  std::size_t output_options = 0;
  for (const OptionRule& rule : option_rules()) {
    if (rule.kind == OperandKind::output && names.contains(std::string(rule.name))) ++output_options;
  }
  FUZZ_CHECK(parsed.outputs.size() == output_options);
  std::set<std::string> paths;
  bool same_text = false;
  for (const NamedOutput& output : parsed.outputs) same_text |= !paths.insert(output.path).second;
  if (same_text) FUZZ_CHECK(!find_output_clash(parsed.outputs, {}).empty());
  // A second name of the same place is the same file.
  for (const NamedOutput& output : parsed.outputs) {
    const std::string again = output.path[0] == '/' ? "/." + output.path : "./" + output.path;
    FUZZ_CHECK(!find_output_clash({output, {"--other", again}}, {}).empty());
  }
  const ParsedOptions again = parse_options(arguments);
  FUZZ_CHECK(again.error.empty() && again.options.snapshot == o.snapshot && again.options.scale == o.scale);
  return 0;
}
