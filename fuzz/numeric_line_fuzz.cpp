// The number reader: the conversion of a line on its own, and the same line
// typed through the real editor and read by read_numeric_line, which must
// return exactly what the conversion accepts.
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "base/fatal_error.h"
#include "console/numeric_line.h"
#include "console/program_end.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_font.h"
#include "screen/display_surface.h"
#include "tests/support/scripted_device.h"

using namespace torvan;

namespace {

constexpr NumericItemKind one_integer[] = {NumericItemKind::integer16};
constexpr NumericItemKind one_single[] = {NumericItemKind::single};
constexpr NumericItemKind three_singles[] = {NumericItemKind::single, NumericItemKind::single,
                                             NumericItemKind::single};

bool same_values(const std::vector<NumericValue>& a, const std::vector<NumericValue>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].index() != b[i].index()) return false;
    if (const auto* f = std::get_if<float>(&a[i])) {
      if (std::bit_cast<std::uint32_t>(*f) != std::bit_cast<std::uint32_t>(std::get<float>(b[i]))) return false;
    } else if (std::get<std::int16_t>(a[i]) != std::get<std::int16_t>(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using Request = std::span<const NumericItemKind>;
  const Request request = data[0] % 3 == 0   ? Request(one_integer)
                          : data[0] % 3 == 1 ? Request(one_single)
                                             : Request(three_singles);
  const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);

  const LineConversion conversion = convert_numeric_line(line, request);
  if (conversion.accepted) {
    FUZZ_CHECK(conversion.message == 0);
    FUZZ_CHECK(conversion.values.size() == request.size());
    for (std::size_t i = 0; i < request.size(); ++i) {
      const bool is_integer = std::holds_alternative<std::int16_t>(conversion.values[i]);
      FUZZ_CHECK(is_integer == (request[i] == NumericItemKind::integer16));
      if (const auto* f = std::get_if<float>(&conversion.values[i])) FUZZ_CHECK(std::isfinite(*f));
    }
  } else {
    FUZZ_CHECK(conversion.values.empty());
    FUZZ_CHECK(conversion.message == 0 || conversion.message == error_number::overflow ||
               conversion.message == error_number::type_mismatch);
  }

  // Typed key by key: only lines the editor takes as they are (printable
  // bytes, at most 255 of them) must give the same answer.
  bool typeable = line.size() <= 255;
  for (unsigned char c : line) typeable = typeable && c >= 32;
  if (!typeable) return 0;
  testing::ScriptedDevice device;
  device.is_interactive = false;
  device.closed_when_keys_run_out = true;
  for (unsigned char c : line) device.keys.push_back(KeyText::character(c));
  device.keys.push_back(KeyText::character(13));
  DisplaySurface screen(fuzz::font(), device);
  screen.set_graphics_mode();
  screen.move_cursor(7, 23);
  try {
    const std::vector<NumericValue> values = read_numeric_line(screen, request);
    FUZZ_CHECK(conversion.accepted);
    FUZZ_CHECK(same_values(values, conversion.values));
  } catch (const ProgramExit&) {
    // Refused, then the keys ran out: a closed window ends the program.
    FUZZ_CHECK(!conversion.accepted);
  }
  const TextCell cursor = screen.cursor();
  FUZZ_CHECK(cursor.row >= 1 && cursor.row <= text_rows);
  FUZZ_CHECK(cursor.column >= 1 && cursor.column <= pending_wrap_column);
  return 0;
}
