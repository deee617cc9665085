// The extended format in software. Every operation works the same way: the
// special operands (NaNs, infinities, zeros) are settled first; finite values
// are unpacked into a sign, an unbounded exponent and a normalised 64-bit
// significand; the exact result, or enough of it, is formed in a 128-bit
// integer whose lowest bit also records whether anything non-zero was cut off
// below it; and one rounding routine turns that into the nearest value of the
// format, ties to even, with subnormal results and overflow to infinity. That
// single rounding step is what makes the results those of the x87.
//
// Sine and cosine work in 128-bit fixed point (124 fraction bits): the angle
// is reduced by a multiple of pi/2 and the Taylor series summed until its
// terms vanish, then rounded once. Powers of ten are formed exactly as big
// integers and rounded once.

#include "base/extended.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#include "base/bit_cast.h"

namespace torvan {
namespace {

constexpr int exponent_bias = 16383;
constexpr std::uint16_t exponent_all_ones = 0x7FFF;
constexpr std::uint64_t integer_bit = 1ull << 63;
constexpr std::uint64_t quiet_bit = 1ull << 62;

// An unsigned 128-bit integer; plain and portable rather than fast.
struct Wide {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;

  friend bool operator==(Wide a, Wide b) = default;
  friend auto operator<=>(Wide a, Wide b) {
    return a.hi != b.hi ? a.hi <=> b.hi : a.lo <=> b.lo;
  }
  bool is_zero() const { return hi == 0 && lo == 0; }
};

Wide operator+(Wide a, Wide b) {
  const std::uint64_t lo = a.lo + b.lo;
  return {a.hi + b.hi + (lo < a.lo ? 1 : 0), lo};
}

Wide operator-(Wide a, Wide b) {
  return {a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo};
}

Wide shift_left(Wide a, int n) {
  if (n == 0) return a;
  if (n >= 128) return {};
  if (n >= 64) return {a.lo << (n - 64), 0};
  return {(a.hi << n) | (a.lo >> (64 - n)), a.lo << n};
}

Wide shift_right(Wide a, int n) {
  if (n == 0) return a;
  if (n >= 128) return {};
  if (n >= 64) return {0, a.hi >> (n - 64)};
  return {a.hi >> n, (a.lo >> n) | (a.hi << (64 - n))};
}

// Shifts right and ors a 1 into the lowest bit when non-zero bits fall off,
// so that rounding still sees that the value lies above the kept bits.
Wide shift_right_sticky(Wide a, int n) {
  const Wide kept = shift_right(a, n);
  const bool lost = !(shift_left(kept, n) == a);
  return {kept.hi, kept.lo | (lost ? 1 : 0)};
}

int leading_zeros(Wide a) {
  return a.hi != 0 ? std::countl_zero(a.hi) : 64 + std::countl_zero(a.lo);
}

// The full product of two 64-bit integers, from 32-bit halves.
Wide multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32;
  const std::uint64_t b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  const std::uint64_t low = a_lo * b_lo;
  const std::uint64_t middle_1 = a_hi * b_lo;
  const std::uint64_t middle_2 = a_lo * b_hi;
  const std::uint64_t high = a_hi * b_hi;
  const std::uint64_t carry =
      ((low >> 32) + (middle_1 & 0xFFFFFFFFu) + (middle_2 & 0xFFFFFFFFu)) >> 32;
  return {high + (middle_1 >> 32) + (middle_2 >> 32) + carry,
          low + (middle_1 << 32) + (middle_2 << 32)};
}

// A finite non-zero value: (-1)^negative x significand x 2^(exponent - 63),
// with the significand's top bit set (subnormals are normalised here, so the
// exponent may lie below the format's range).
struct Unpacked {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

int biased_exponent(Extended x) { return x.sign_exponent() & 0x7FFF; }
bool is_zero(Extended x) { return biased_exponent(x) == 0 && x.significand() == 0; }

Extended pack(bool negative, int biased, std::uint64_t significand) {
  return Extended::from_bits(
      static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased), significand);
}
Extended zero(bool negative) { return pack(negative, 0, 0); }
Extended infinity(bool negative) { return pack(negative, exponent_all_ones, integer_bit); }
// What the x87 delivers for an invalid operation with the fault masked.
Extended indefinite() { return pack(true, exponent_all_ones, integer_bit | quiet_bit); }
Extended quieted(Extended nan) { return Extended::from_bits(nan.sign_exponent(), nan.significand() | quiet_bit); }

Unpacked unpack(Extended x) {
  const int biased = biased_exponent(x);
  std::uint64_t significand = x.significand();
  int exponent = (biased == 0 ? 1 : biased) - exponent_bias;
  const int shift = std::countl_zero(significand);
  significand <<= shift;
  exponent -= shift;
  return {signbit(x), exponent, significand};
}

// The nearest value of the format, ties to even, to
// (-1)^negative x m x 2^(top_exponent - 127), for a non-zero m whose lowest
// bit is sticky (set if anything non-zero lay below it).
Extended round_and_pack(bool negative, int top_exponent, Wide m) {
  const int shift = leading_zeros(m);
  m = shift_left(m, shift);
  int biased = top_exponent - shift + exponent_bias;
  if (biased < 1) {
    // Below the normal range the significand keeps fewer bits, and the
    // value is rounded once, at its subnormal position.
    m = shift_right_sticky(m, 1 - biased);
    biased = 0;
  }
  std::uint64_t significand = m.hi;
  const bool round_bit = (m.lo >> 63) != 0;
  const bool below_round_bit = (m.lo << 1) != 0;
  if (round_bit && (below_round_bit || (significand & 1) != 0)) {
    ++significand;
    if (significand == 0) {
      significand = integer_bit;
      ++biased;
    } else if (biased == 0 && (significand & integer_bit) != 0) {
      biased = 1;  // a subnormal rounded up to the smallest normal
    }
  }
  if (biased >= exponent_all_ones) return infinity(negative);
  return pack(negative, biased, significand);
}

// The x87's choice between NaN operands: a NaN operand is returned quieted;
// of a quiet and a signalling one, the quiet one; of two of the same kind,
// the one with the larger significand, and of two equal ones, the positive one.
Extended propagate_nan(Extended a, Extended b) {
  if (!isnan(a)) return quieted(b);
  if (!isnan(b)) return quieted(a);
  const bool a_quiet = (a.significand() & quiet_bit) != 0, b_quiet = (b.significand() & quiet_bit) != 0;
  if (a_quiet != b_quiet) return a_quiet ? a : b;
  const Extended qa = quieted(a), qb = quieted(b);
  if (qa.significand() != qb.significand()) return qa.significand() > qb.significand() ? qa : qb;
  return signbit(qa) ? qb : qa;
}

Extended add(Extended a, Extended b) {
  if (isnan(a) || isnan(b)) return propagate_nan(a, b);
  if (isinf(a)) return isinf(b) && signbit(a) != signbit(b) ? indefinite() : a;
  if (isinf(b)) return b;
  if (is_zero(a) && is_zero(b)) return zero(signbit(a) && signbit(b));
  if (is_zero(a)) return b;
  if (is_zero(b)) return a;

  Unpacked x = unpack(a), y = unpack(b);
  if (x.exponent < y.exponent) std::swap(x, y);
  // Bit 127 is left free for the carry of a sum; the smaller operand keeps
  // 63 bits below the larger one's significand before it turns sticky.
  const Wide mx = shift_right(Wide{x.significand, 0}, 1);
  const Wide my = shift_right_sticky(shift_right(Wide{y.significand, 0}, 1), x.exponent - y.exponent);
  const int top = x.exponent + 1;
  if (x.negative == y.negative) return round_and_pack(x.negative, top, mx + my);
  if (mx == my) return zero(false);  // an exact cancellation is +0 when rounding to nearest
  if (mx > my) return round_and_pack(x.negative, top, mx - my);
  return round_and_pack(y.negative, top, my - mx);
}

// Every value of a binary interchange format with `precision` significand
// bits and `exponent_bits` exponent bits, as its bit pattern.
struct BinaryFormat {
  int precision;
  int exponent_bits;

  int bias() const { return (1 << (exponent_bits - 1)) - 1; }
  std::uint64_t fraction_mask() const { return (1ull << (precision - 1)) - 1; }
  std::uint64_t exponent_mask() const { return (1ull << exponent_bits) - 1; }
  std::uint64_t sign_bit() const { return 1ull << (precision - 1 + exponent_bits); }
};
constexpr BinaryFormat single_format{24, 8};
constexpr BinaryFormat double_format{53, 11};

Extended from_binary(std::uint64_t bits, BinaryFormat f) {
  const bool negative = (bits & f.sign_bit()) != 0;
  const std::uint64_t fraction = bits & f.fraction_mask();
  const std::uint64_t exponent_field = (bits >> (f.precision - 1)) & f.exponent_mask();
  const std::uint64_t aligned = fraction << (64 - f.precision);
  if (exponent_field == f.exponent_mask()) {
    if (fraction == 0) return infinity(negative);
    // Loading a signalling NaN quiets it; the payload keeps its place.
    return pack(negative, exponent_all_ones, integer_bit | quiet_bit | aligned);
  }
  if (exponent_field == 0) {
    if (fraction == 0) return zero(negative);
    const int shift = std::countl_zero(aligned);
    return pack(negative, 1 - f.bias() - shift + exponent_bias, aligned << shift);
  }
  return pack(negative, static_cast<int>(exponent_field) - f.bias() + exponent_bias,
              integer_bit | aligned);
}

std::uint64_t to_binary(Extended x, BinaryFormat f) {
  const std::uint64_t sign = signbit(x) ? f.sign_bit() : 0;
  const std::uint64_t infinity_bits = f.exponent_mask() << (f.precision - 1);
  if (isnan(x)) {
    const std::uint64_t payload = (x.significand() << 1) >> (65 - f.precision);
    return sign | infinity_bits | (1ull << (f.precision - 2)) | payload;
  }
  if (isinf(x)) return sign | infinity_bits;
  if (is_zero(x)) return sign;

  const Unpacked u = unpack(x);
  int biased = u.exponent + f.bias();
  int shift = 64 - f.precision;  // the significand bits that do not fit
  if (biased < 1) {
    shift += 1 - biased;
    biased = 0;
  }
  std::uint64_t kept = 0;
  bool round_bit = false, below_round_bit = false;
  if (shift < 64) {
    kept = u.significand >> shift;
    const std::uint64_t dropped = u.significand << (64 - shift);
    round_bit = (dropped >> 63) != 0;
    below_round_bit = (dropped << 1) != 0;
  } else if (shift == 64) {
    round_bit = true;  // the normalised significand's top bit
    below_round_bit = (u.significand << 1) != 0;
  } else {
    below_round_bit = true;
  }
  if (round_bit && (below_round_bit || (kept & 1) != 0)) ++kept;
  // A subnormal that rounds up to the smallest normal carries into the
  // exponent field by itself.
  if (biased == 0) return sign | kept;
  if ((kept >> f.precision) != 0) {
    kept >>= 1;
    ++biased;
  }
  if (static_cast<std::uint64_t>(biased) >= f.exponent_mask()) return sign | infinity_bits;
  return sign | (static_cast<std::uint64_t>(biased) << (f.precision - 1)) | (kept & f.fraction_mask());
}

Extended from_magnitude(bool negative, std::uint64_t magnitude) {
  if (magnitude == 0) return zero(negative);
  const int shift = std::countl_zero(magnitude);
  return pack(negative, 63 - shift + exponent_bias, magnitude << shift);
}

Extended round_to_integer(Extended x, bool to_nearest) {
  if (isnan(x)) return quieted(x);
  if (isinf(x) || is_zero(x)) return x;
  const Unpacked u = unpack(x);
  if (u.exponent >= 63) return x;  // no fraction bits left
  std::uint64_t integer = 0;
  std::uint64_t fraction = 0;  // as a 64-bit binary fraction
  if (u.exponent >= 0) {
    const int fraction_bits = 63 - u.exponent;
    integer = u.significand >> fraction_bits;
    fraction = u.significand << (64 - fraction_bits);
  } else if (u.exponent == -1) {
    fraction = u.significand;
  } else {
    fraction = 1;  // below one half: only its being non-zero matters
  }
  if (to_nearest && (fraction > integer_bit || (fraction == integer_bit && (integer & 1) != 0))) {
    ++integer;
  }
  return from_magnitude(u.negative, integer);
}

std::int64_t integer_from_whole(Extended whole) {
  constexpr std::int64_t integer_indefinite = INT64_MIN;
  if (isnan(whole) || isinf(whole)) return integer_indefinite;
  if (is_zero(whole)) return 0;
  const Unpacked u = unpack(whole);
  // From 2^63 up only -2^63 fits, and it is the indefinite value itself.
  if (u.exponent >= 63) return integer_indefinite;
  const std::uint64_t magnitude = u.significand >> (63 - u.exponent);
  return u.negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
}

// --- Fixed point for sine and cosine: a Wide holding value x 2^124.

constexpr int fraction_bits = 124;
constexpr Wide fixed_one{1ull << (fraction_bits - 64), 0};
constexpr Wide half_pi{0x1921FB54442D1846ull, 0x9898CC51701B839Aull};  // truncated

Wide fixed_multiply(Wide a, Wide b) {
  // The 256-bit product in four words, then the 128 bits above bit 124.
  const Wide p00 = multiply(a.lo, b.lo), p01 = multiply(a.lo, b.hi);
  const Wide p10 = multiply(a.hi, b.lo), p11 = multiply(a.hi, b.hi);
  const Wide middle_1 = Wide{0, p00.hi} + Wide{0, p01.lo} + Wide{0, p10.lo};
  const Wide middle_2 = Wide{0, middle_1.hi} + Wide{0, p01.hi} + Wide{0, p10.hi} + Wide{0, p11.lo};
  const std::uint64_t word_1 = middle_1.lo, word_2 = middle_2.lo;
  const std::uint64_t word_3 = middle_2.hi + p11.hi;
  constexpr int s = fraction_bits - 64;
  return {(word_3 << (64 - s)) | (word_2 >> s), (word_2 << (64 - s)) | (word_1 >> s)};
}

Wide divide_small(Wide a, std::uint32_t divisor) {
  const std::uint64_t hi = a.hi / divisor;
  std::uint64_t remainder = a.hi % divisor;
  const std::uint64_t upper = (remainder << 32) | (a.lo >> 32);
  remainder = upper % divisor;
  const std::uint64_t lower = (remainder << 32) | (a.lo & 0xFFFFFFFFu);
  return {hi, ((upper / divisor) << 32) | (lower / divisor)};
}

// sin r and cos r for 0 <= r <= pi/4, by their Taylor series: the terms
// fall fast enough that every one of them below 2^-124 is zero here.
void fixed_sin_cos(Wide r, Wide& sine, Wide& cosine) {
  const Wide r_squared = fixed_multiply(r, r);
  sine = r;
  Wide term = r;
  for (std::uint32_t n = 2; !term.is_zero(); n += 2) {
    term = divide_small(fixed_multiply(term, r_squared), n * (n + 1));
    sine = (n % 4 == 2) ? sine - term : sine + term;
  }
  cosine = fixed_one;
  term = fixed_one;
  for (std::uint32_t n = 1; !term.is_zero(); n += 2) {
    term = divide_small(fixed_multiply(term, r_squared), n * (n + 1));
    cosine = (n % 4 == 1) ? cosine - term : cosine + term;
  }
}

Extended from_fixed(bool negative, Wide value) {
  if (value.is_zero()) return zero(negative);
  return round_and_pack(negative, 127 - fraction_bits, value);
}


// sin(x) and cos(x) together: the reduction and the series serve both.
void sin_and_cos(Extended x, Extended& sine, Extended& cosine) {
  if (isnan(x)) {
    sine = cosine = quieted(x);
    return;
  }
  if (isinf(x)) {
    sine = cosine = indefinite();
    return;
  }
  const bool negative = signbit(x);
  if (is_zero(x) || unpack(x).exponent < -32) {
    // sin x = x - x^3/6 and cos x = 1 - x^2/2 differ from x and 1 by less
    // than half an ulp here.
    sine = x;
    cosine = Extended(1);
    return;
  }
  const Unpacked u = unpack(x);
  if (u.exponent > 3) {  // |x| >= 16: beyond the supported range
    sine = cosine = indefinite();
    return;
  }

  const Wide magnitude = shift_left(Wide{0, u.significand}, u.exponent + fraction_bits - 63);
  // The nearest multiple k of pi/2, and what is left over: |x| = k pi/2 + r.
  const Wide quarter_pi = shift_right(half_pi, 1);
  int k = 0;
  Wide multiple{};
  while (magnitude >= multiple + quarter_pi) {
    multiple = multiple + half_pi;
    ++k;
  }
  const bool r_negative = magnitude < multiple;
  const Wide r = r_negative ? multiple - magnitude : magnitude - multiple;
  Wide sine_r, cosine_r;
  fixed_sin_cos(r, sine_r, cosine_r);

  // sin(k pi/2 + r) and cos(k pi/2 + r) by the quadrant k; cos x = sin(x + pi/2).
  const auto by_quadrant = [&](int quadrant, bool& result_negative) {
    switch (quadrant % 4) {
      case 0: result_negative = r_negative; return sine_r;
      case 1: result_negative = false; return cosine_r;
      case 2: result_negative = !r_negative; return sine_r;
      default: result_negative = true; return cosine_r;
    }
  };
  bool sine_negative = false, cosine_negative = false;
  const Wide sine_value = by_quadrant(k, sine_negative);
  const Wide cosine_value = by_quadrant(k + 1, cosine_negative);
  // sin is odd, cos even.
  sine = from_fixed(negative ? !sine_negative : sine_negative, sine_value);
  cosine = from_fixed(cosine_negative, cosine_value);
}

// --- Big unsigned integers for the powers of ten: 32-bit words, least
// significant first.

using BigInteger = std::vector<std::uint32_t>;

void multiply_small(BigInteger& a, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& word : a) {
    const std::uint64_t product = std::uint64_t{word} * factor + carry;
    word = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) a.push_back(static_cast<std::uint32_t>(carry));
}

int bit_length(const BigInteger& a) {
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != 0) return static_cast<int>(32 * i) + 32 - std::countl_zero(a[i]);
  }
  return 0;
}

bool bit_at(const BigInteger& a, int index) {
  const std::size_t word = static_cast<std::size_t>(index) / 32;
  return word < a.size() && ((a[word] >> (index % 32)) & 1) != 0;
}

// a >= b for numbers of the same word count.
bool greater_or_equal(const BigInteger& a, const BigInteger& b) {
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return true;
}

void subtract(BigInteger& a, const BigInteger& b) {
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::int64_t difference = std::int64_t{a[i]} - b[i] - borrow;
    borrow = difference < 0 ? 1 : 0;
    a[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
  }
}

void double_in_place(BigInteger& a) {
  std::uint32_t carry = 0;
  for (std::uint32_t& word : a) {
    const std::uint32_t next = word >> 31;
    word = (word << 1) | carry;
    carry = next;
  }
}

BigInteger power_of_five(int n) {
  BigInteger p{1};
  for (int i = 0; i < n; ++i) multiply_small(p, 5);
  return p;
}

}  // namespace

Extended::Extended(float value) : Extended(from_binary(bit_cast<std::uint32_t>(value), single_format)) {}
Extended::Extended(double value) : Extended(from_binary(bit_cast<std::uint64_t>(value), double_format)) {}

Extended Extended::from_int64(std::int64_t value) {
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return from_magnitude(value < 0, magnitude);
}
Extended Extended::from_uint64(std::uint64_t value) { return from_magnitude(false, value); }

Extended::operator float() const {
  return bit_cast<float>(static_cast<std::uint32_t>(to_binary(*this, single_format)));
}
Extended::operator double() const { return bit_cast<double>(to_binary(*this, double_format)); }

Extended operator+(Extended a, Extended b) { return add(a, b); }

Extended operator-(Extended a, Extended b) {
  // A NaN operand comes back with its own sign, not a flipped one.
  if (isnan(a) || isnan(b)) return propagate_nan(a, b);
  return add(a, -b);
}

Extended operator*(Extended a, Extended b) {
  if (isnan(a) || isnan(b)) return propagate_nan(a, b);
  const bool negative = signbit(a) != signbit(b);
  if (isinf(a) || isinf(b)) return is_zero(a) || is_zero(b) ? indefinite() : infinity(negative);
  if (is_zero(a) || is_zero(b)) return zero(negative);
  const Unpacked x = unpack(a), y = unpack(b);
  return round_and_pack(negative, x.exponent + y.exponent + 1, multiply(x.significand, y.significand));
}

Extended operator/(Extended a, Extended b) {
  if (isnan(a) || isnan(b)) return propagate_nan(a, b);
  const bool negative = signbit(a) != signbit(b);
  if (isinf(a)) return isinf(b) ? indefinite() : infinity(negative);
  if (isinf(b)) return zero(negative);
  if (is_zero(b)) return is_zero(a) ? indefinite() : infinity(negative);
  if (is_zero(a)) return zero(negative);
  const Unpacked x = unpack(a), y = unpack(b);
  // Long division, one quotient bit at a time: 128 bits of the quotient of
  // the significands, the first being its integer bit, and a sticky bit for
  // a non-zero remainder.
  const Wide divisor{0, y.significand};
  Wide remainder{0, x.significand};
  Wide quotient{};
  for (int i = 0; i < 128; ++i) {
    quotient = shift_left(quotient, 1);
    if (remainder >= divisor) {
      remainder = remainder - divisor;
      quotient.lo |= 1;
    }
    remainder = shift_left(remainder, 1);
  }
  quotient.lo |= remainder.is_zero() ? 0 : 1;
  return round_and_pack(negative, x.exponent - y.exponent, quotient);
}

std::partial_ordering operator<=>(Extended a, Extended b) {
  if (isnan(a) || isnan(b)) return std::partial_ordering::unordered;
  if (is_zero(a) && is_zero(b)) return std::partial_ordering::equivalent;
  if (signbit(a) != signbit(b)) {
    return signbit(a) ? std::partial_ordering::less : std::partial_ordering::greater;
  }
  // Exponent field, then significand, orders the magnitudes of the
  // canonical encodings, subnormals included.
  const Wide magnitude_a{static_cast<std::uint64_t>(biased_exponent(a)), a.significand()};
  const Wide magnitude_b{static_cast<std::uint64_t>(biased_exponent(b)), b.significand()};
  const std::partial_ordering by_magnitude = magnitude_a <=> magnitude_b;
  return signbit(a) ? 0 <=> by_magnitude : by_magnitude;
}

bool isnan(Extended x) { return biased_exponent(x) == exponent_all_ones && (x.significand() << 1) != 0; }
bool isinf(Extended x) { return biased_exponent(x) == exponent_all_ones && (x.significand() << 1) == 0; }
bool isfinite(Extended x) { return biased_exponent(x) != exponent_all_ones; }
bool signbit(Extended x) { return (x.sign_exponent() & 0x8000) != 0; }
Extended fabs(Extended x) { return Extended::from_bits(x.sign_exponent() & 0x7FFF, x.significand()); }

Extended sqrt(Extended x) {
  if (isnan(x)) return quieted(x);
  if (is_zero(x)) return x;
  if (signbit(x)) return indefinite();
  if (isinf(x)) return x;
  const Unpacked u = unpack(x);
  // x = m x 2^scale with an even scale and a 128-bit m of 127 or 128 bits,
  // so that sqrt(m) has exactly 64 bits.
  const bool odd = (u.exponent & 1) != 0;
  const Wide m = odd ? Wide{u.significand, 0} : Wide{u.significand >> 1, u.significand << 63};
  const int scale = odd ? u.exponent - 127 : u.exponent - 126;
  // Integer square root, two bits of m per step.
  Wide remainder = m, root{}, bit{1ull << 62, 0};
  while (!bit.is_zero()) {
    const Wide trial = root + bit;
    if (remainder >= trial) {
      remainder = remainder - trial;
      root = shift_right(root, 1) + bit;
    } else {
      root = shift_right(root, 1);
    }
    bit = shift_right(bit, 2);
  }
  // sqrt(m) >= root + 1/2 exactly when m - root^2 > root; it is never equal
  // to root + 1/2, so no tie can arise.
  const Wide root_wide{0, root.lo};
  const bool round_bit = remainder > root_wide;
  const std::uint64_t below = (round_bit ? integer_bit : 0) | (remainder.is_zero() ? 0 : 1);
  return round_and_pack(false, 63 + scale / 2, Wide{root.lo, below});
}

Extended nearbyint(Extended x) { return round_to_integer(x, true); }
Extended trunc(Extended x) { return round_to_integer(x, false); }
std::int64_t to_int64_nearest(Extended x) { return integer_from_whole(nearbyint(x)); }
std::int64_t to_int64_truncated(Extended x) { return integer_from_whole(trunc(x)); }

Extended sin(Extended x) {
  Extended sine, cosine;
  sin_and_cos(x, sine, cosine);
  return sine;
}
Extended cos(Extended x) {
  Extended sine, cosine;
  sin_and_cos(x, sine, cosine);
  return cosine;
}
void sin_cos(Extended x, Extended& sine, Extended& cosine) { sin_and_cos(x, sine, cosine); }

Extended pow10(int n) {
  // Past these the result is an infinity or a zero whatever the rounding.
  if (n > 4933) return infinity(false);
  if (n < -4952) return zero(false);
  if (n >= 0) {
    // 10^n = 5^n x 2^n: the top 128 bits of 5^n, the rest as a sticky bit.
    const BigInteger five = power_of_five(n);
    const int length = bit_length(five);
    Wide top{};
    bool lost = false;
    for (int i = length - 1; i >= 0; --i) {
      if (i >= length - 128) {
        top = shift_left(top, 1);
        top.lo |= bit_at(five, i) ? 1 : 0;
      } else {
        lost = lost || bit_at(five, i);
      }
    }
    top = shift_left(top, 128 - std::min(length, 128));
    top.lo |= lost ? 1 : 0;
    return round_and_pack(false, length - 1 + n, top);
  }
  // 10^-m = 2^-m / 5^m: 128 quotient bits of 2^s / 5^m by long division,
  // with s chosen so the quotient lies in [2^127, 2^128).
  const int m = -n;
  const BigInteger divisor_bits = power_of_five(m);
  BigInteger divisor = divisor_bits;
  divisor.push_back(0);  // room for the remainder's doubling
  const int s = bit_length(divisor) + 127;
  BigInteger remainder(divisor.size(), 0);
  Wide quotient{};
  for (int i = s; i >= 0; --i) {
    double_in_place(remainder);
    if (i == s) remainder[0] |= 1;
    quotient = shift_left(quotient, 1);
    if (greater_or_equal(remainder, divisor)) {
      subtract(remainder, divisor);
      quotient.lo |= 1;
    }
  }
  bool exact = true;
  for (std::uint32_t word : remainder) exact = exact && word == 0;
  quotient.lo |= exact ? 0 : 1;
  return round_and_pack(false, 127 - s - m, quotient);
}

}  // namespace torvan
