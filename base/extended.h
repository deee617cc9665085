// The x87 80-bit extended format in software: a sign, a 15-bit exponent and a
// 64-bit significand with an explicit integer bit, computed exactly as the x87
// computes at its default precision control (64-bit significand, round to
// nearest, ties to even). Every real of the program is evaluated in this
// format; where the hardware has it (x86-64, i386) `long double` is the same
// thing, and this type exists for the machines that do not.
//
// Faults are not signalled: an invalid operation gives the x87's default NaN
// (the "real indefinite", negative, significand 0xC000000000000000), an
// overflow gives an infinity, a division of a non-zero value by zero an
// infinity, an underflow a subnormal or zero. The program's fault rules test
// for these results where it stores them.
//
// Only the encodings the x87 itself produces are supported: pseudo-denormals
// (exponent 0 with the integer bit set), unnormals, pseudo-infinities and
// pseudo-NaNs (a non-zero exponent with the integer bit clear) give
// arbitrary results.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>

namespace torvan {

class Extended {
 public:
  constexpr Extended() = default;  // +0.0

  // Every value of these types is exact in the extended format.
  explicit Extended(float value);
  explicit Extended(double value);
  template <std::signed_integral Integer>
  explicit Extended(Integer value) : Extended(from_int64(value)) {}
  template <std::unsigned_integral Integer>
  explicit Extended(Integer value) : Extended(from_uint64(value)) {}

  // The ten bytes of the format: sign and biased exponent in the upper 16
  // bits, the significand with its integer bit in the lower 64.
  static constexpr Extended from_bits(std::uint16_t sign_exponent, std::uint64_t significand) {
    Extended e;
    e.sign_exponent_ = sign_exponent;
    e.significand_ = significand;
    return e;
  }
  constexpr std::uint16_t sign_exponent() const { return sign_exponent_; }
  constexpr std::uint64_t significand() const { return significand_; }

  // Rounded to nearest, ties to even, with subnormal results where the value
  // is below the normal range and infinity beyond it; a NaN stays a NaN with
  // the upper bits of its payload, quieted.
  explicit operator float() const;
  explicit operator double() const;

  Extended operator-() const { return from_bits(sign_exponent_ ^ 0x8000u, significand_); }
  Extended operator+() const { return *this; }

  friend Extended operator+(Extended a, Extended b);
  friend Extended operator-(Extended a, Extended b);
  friend Extended operator*(Extended a, Extended b);
  friend Extended operator/(Extended a, Extended b);
  Extended& operator+=(Extended b) { return *this = *this + b; }
  Extended& operator-=(Extended b) { return *this = *this - b; }
  Extended& operator*=(Extended b) { return *this = *this * b; }
  Extended& operator/=(Extended b) { return *this = *this / b; }

  // IEEE comparisons: a NaN is unordered with everything, itself included,
  // and the two zeros are equal.
  friend std::partial_ordering operator<=>(Extended a, Extended b);
  friend bool operator==(Extended a, Extended b) { return (a <=> b) == 0; }

 private:
  static Extended from_int64(std::int64_t value);
  static Extended from_uint64(std::uint64_t value);

  std::uint16_t sign_exponent_ = 0;
  std::uint64_t significand_ = 0;
};

bool isnan(Extended x);
bool isinf(Extended x);
bool isfinite(Extended x);
bool signbit(Extended x);
Extended fabs(Extended x);

// Correctly rounded square root; -0 gives -0 and a value below zero the
// default NaN.
Extended sqrt(Extended x);

// The nearest integer, ties to even (as std::nearbyint in the default
// rounding mode), and the integer part (as std::trunc), both keeping the
// sign of a zero result.
Extended nearbyint(Extended x);
Extended trunc(Extended x);

// The same, as a 64-bit integer. A NaN or a value whose integer is outside
// the 64-bit range gives INT64_MIN, the x87's "integer indefinite".
std::int64_t to_int64_nearest(Extended x);
std::int64_t to_int64_truncated(Extended x);

// Sine and cosine in radians, for |x| < 16, which covers every angle the
// program forms (-0.1 to 6.3). They are accurate to a small fraction of an
// ulp except within about 2^-50 of a non-zero multiple of pi/2, which no angle
// of the program comes near. Outside the range they give the default NaN.
Extended sin(Extended x);
Extended cos(Extended x);
// Both at once, for the price of one: the same values as sin(x) and cos(x).
void sin_cos(Extended x, Extended& sine, Extended& cosine);

// 10 to the power n, correctly rounded, for |n| <= 4951 (beyond that the
// result is an infinity or a zero).
Extended pow10(int n);

}  // namespace torvan
