// The picture formatter: any picture text parses, and every field's text is
// either exactly the field's width, reading back as the value rounded to the
// field's decimals, or the overflow form that starts with '%'.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/picture_format.h"
#include "fuzz/fuzz_check.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  NumericValue value;
  if (data[0] & 1) {
    float f;
    std::memcpy(&f, data + 1, sizeof f);
    if (!std::isfinite(f)) return 0;  // no stored single of the program is infinite or NaN
    value = f;
  } else {
    value = static_cast<std::int16_t>(data[1] | (data[2] << 8));
  }
  const std::string_view text(reinterpret_cast<const char*>(data + 5), size - 5);
  PictureFormat picture;
  parse_picture(text, picture);
  PictureFormat again = parse_picture(text);
  FUZZ_CHECK(again.elements == picture.elements);
  for (const PictureElement& element : picture.elements) {
    if (!element.is_field) continue;
    const NumericField& field = element.field;
    const int width = field.positions_before_point + (field.has_point ? 1 : 0) + field.decimals;
    // The screen's writer refuses wider fields before formatting them.
    if (width > widest_field) continue;
    const FieldText out = format_in_field(field, value);
    const std::string_view s = out.view();
    FUZZ_CHECK(!s.empty());
    FUZZ_CHECK(s.find_first_not_of("0123456789 +-.%E") == std::string_view::npos);
    if (s[0] == '%') {
      FUZZ_CHECK(s.find('E') != std::string_view::npos || s.size() > static_cast<std::size_t>(width));
      continue;
    }
    FUZZ_CHECK(s.size() == static_cast<std::size_t>(width));
    const std::string digits(s);
    const double shown = std::strtod(digits.c_str(), nullptr);
    const double exact = std::holds_alternative<float>(value) ? static_cast<double>(std::get<float>(value))
                                                              : static_cast<double>(std::get<std::int16_t>(value));
    // Sixteen significant digits are formatted; the rest of a single is noise.
    const double allowed = 0.5 * std::pow(10.0, -field.decimals) * (1 + 1e-9) + std::fabs(exact) * 1e-15;
    FUZZ_CHECK(std::fabs(shown - exact) <= allowed);
  }
  return 0;
}
