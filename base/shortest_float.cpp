#include "base/shortest_float.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace torvan {
namespace {

char* put(char* out, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

// The digits of a p-digit mantissa that reads back as `magnitude`, with the
// decimal exponent of its first digit, or 0 digits when none of p digits does.
int shortest_digits(float magnitude, int p, char (&digits)[24], int& exponent) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*e", p - 1, static_cast<double>(magnitude));
  long long mantissa = 0;
  const char* c = text;
  for (; *c != 'e'; ++c) {
    if (*c >= '0' && *c <= '9') mantissa = mantissa * 10 + (*c - '0');
  }
  const int first = std::atoi(c + 1);
  long long low = 1;
  for (int i = 1; i < p; ++i) low *= 10;
  // The correctly rounded digits first; their neighbours only where the
  // interval that reads back is lopsided (next to a power of two).
  for (const long long candidate : {mantissa, mantissa - 1, mantissa + 1}) {
    if (candidate < low || candidate >= low * 10) continue;
    char again[40];
    std::snprintf(again, sizeof again, "%llde%d", candidate, first - (p - 1));
    if (std::strtof(again, nullptr) == magnitude) {
      std::snprintf(digits, sizeof digits, "%lld", candidate);
      exponent = first;
      return p;
    }
  }
  return 0;
}

}  // namespace

char* write_shortest_float_portable(char* out, float value) {
  if (std::signbit(value)) *out++ = '-';
  const float magnitude = std::fabs(value);
  if (std::isnan(value)) return put(out, "nan");
  if (std::isinf(value)) return put(out, "inf");
  if (magnitude == 0.0f) return put(out, "0");
  char digits[24];
  int exponent = 0;
  int count = 0;
  for (int p = 1; p <= 9 && count == 0; ++p) count = shortest_digits(magnitude, p, digits, exponent);

  char scientific[32];
  char* s = scientific;
  *s++ = digits[0];
  if (count > 1) {
    *s++ = '.';
    s = put(s, digits + 1);
  }
  s += std::snprintf(s, 8, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  *s = '\0';

  char fixed[64];
  char* f = fixed;
  if (exponent >= 0 && count <= exponent) {
    // A whole number too long for its digits: its exact digits, as to_chars
    // writes it, rather than zeros (the same length).
    f += std::snprintf(f, sizeof fixed, "%.0f", static_cast<double>(magnitude));
  } else if (exponent >= 0) {
    for (int i = 0; i < count || i <= exponent; ++i) {
      if (i == exponent + 1) *f++ = '.';
      *f++ = i < count ? digits[i] : '0';
    }
  } else {
    f = put(f, "0.");
    for (int i = 0; i < -exponent - 1; ++i) *f++ = '0';
    f = put(f, digits);
  }
  *f = '\0';
  return put(out, s - scientific < f - fixed ? scientific : fixed);
}

char* write_shortest_float(char* out, float value) {
#if defined(__cpp_lib_to_chars) || defined(__GLIBCXX__)
  return std::to_chars(out, out + 32, value).ptr;
#else
  return write_shortest_float_portable(out, value);
#endif
}

}  // namespace torvan
