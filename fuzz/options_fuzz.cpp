// The option parser over any command line (arguments split at zero bytes):
// it either understands the line, with values in their ranges, no file name
// that is an option and no option given twice, or says what is wrong; never
// both, never neither.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/options.h"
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
  for (const std::string* name : {&o.snapshot, &o.snapshot_on_wait, &o.capture.record, &o.capture.dump}) {
    FUZZ_CHECK(name->empty() || (*name)[0] != '-');
  }
  FUZZ_CHECK(o.answer_file.empty() || o.answer_file[0] != '-' || options_ended);
  for (const std::string& a : arguments) FUZZ_CHECK(!a.empty());
  const ParsedOptions again = parse_options(arguments);
  FUZZ_CHECK(again.error.empty() && again.options.snapshot == o.snapshot && again.options.scale == o.scale);
  return 0;
}
