// Formatting follows the digits of the value, not binary arithmetic: a single
// is first expanded to 16 significant decimal digits of its exact value, and
// every rounding after that is half away from zero on that digit string.
#include "base/picture_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace torvan {
namespace {

// A decimal value as 0.d1d2d3... x 10^n with no trailing zeros; no digits is zero.
struct Digits {
  std::array<char, 24> d{};
  int count = 0;
  int n = 0;
  bool negative = false;

  // Places outside the stored digits read as '0', both before the first digit and after the
  // trimmed end. With digits "5" and n = -1 (0.05), the decimals at(-1) and at(0) give "05".
  char at(int index) const { return index >= 0 && index < count ? d[index] : '0'; }
  bool zero() const { return count == 0; }
  void trim() {
    while (count > 0 && d[count - 1] == '0') --count;
  }
};

Digits digits_of(NumericValue value) {
  Digits out;
  if (const auto* integer = std::get_if<std::int16_t>(&value)) {
    if (*integer == 0) return out;
    out.negative = *integer < 0;
    char text[8];
    // Widening to int first keeps -32768 in range: its magnitude 32768 does not fit in 16 bits.
    const int length = std::snprintf(text, sizeof text, "%d", std::abs(int{*integer}));
    for (int i = 0; i < length; ++i) out.d[out.count++] = text[i];
    out.n = length;
  } else {
    const float single = std::get<float>(value);
    // Negative zero also compares equal here, so it comes out without a sign.
    if (single == 0.0f) return out;
    out.negative = single < 0.0f;
    // The double holds the single exactly; %.15e rounds its exact value to 16 digits.
    char text[32];
    std::snprintf(text, sizeof text, "%.15e", std::fabs(static_cast<double>(single)));
    out.d[out.count++] = text[0];
    for (int i = 2; i < 17; ++i) out.d[out.count++] = text[i];
    // The text has the form d.ddddddddddddddde+XX: digits at 0 and 2 to 16, the exponent from 18.
    // The added 1 moves the point in front of the first digit, so 1.5 gets n = 1.
    out.n = std::atoi(text + 18) + 1;
  }
  out.trim();
  return out;
}

// Keeps the first `keep` digits, rounding half away from zero on the first
// digit cut off; a carry out of the first digit adds a digit in front.
Digits round_to(const Digits& value, int keep) {
  Digits out;
  out.negative = value.negative;
  // With a negative keep, even the first digit lies below the place that decides the rounding, so
  // the result is zero.
  if (value.zero() || keep < 0) return out;
  if (keep == 0) {
    if (value.d[0] >= '5') {
      out.d[0] = '1';
      out.count = 1;
      out.n = value.n + 1;
    }
    return out;
  }
  out = value;
  if (keep >= value.count) return out;
  out.count = keep;
  if (value.d[keep] >= '5') {
    int i = keep - 1;
    while (i >= 0 && out.d[i] == '9') out.d[i--] = '0';
    if (i >= 0) {
      ++out.d[i];
    } else {
      // All kept digits were nines. Digits 996 with n = 1, kept to 2, become "00", then "100" with
      // n = 2, which is 10.
      for (int j = keep; j > 0; --j) out.d[j] = out.d[j - 1];
      out.d[0] = '1';
      ++out.count;
      ++out.n;
    }
  }
  out.trim();
  return out;
}

void push_scientific(FieldText& text, const NumericField& field, const Digits& value, char sign) {
  // One position before the point is set aside for the sign. 123456 in "#.##" leaves none for the
  // mantissa, rounds to two digits and gives "%0.12E+06".
  const int before_point_positions = field.positions_before_point - 1;
  int mantissa_before = std::max(before_point_positions, 0);
  int significant = before_point_positions + field.decimals;
  // A bare "#" would leave no digit to show, so one is forced before the point: 123456 gives "%
  // 1E+05".
  if (significant == 0) {
    significant = 1;
    mantissa_before = 1;
  }
  const Digits rounded = round_to(value, significant);
  const int exponent = rounded.n - mantissa_before;

  text.push('%');
  if (sign == 0) {
    text.push(mantissa_before == 0 ? '0' : ' ');
  } else {
    text.push(sign);
  }
  for (int i = 0; i < mantissa_before; ++i) text.push(rounded.at(i));
  if (field.has_point) {
    text.push('.');
    for (int i = 0; i < field.decimals; ++i) text.push(rounded.at(mantissa_before + i));
  }
  text.push('E');
  text.push(exponent < 0 ? '-' : '+');
  char exponent_digits[16];
  std::snprintf(exponent_digits, sizeof exponent_digits, "%02d", std::abs(exponent));
  for (const char* c = exponent_digits; *c; ++c) text.push(*c);
}

}  // namespace

// Makes one pass from left to right. "+##.##_," becomes a signed field with three positions and
// two decimals, then the literal ','. A '+' without a '#' behind it is a literal.
void parse_picture(std::string_view text, PictureFormat& picture) {
  picture.elements.clear();
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const char c = text[i];
    const bool plus_field = c == '+' && i + 1 < size && text[i + 1] == '#';
    if (c == '#' || plus_field) {
      PictureElement element;
      element.is_field = true;
      NumericField& field = element.field;
      if (plus_field) {
        field.plus_sign = true;
        ++field.positions_before_point;
        ++i;
      }
      while (i < size && text[i] == '#') {
        ++field.positions_before_point;
        ++i;
      }
      // The point belongs to the field even with no '#' after it, so "##." shows a bare point.
      if (i < size && text[i] == '.') {
        field.has_point = true;
        ++i;
        while (i < size && text[i] == '#') {
          ++field.decimals;
          ++i;
        }
      }
      picture.elements.push_back(element);
      continue;
    }
    // An underscore makes the next character a literal; as the last character it stands for
    // itself.
    if (c == '_' && i + 1 < size) ++i;
    picture.elements.push_back(PictureElement{false, text[i], {}});
    ++i;
  }
}

PictureFormat parse_picture(std::string_view text) {
  PictureFormat picture;
  parse_picture(text, picture);
  return picture;
}

FieldText format_in_field(const NumericField& field, NumericValue value) {
  const Digits digits = digits_of(value);
  const char sign = digits.negative ? '-' : (field.plus_sign ? '+' : 0);
  const int s = sign != 0 ? 1 : 0;
  const int positions = field.positions_before_point;

  // Keeps the digits before the point plus the field's decimals: 12.25 in "##.#" keeps three and
  // becomes 12.3.
  const Digits rounded = round_to(digits, digits.n + field.decimals);
  // The width is taken after rounding, because a carry can add a digit: 9.96 in "#.#" needs two
  // positions and prints as "%10.0".
  const int m = rounded.zero() ? 0 : std::max(rounded.n, 0);
  const int need = m + s;

  FieldText text;
  if (need - positions >= 5) {
    // Takes the unrounded digits, so that the value is rounded once, to the mantissa's length.
    push_scientific(text, field, digits, sign);
    return text;
  }
  if (need < positions) {
    // A value below one gets a leading 0 only where a position is free: 0.5 in "##.#" is " 0.5",
    // but -0.5 in "#.#" is "-.5".
    const int blanks = positions - need - (m == 0 ? 1 : 0);
    for (int i = 0; i < blanks; ++i) text.push(' ');
    if (sign) text.push(sign);
    if (m == 0) text.push('0');
  } else {
    if (need > positions) text.push('%');
    if (sign) text.push(sign);
  }
  for (int i = 0; i < m; ++i) text.push(rounded.at(i));
  if (field.has_point) {
    text.push('.');
    for (int i = 0; i < field.decimals; ++i) text.push(rounded.zero() ? '0' : rounded.at(rounded.n + i));
  }
  return text;
}

}  // namespace torvan
