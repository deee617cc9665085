// The sweep description's reader over any text: it either gives one or two
// quantities and every cell of them, each with six answer lines a run takes,
// or says what is wrong, naming the description, with no control character
// of the text in what it says; never both, never neither, and the same
// every time.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "sweep/cell_run.h"
#include "sweep/sweep_description.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A base's relative path starts in a folder that is not there: the
  // target reads no file of the machine's by a name the input makes up.
  const std::string folder = "/nonexistent-torvan-fuzz";
  SweepDescription d;
  std::string error;
  const bool read = parse_sweep_description(text, "d.txt", folder, d, error);
  SweepDescription again;
  std::string error_again;
  FUZZ_CHECK(parse_sweep_description(text, "d.txt", folder, again, error_again) == read && error_again == error);
  if (!read) {
    FUZZ_CHECK(error.starts_with("d.txt:") || error.starts_with("d.txt "));
    for (const char c : error) FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 || c == '\t');
    return 0;
  }
  FUZZ_CHECK(error.empty());
  FUZZ_CHECK(d.quantities.size() == 1 || d.quantities.size() == 2);
  std::size_t count = 1;
  for (const SweepQuantity& q : d.quantities) {
    FUZZ_CHECK(!q.values.empty() && q.values.size() <= 1000);
    count *= q.values.size();
  }
  FUZZ_CHECK(d.cells.size() == count && count <= 100000);
  for (const SweepCell& cell : d.cells) {
    FUZZ_CHECK(cell.values.size() == d.quantities.size());
    // Six lines, each one the run's question takes as it is.
    std::size_t start = 0;
    for (const std::span<const NumericItemKind> kind : answer_kinds) {
      const std::size_t end = cell.answers.find('\n', start);
      FUZZ_CHECK(end != std::string::npos);
      FUZZ_CHECK(convert_numeric_line(cell.answers.substr(start, end - start), kind).accepted);
      start = end + 1;
    }
    FUZZ_CHECK(start == cell.answers.size());
  }
  return 0;
}
