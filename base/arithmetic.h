// Real arithmetic of the simulation and the display. Expressions are
// evaluated in the x87 extended format (long double) and rounded to single
// precision only where a value is stored. Of the five floating-point faults,
// division by zero, invalid operation and overflow end the program; underflow
// and inexact results are silent. The faults are detected here, by explicit
// tests, rather than by trapping, so that the error names the operation.
#pragma once

#include <cmath>
#include <limits>

#include "base/fatal_error.h"

namespace torvan {

using Real = long double;
static_assert(std::numeric_limits<Real>::digits == 64, "reals need the x87 extended format: a 64-bit significand");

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
  if (denominator == 0.0L) {
    raise_fatal_error(numerator == 0.0L ? error_number::overflow : error_number::division_by_zero,
                      location);
  }
  return numerator / denominator;
}

// base to the power 1.5, for the positive bases of the force law.
inline Real power_one_and_a_half(Real base) { return base * std::sqrt(base); }

}  // namespace torvan
