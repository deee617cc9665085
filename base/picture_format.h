// Numbers on the screen go through pictures: "#.##", "+##.##_,", "####".
// A picture is parsed once into literals and numeric fields; formatting a
// value in a field is a pure function from (field, value) to text. Writing
// through a picture onto the screen is console/picture_output.h.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/numeric_value.h"

namespace torvan {

struct NumericField {
  std::uint8_t positions_before_point = 0;  // one per '#' before the point, plus one for a leading '+'
  bool has_point = false;
  std::uint8_t decimals = 0;  // '#' after the point
  bool plus_sign = false;     // a sign for every value, not only for negative ones
  friend bool operator==(const NumericField&, const NumericField&) = default;
};

struct PictureElement {
  bool is_field = false;
  char literal = 0;  // when not a field
  NumericField field;
  friend bool operator==(const PictureElement&, const PictureElement&) = default;
};

struct PictureFormat {
  std::vector<PictureElement> elements;
};

// The text of one formatted field, without the picture's literals.
struct FieldText {
  std::array<char, 64> chars{};
  std::uint8_t length = 0;
  std::string_view view() const { return {chars.data(), length}; }
  void push(char c) {
    if (length < chars.size()) chars[length++] = c;
  }
};

// Parses into picture; reuses its storage, so a picture parsed again allocates nothing.
void parse_picture(std::string_view text, PictureFormat& picture);
PictureFormat parse_picture(std::string_view text);

// The widest field a picture can serve: positions before the point, the
// point and the decimals together.
inline constexpr int widest_field = 24;

FieldText format_in_field(const NumericField& field, NumericValue value);

}  // namespace torvan
