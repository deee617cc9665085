// The option parser over any command line (arguments split at zero bytes):
// it either understands the line, with values in their ranges and no file
// name that is an option, or says what is wrong; never both, never neither.
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.h"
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
               parsed.error.starts_with("one answer file only, not also '"));
    return 0;
  }
  const Options& o = parsed.options;
  FUZZ_CHECK(o.scale >= 0 && o.scale <= 8);
  FUZZ_CHECK(o.threads >= 0 && o.threads <= 64);
  for (const std::string* name : {&o.snapshot, &o.snapshot_on_wait, &o.capture.record, &o.capture.dump, &o.answer_file}) {
    FUZZ_CHECK(name->empty() || (*name)[0] != '-');
  }
  for (const std::string& a : arguments) FUZZ_CHECK(!a.empty());
  const ParsedOptions again = parse_options(arguments);
  FUZZ_CHECK(again.error.empty() && again.options.snapshot == o.snapshot && again.options.scale == o.scale);
  return 0;
}
