// Real arithmetic of the simulation, the display, the number reader and the
// picture rules. Expressions are evaluated in the x87 extended format and
// rounded to single precision only where a value is stored. Of the five
// floating-point faults, division by zero, invalid operation and overflow end
// the program; underflow and inexact results are silent. The faults are
// detected here, by explicit tests, rather than by trapping, so that the
// error names the operation.
//
// Where `long double` is the x87 format (x86-64, i386) it is the hardware's;
// everywhere else, or when the build asks for it (TORVAN_SOFT_EXTENDED), the
// format is computed in software (base/extended.h), with the same results.
// The sine, cosine and powers of ten are always the software's correctly
// rounded ones: a C library's long double versions may be a unit in the last
// place off, differently on different machines.
#pragma once

#include <cmath>
#include <cstring>
#include <limits>

#include "base/extended.h"
#include "base/fatal_error.h"

#if defined(TORVAN_SOFT_EXTENDED) || !defined(__LDBL_MANT_DIG__) || __LDBL_MANT_DIG__ != 64
#define TORVAN_REAL_IS_SOFTWARE 1
#endif

namespace torvan {

#ifdef TORVAN_REAL_IS_SOFTWARE
using Real = Extended;

inline Real from_extended(Extended value) { return value; }
inline Extended to_extended(Real value) { return value; }
#else
using Real = long double;
static_assert(std::numeric_limits<Real>::digits == 64, "reals need the x87 extended format: a 64-bit significand");

// The same ten bytes, for the functions that are computed in software.
inline Real from_extended(Extended value) {
  const std::uint64_t significand = value.significand();
  const std::uint16_t sign_exponent = value.sign_exponent();
  Real native = 0.0L;
  std::memcpy(&native, &significand, sizeof significand);
  std::memcpy(reinterpret_cast<unsigned char*>(&native) + sizeof significand, &sign_exponent, sizeof sign_exponent);
  return native;
}
inline Extended to_extended(Real native) {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  std::memcpy(&significand, &native, sizeof significand);
  std::memcpy(&sign_exponent, reinterpret_cast<const unsigned char*>(&native) + sizeof significand, sizeof sign_exponent);
  return Extended::from_bits(sign_exponent, significand);
}
#endif

// The library functions of the reals, the same for either format.
inline Real square_root(Real x) {
  using std::sqrt;
  return sqrt(x);
}
inline Real sine(Real x) { return from_extended(sin(to_extended(x))); }
inline Real cosine(Real x) { return from_extended(cos(to_extended(x))); }
// sine(x) and cosine(x) for the price of one.
inline void sine_and_cosine(Real x, Real& sine_x, Real& cosine_x) {
  Extended s, c;
  sin_cos(to_extended(x), s, c);
  sine_x = from_extended(s);
  cosine_x = from_extended(c);
}
inline Real power_of_ten(int n) { return from_extended(pow10(n)); }
inline bool is_finite(Real x) {
  using std::isfinite;
  return isfinite(x);
}

// Rounds to the nearest single, ties to even. A value beyond the single range
// (or not a number) cannot be stored: "Overflow".
inline float store_single(Real value, CodeLocation location) {
  const float stored = static_cast<float>(value);
  if (!std::isfinite(stored)) raise_fatal_error(error_number::overflow, location);
  return stored;
}

// numerator / denominator in the extended format. A non-zero value divided by
// zero is "Division by zero"; 0 / 0 is an invalid operation, "Overflow".
inline Real divide(Real numerator, Real denominator, CodeLocation location) {
  if (denominator == Real(0)) {
    raise_fatal_error(numerator == Real(0) ? error_number::overflow : error_number::division_by_zero, location);
  }
  return numerator / denominator;
}

// base to the power 1.5, for the positive bases of the force law.
inline Real power_one_and_a_half(Real base) { return base * square_root(base); }

}  // namespace torvan
