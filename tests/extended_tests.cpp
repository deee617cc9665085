// The software extended format, tested two ways: tables of edge cases whose
// results are worked out by hand (these run on every machine), and, on
// x86-64, where `long double` is the x87 format itself, every operation and
// conversion compared bit for bit with the hardware over random operands.
//
// Built as torvan_tests, the differential tests use 200 000 operand pairs per
// operation. Built as torvan_extended_full_tests (TORVAN_EXTENDED_FULL), they
// use 10 million, and run only when the environment variable
// TORVAN_EXTENDED_FULL is set; see tests/CMakeLists.txt.

#include "base/extended.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/bit_cast.h"

namespace torvan {
namespace {

// The first argument holds the sign in bit 15 and the exponent, biased by 0x3FFF, below it. The
// second is the significand with its integer bit written out as bit 63. For example, 0x4000 with
// 0xC000000000000000 is 1.5 times 2, which is 3.
constexpr Extended bits(std::uint16_t sign_exponent, std::uint64_t significand) {
  return Extended::from_bits(sign_exponent, significand);
}

// Gives the raw encoding, since a decimal print would hide a last-bit difference or the payload of
// a NaN. The text needs 22 bytes with its terminator. Some build variants compile no caller, hence
// the attribute.
[[maybe_unused]] std::string describe(Extended x) {
  char text[40];
  std::snprintf(text, sizeof text, "%04X:%016llX", x.sign_exponent(),
                static_cast<unsigned long long>(x.significand()));
  return text;
}

// The integer bit, which normal numbers, infinities and NaNs carry explicitly in this format.
constexpr std::uint64_t top = 1ull << 63;
constexpr Extended zero = bits(0x0000, 0);
constexpr Extended negative_zero = bits(0x8000, 0);
constexpr Extended one = bits(0x3FFF, top);
// One unit in the last place above 1, which is 1 + 2^-63.
constexpr Extended one_plus_ulp = bits(0x3FFF, top | 1);
constexpr Extended two = bits(0x4000, top);
constexpr Extended three = bits(0x4000, 0xC000000000000000);
constexpr Extended half = bits(0x3FFE, top);
constexpr Extended two_to_minus_64 = bits(0x3FBF, top);  // half an ulp of 1
// Spacing below 1 is half that above it, so this is half an ulp of the numbers just under 1 and
// makes a tie when subtracted from 1.
constexpr Extended two_to_minus_65 = bits(0x3FBE, top);
constexpr Extended largest = bits(0x7FFE, ~0ull);
// The last bit of the largest value weighs 63 binades less than its integer bit, at exponent
// 0x7FBF; half of that has exponent 0x7FBE.
constexpr Extended half_ulp_of_largest = bits(0x7FBE, top);
constexpr Extended smallest_normal = bits(0x0001, top);
// Exponent fields 0 and 1 share one scale, so adding a single unit to this significand carries
// into bit 63 and gives exactly smallest_normal.
constexpr Extended largest_subnormal = bits(0x0000, top - 1);
constexpr Extended smallest_subnormal = bits(0x0000, 1);
constexpr Extended infinity = bits(0x7FFF, top);
constexpr Extended negative_infinity = bits(0xFFFF, top);
// The negative quiet NaN that an invalid operation such as 0 / 0 has to return.
constexpr Extended indefinite = bits(0xFFFF, 0xC000000000000000);
constexpr Extended quiet_nan = bits(0x7FFF, 0xC000000000001234);
// Bit 62 is clear, which makes it signalling. Quieting sets that bit and keeps the payload, which
// turns this value into quiet_nan above.
constexpr Extended signalling_nan = bits(0x7FFF, 0x8000000000001234);

#ifndef TORVAN_EXTENDED_FULL

// Compares encodings and not values: with == the two zeros would pass for each other, and a NaN
// would never match even itself.
testing::AssertionResult same_bits(Extended actual, Extended expected) {
  if (actual.sign_exponent() == expected.sign_exponent() && actual.significand() == expected.significand()) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << describe(actual) << ", expected " << describe(expected);
}

enum class Operation { add, subtract, multiply, divide, square_root };

struct ArithmeticCase {
  const char* name;
  Operation operation;
  Extended a, b, expected;
};

// The square root reads only a; its table rows pass an empty b.
Extended apply(Operation operation, Extended a, Extended b) {
  switch (operation) {
    case Operation::add: return a + b;
    case Operation::subtract: return a - b;
    case Operation::multiply: return a * b;
    case Operation::divide: return a / b;
    case Operation::square_root: return sqrt(a);
  }
  return {};
}

// The expected encodings pin down rounding to nearest with ties to even, the sign of zero, gradual
// underflow, overflow to infinity and the choice among NaNs. Where both operands are NaNs, the
// larger significand wins once quiet ones are preferred to signalling ones, and on equal
// significands the positive one wins.
TEST(Extended, ArithmeticEdgeCases) {
  using enum Operation;
  // Some rows by hand: 1 + 2^-64 lies halfway between 1 and the next value, and 1 is even, so it
  // stays. From 1 + 2^-63, which is odd, the same addend rounds up to a last digit of 2. Three
  // subnormal units halved are 1.5 units and tie to 2. The product of 2^-8191 and 1.5 times
  // 2^-8192 is 0.75 of the smallest normal, so its significand is 0.75 times 2^63, or
  // 0x6000000000000000.
  const ArithmeticCase cases[] = {
      {"a tie rounds down to the even significand", add, one, two_to_minus_64, one},
      {"a tie rounds up to the even significand", add, one_plus_ulp, two_to_minus_64, bits(0x3FFF, top | 2)},
      {"just above a tie rounds up", add, one, bits(0x3FBF, top | 1), one_plus_ulp},
      {"below a power of two the ulp halves", subtract, one, two_to_minus_64, bits(0x3FFE, ~0ull)},
      {"a tie below a power of two goes to the power", subtract, one, two_to_minus_65, one},
      {"a sum carries into the next binade", add, bits(0x3FFF, ~0ull), bits(0x3FC0, top), two},
      {"far apart, the smaller is only sticky", add, one, bits(0x3F00, top), one},
      {"cancellation is exact", subtract, one_plus_ulp, one, bits(0x3FC0, top)},
      {"x - x is +0", subtract, three, three, zero},
      {"-0 + -0 is -0", add, negative_zero, negative_zero, negative_zero},
      {"-0 + +0 is +0", add, negative_zero, zero, zero},
      {"-0 - +0 is -0", subtract, negative_zero, zero, negative_zero},
      {"-0 x 3 is -0", multiply, negative_zero, three, negative_zero},
      {"1/3", divide, one, three, bits(0x3FFD, 0xAAAAAAAAAAAAAAAB)},
      {"10/3", divide, bits(0x4002, 0xA000000000000000), three, bits(0x4000, 0xD555555555555555)},
      {"3 x (1/3) rounds back to 1", multiply, three, bits(0x3FFD, 0xAAAAAAAAAAAAAAAB), one},
      {"sqrt 2", square_root, two, {}, bits(0x3FFF, 0xB504F333F9DE6484)},
      {"sqrt 3 rounds up", square_root, three, {}, bits(0x3FFF, 0xDDB3D742C265539E)},
      {"sqrt of an exact square", square_root, bits(0x4002, 0x9000000000000000), {}, three},
      {"sqrt of the smallest subnormal", square_root, smallest_subnormal, {}, bits(0x1FE0, 0xB504F333F9DE6484)},
      {"sqrt -0 is -0", square_root, negative_zero, {}, negative_zero},
      {"sqrt of infinity", square_root, infinity, {}, infinity},
      {"sqrt of a negative value is invalid", square_root, bits(0xBFFF, top), {}, indefinite},
      {"sqrt of -infinity is invalid", square_root, negative_infinity, {}, indefinite},
      {"overflow on rounding", add, largest, half_ulp_of_largest, infinity},
      {"just below overflow on rounding", add, largest, bits(0x7FBD, top), largest},
      {"overflow of a product", multiply, largest, two, infinity},
      {"overflow of a negative quotient", divide, largest, bits(0xBFFE, top), negative_infinity},
      {"halving the smallest normal", divide, smallest_normal, two, bits(0x0000, top >> 1)},
      {"half the smallest subnormal ties to zero", divide, smallest_subnormal, two, zero},
      {"1.5 subnormal units tie to 2", divide, bits(0x0000, 3), two, bits(0x0000, 2)},
      {"0.75 of a subnormal unit rounds to one", multiply, smallest_subnormal, bits(0x3FFE, 0xC000000000000000),
       smallest_subnormal},
      {"negative underflow keeps its sign", multiply, bits(0x8000, 1), bits(0x3FFD, top), negative_zero},
      {"subnormals add into the normal range", add, largest_subnormal, smallest_subnormal, smallest_normal},
      {"a normal minus a subnormal", subtract, smallest_normal, smallest_subnormal, largest_subnormal},
      {"a subnormal product rounds up to the smallest normal", multiply, largest_subnormal, one_plus_ulp,
       smallest_normal},
      {"a normal product underflows to a subnormal", multiply, bits(0x2000, top), bits(0x1FFF, 0xC000000000000000),
       bits(0x0000, 0x6000000000000000)},
      {"1 / 0 is infinity", divide, one, zero, infinity},
      {"-1 / 0 is -infinity", divide, bits(0xBFFF, top), zero, negative_infinity},
      {"1 / -0 is -infinity", divide, one, negative_zero, negative_infinity},
      {"0 / 0 is invalid", divide, zero, zero, indefinite},
      {"infinity / infinity is invalid", divide, infinity, negative_infinity, indefinite},
      {"1 / infinity is 0", divide, one, infinity, zero},
      {"-1 / infinity is -0", divide, bits(0xBFFF, top), infinity, negative_zero},
      {"infinity - infinity is invalid", subtract, infinity, infinity, indefinite},
      {"infinity + infinity", add, infinity, infinity, infinity},
      {"infinity x 0 is invalid", multiply, negative_infinity, zero, indefinite},
      {"infinity x -2", multiply, infinity, bits(0xC000, top), negative_infinity},
      {"a quiet NaN passes through", add, quiet_nan, one, quiet_nan},
      {"a NaN keeps its sign through a subtraction", subtract, one, quiet_nan, quiet_nan},
      {"a signalling NaN is quieted", multiply, two, signalling_nan, quiet_nan},
      {"of two NaNs the larger significand", divide, quiet_nan, indefinite, quiet_nan},
      {"a quiet NaN before a signalling one", add, bits(0x7FFF, 0xC000000000000001), signalling_nan,
       bits(0x7FFF, 0xC000000000000001)},
      {"of two equal NaNs the positive one", multiply, -quiet_nan, quiet_nan, quiet_nan},
  };
  for (const ArithmeticCase& c : cases) {
    EXPECT_TRUE(same_bits(apply(c.operation, c.a, c.b), c.expected)) << c.name;
  }
}

// Narrowing has to round once, directly from the 64-bit significand to the precision left at the
// target's exponent, which shrinks in the target's subnormal range.
TEST(Extended, ConversionToSingleAndDouble) {
  struct Case {
    const char* name;
    Extended value;
    std::uint32_t single;
  };
  // A single keeps 24 significant bits, so 40 are dropped and bit 39 alone is exactly half a unit.
  // 0x8000008000000000 is therefore a tie and falls to 1.0, while the same value with its lowest
  // bit set rounds up to 0x3F800001.
  const Case to_single[] = {
      {"a tie rounds down to even", bits(0x3FFF, 0x8000008000000000), 0x3F800000},
      {"a tie rounds up to even", bits(0x3FFF, 0x8000018000000000), 0x3F800002},
      {"a sticky bit decides a near-tie", bits(0x3FFF, 0x8000008000000001), 0x3F800001},
      {"the largest single plus half an ulp overflows", bits(0x407E, 0xFFFFFF8000000000), 0x7F800000},
      {"just below that stays the largest single", bits(0x407E, 0xFFFFFF7FFFFFFFFF), 0x7F7FFFFF},
      {"far beyond the single range", largest, 0x7F800000},
      {"half the smallest subnormal ties to zero", bits(0x3F69, top), 0x00000000},
      {"above half the smallest subnormal", bits(0x3F69, top | 1), 0x00000001},
      {"0.75 of the smallest subnormal", bits(0xBF69, 0xC000000000000000), 0x80000001},
      {"the largest subnormal rounds up to the smallest normal", bits(0x3F80, 0xFFFFFF0000000000), 0x00800000},
      {"a subnormal single exactly", bits(0x3F80, 0xAAAAAA0000000000), 0x00555555},
      {"far below the single range", smallest_normal, 0x00000000},
      {"-0", negative_zero, 0x80000000},
      {"-infinity", negative_infinity, 0xFF800000},
      {"the default NaN", indefinite, 0xFFC00000},
      {"a NaN keeps the top of its payload", bits(0x7FFF, 0xC000030000000000), 0x7FC00003},
      {"a signalling NaN is quieted", bits(0x7FFF, 0x8000010000000000), 0x7FC00001},
  };
  for (const Case& c : to_single) {
    // Bits are compared because the table includes -0 and NaNs.
    EXPECT_EQ(bit_cast<std::uint32_t>(static_cast<float>(c.value)), c.single) << c.name;
  }
  struct DoubleCase {
    const char* name;
    Extended value;
    std::uint64_t as_double;
  };
  // A double keeps 53 bits and drops 11, so 0x400 is the half unit. With 0xC00 the last kept bit
  // is already 1, and the tie goes up to an even 2.
  const DoubleCase to_double[] = {
      {"a tie rounds down to even", bits(0x3FFF, 0x8000000000000400), 0x3FF0000000000000},
      {"a tie rounds up to even", bits(0x3FFF, 0x8000000000000C00), 0x3FF0000000000002},
      {"the largest double plus half an ulp overflows", bits(0x43FE, 0xFFFFFFFFFFFFFC00), 0x7FF0000000000000},
      {"half the smallest subnormal ties to zero", bits(0x3BCC, top), 0x0000000000000000},
      {"1.5 times half the smallest subnormal", bits(0xBBCC, 0xC000000000000000), 0x8000000000000001},
      {"the largest subnormal rounds up", bits(0x3C00, 0xFFFFFFFFFFFFF800), 0x0010000000000000},
  };
  for (const DoubleCase& c : to_double) {
    EXPECT_EQ(bit_cast<std::uint64_t>(static_cast<double>(c.value)), c.as_double) << c.name;
  }
}

TEST(Extended, ConversionsIntoTheFormatAreExact) {
  // The smallest single, 2^-149, is subnormal as a single but normal here: 0x3FFF - 149 = 0x3F6A,
  // with the integer bit set. Widening must therefore normalise and not merely shift the fraction
  // across.
  EXPECT_TRUE(same_bits(Extended(bit_cast<float>(0x00000001u)), bits(0x3F6A, top)));
  EXPECT_TRUE(same_bits(Extended(bit_cast<float>(0x80400000u)), bits(0xBF80, top)));
  EXPECT_TRUE(same_bits(Extended(bit_cast<float>(0x7F7FFFFFu)), bits(0x407E, 0xFFFFFF0000000000)));
  // The payload moves up by 40 bits, and widening a signalling NaN also sets the quiet bit.
  EXPECT_TRUE(same_bits(Extended(bit_cast<float>(0x7F800001u)), bits(0x7FFF, 0xC000010000000000)));
  EXPECT_TRUE(same_bits(Extended(bit_cast<double>(0x0000000000000001ull)), bits(0x3BCD, top)));
  EXPECT_TRUE(same_bits(Extended(bit_cast<double>(0xFFF0000000000000ull)), negative_infinity));
  EXPECT_TRUE(same_bits(Extended(-0.0), negative_zero));
  // The magnitude 2^15 does not fit a signed 16-bit integer, so negating before widening would go
  // wrong. The exponent field is 0x3FFF + 15 = 0x400E, with the sign bit 0xC00E.
  EXPECT_TRUE(same_bits(Extended(std::int16_t{-32768}), bits(0xC00E, top)));
  EXPECT_TRUE(same_bits(Extended(std::int32_t{0}), zero));
  EXPECT_TRUE(same_bits(Extended(std::numeric_limits<std::int64_t>::min()), bits(0xC03E, top)));
  // 2^63 - 1 has only 63 significant bits, so normalising shifts it left by one and leaves the
  // lowest bit clear.
  EXPECT_TRUE(same_bits(Extended(std::numeric_limits<std::int64_t>::max()), bits(0x403D, ~0ull << 1)));
  EXPECT_TRUE(same_bits(Extended(std::numeric_limits<std::uint64_t>::max()), bits(0x403E, ~0ull)));
}

// Covers four functions at once: rounding to nearest and truncation, each with an extended and
// with an integer result.
TEST(Extended, RoundingToIntegers) {
  // Stands for a NaN or any result outside the integer's range. It is also the true answer for
  // -2^63, so a caller cannot tell the two apart by the result alone.
  constexpr std::int64_t indefinite_integer = std::numeric_limits<std::int64_t>::min();
  struct Case {
    Extended value;
    Extended nearest, truncated;
    std::int64_t nearest_integer, truncated_integer;
  };
  const Extended two_and_a_half = bits(0x4000, 0xA000000000000000);
  const Extended three_and_a_half = bits(0x4000, 0xE000000000000000);
  const Extended four = bits(0x4001, top);
  const Extended two_to_63 = bits(0x403E, top);
  // The range check belongs after rounding. 2^63 - 0.5 truncates to 2^63 - 1, which fits, but to
  // nearest it becomes 2^63, which does not. The ties 2.5 and 3.5 go to 2 and 4, and -0.5 becomes
  // -0 in the extended result though the integer is plain 0.
  const Case cases[] = {
      {two_and_a_half, two, two, 2, 2},
      {three_and_a_half, four, three, 4, 3},
      {-two_and_a_half, -two, -two, -2, -2},
      {bits(0x3FFF, 0xC000000000000000), two, one, 2, 1},  // 1.5
      {half, zero, zero, 0, 0},
      {-half, negative_zero, negative_zero, 0, 0},
      {bits(0x3FFE, top | 1), one, zero, 1, 0},             // just above 0.5
      {bits(0x3FFD, ~0ull), zero, zero, 0, 0},              // just below 0.5
      {smallest_subnormal, zero, zero, 0, 0},
      {bits(0x403D, ~0ull), two_to_63, bits(0x403D, ~0ull << 1), indefinite_integer,
       std::numeric_limits<std::int64_t>::max()},           // 2^63 - 0.5
      {two_to_63, two_to_63, two_to_63, indefinite_integer, indefinite_integer},
      {-two_to_63, -two_to_63, -two_to_63, indefinite_integer, indefinite_integer},  // -2^63 itself
      {largest, largest, largest, indefinite_integer, indefinite_integer},
      {negative_infinity, negative_infinity, negative_infinity, indefinite_integer, indefinite_integer},
      {quiet_nan, quiet_nan, quiet_nan, indefinite_integer, indefinite_integer},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same_bits(nearbyint(c.value), c.nearest)) << describe(c.value);
    EXPECT_TRUE(same_bits(trunc(c.value), c.truncated)) << describe(c.value);
    EXPECT_EQ(to_int64_nearest(c.value), c.nearest_integer) << describe(c.value);
    EXPECT_EQ(to_int64_truncated(c.value), c.truncated_integer) << describe(c.value);
  }
}

// Order follows the value and not the encoding: the two zeros are equal, and among negatives the
// larger exponent is the smaller number.
TEST(Extended, ComparisonsAndClasses) {
  EXPECT_TRUE(zero == negative_zero);
  EXPECT_FALSE(zero < negative_zero);
  EXPECT_TRUE(zero < smallest_subnormal);
  EXPECT_TRUE(largest_subnormal < smallest_normal);
  EXPECT_TRUE(-smallest_subnormal < negative_zero);
  EXPECT_TRUE(bits(0xC000, top) < bits(0xBFFF, top));  // -2 < -1
  EXPECT_TRUE(largest < infinity);
  EXPECT_TRUE(negative_infinity <= -largest);
  EXPECT_TRUE(quiet_nan != quiet_nan);
  EXPECT_FALSE(quiet_nan == quiet_nan);
  // A NaN makes all four ordered comparisons false, so none of them may be written as the negation
  // of another.
  EXPECT_FALSE(quiet_nan < one || quiet_nan > one || quiet_nan <= one || quiet_nan >= one);
  EXPECT_TRUE((indefinite <=> infinity) == std::partial_ordering::unordered);

  EXPECT_TRUE(isnan(signalling_nan) && isnan(indefinite) && !isnan(infinity));
  EXPECT_TRUE(isinf(negative_infinity) && !isinf(largest) && !isinf(quiet_nan));
  EXPECT_TRUE(isfinite(smallest_subnormal) && isfinite(negative_zero) && !isfinite(infinity));
  EXPECT_TRUE(signbit(negative_zero) && !signbit(zero));
  EXPECT_TRUE(same_bits(-zero, negative_zero));
  // Negation flips the sign bit alone, also on a NaN, whose payload stays.
  EXPECT_TRUE(same_bits(-quiet_nan, bits(0xFFFF, quiet_nan.significand())));
  EXPECT_TRUE(same_bits(fabs(negative_infinity), infinity));
}

// Powers of ten that are exact in the format (5^27 < 2^64) against products
// of exact integers, and a few below one against correctly rounded quotients.
TEST(Extended, PowersOfTen) {
  // Holds 10^n at the start of pass n, since the multiplication comes after the checks. The
  // product after the last pass is no longer exact, but nothing reads it.
  Extended exact = one;
  for (int n = 0; n <= 27; ++n) {
    EXPECT_TRUE(same_bits(pow10(n), exact)) << n;
    // Dividing 1 by an exact power rounds once, so the quotient is the correctly rounded 10^-n
    // that pow10 must return.
    EXPECT_TRUE(same_bits(pow10(-n), one / exact)) << -n;
    exact = exact * Extended(10);
  }
  EXPECT_TRUE(same_bits(pow10(-1), bits(0x3FFB, 0xCCCCCCCCCCCCCCCD)));
  // The largest finite value is about 1.19e4932, so 4932 is the last power that fits. At the other
  // end 1e-4952 is well under half the smallest subnormal and rounds to zero.
  EXPECT_TRUE(same_bits(pow10(4933), infinity));
  EXPECT_TRUE(same_bits(pow10(-4952), zero));
  EXPECT_TRUE(isfinite(pow10(4932)));
  // 1e-4950 is 2.74 times the smallest subnormal, 1e-4951 0.27 times it.
  EXPECT_TRUE(same_bits(pow10(-4950), bits(0x0000, 3)));
  EXPECT_TRUE(same_bits(pow10(-4951), zero));
}

// An odd sine must keep the sign of zero, and for a tiny argument the cubic term is far below the
// last bit, so the argument itself comes back. An infinity, or an argument outside the supported
// range, gives the indefinite NaN.
TEST(Extended, SineAndCosineAtExactPoints) {
  EXPECT_TRUE(same_bits(sin(negative_zero), negative_zero));
  EXPECT_TRUE(same_bits(cos(negative_zero), one));
  EXPECT_TRUE(same_bits(sin(smallest_subnormal), smallest_subnormal));
  EXPECT_TRUE(same_bits(sin(infinity), indefinite));
  EXPECT_TRUE(same_bits(cos(bits(0x4003, top)), indefinite));  // 16 is beyond the range
  // The nearest extended values to pi/6 and pi/3: their sine and cosine,
  // worked out to 400 bits, round to exactly 1/2.
  const Extended pi_over_6 = bits(0x3FFE, 0x860A91C16B9B2C23);
  // Twice pi/6, so the significand is the same and only the exponent is one higher.
  const Extended pi_over_3 = bits(0x3FFF, 0x860A91C16B9B2C23);
  EXPECT_TRUE(same_bits(sin(pi_over_6), half));
  EXPECT_TRUE(same_bits(cos(pi_over_3), half));
  // The symmetries must hold to the last bit, so reducing a negative argument may not round
  // differently from reducing its positive twin.
  EXPECT_TRUE(same_bits(sin(-pi_over_6), -sin(pi_over_6)));
  EXPECT_TRUE(same_bits(cos(-pi_over_3), cos(pi_over_3)));
}

#endif  // !TORVAN_EXTENDED_FULL

#if defined(__x86_64__) || defined(__i386__)

// The tests below take the compiler's long double as the reference, which works only if it has a
// 64-bit significand; with another format the build stops here.
static_assert(LDBL_MANT_DIG == 64, "long double is the x87 format here");

#ifdef TORVAN_EXTENDED_FULL
constexpr int pair_count = 10'000'000;
constexpr bool full_run = true;
#else
constexpr int pair_count = 200'000;
constexpr bool full_run = false;
#endif

// Skipping in SetUp keeps the test body from running. Only the presence of the variable counts,
// not its value, and the short build never asks for it because full_run is false there.
class ExtendedAgainstHardware : public testing::Test {
 protected:
  void SetUp() override {
    if (full_run && std::getenv("TORVAN_EXTENDED_FULL") == nullptr) {
      GTEST_SKIP() << "10 million operand pairs an operation take some minutes; "
                      "TORVAN_EXTENDED_FULL=1 runs them (CI does), the 200,000 of torvan_tests run always";
    }
  }
};

// Lays the encoding out as the hardware stores it: the significand in the low eight bytes, sign
// and exponent in the next two, little-endian. Bytes beyond those ten are padding and are zeroed.
// Copying converts nothing, so a signalling NaN keeps its bits.
long double native(Extended x) {
  unsigned char bytes[sizeof(long double)] = {};
  const std::uint64_t significand = x.significand();
  const std::uint16_t sign_exponent = x.sign_exponent();
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &sign_exponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Reads back only the ten bytes that carry the value; the padding may hold anything and must not
// enter a comparison.
Extended from_native(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&sign_exponent, bytes + 8, 2);
  return Extended::from_bits(sign_exponent, significand);
}

// Random operands, every one a canonical encoding (the integer bit set
// exactly when the exponent is not zero).
class OperandSource {
 public:
  // A fixed seed gives a test the same operands each time a build is run, so a reported mismatch
  // can be met again.
  explicit OperandSource(std::uint64_t seed) : random_(seed) {}

  std::uint64_t next() { return random_(); }
  // A value from 0 to n - 1; n must be positive.
  int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }

  // A significand with the integer bit set, often with only a few leading
  // bits, so that exact results, ties and long carries turn up.
  std::uint64_t significand() {
    // Setting the integer bit keeps the result canonical for a non-zero exponent. Callers that
    // want a subnormal shift it down afterwards.
    std::uint64_t s = next() | top;
    switch (below(4)) {
      // The shift runs from 1 to 63 and never reaches 64, which would be undefined. A shift of 1
      // clears the low 63 bits and leaves a power of two; a shift of 63 clears just the last bit.
      case 0: return s & ~(~0ull >> (1 + below(63)));  // few significant bits
      case 1: return s | (~0ull >> (1 + below(63)));   // a run of ones at the bottom
      default: return s;
    }
  }

  // Any class: zeros, subnormals, normals over the whole exponent range
  // (the edges of it more often), infinities and NaNs.
  Extended any_encoding() {
    const std::uint16_t sign = (next() & 1) ? 0x8000 : 0;
    switch (below(16)) {
      case 0: return bits(sign, 0);
      case 1: return bits(sign | 0x7FFF, top);
      case 2: {
        // Bit 62 is random, so quiet and signalling NaNs both occur. A payload of zero would
        // encode an infinity, so it is replaced by 1.
        const std::uint64_t payload = next() >> 1;
        return bits(sign | 0x7FFF, top | (payload == 0 ? 1 : payload));
      }
      case 3:
      // A shift of at least one place clears the integer bit, which the zero exponent of a
      // subnormal requires.
      case 4: return bits(sign, significand() >> (1 + below(63)));
      case 5:
      case 6: return bits(sign | static_cast<std::uint16_t>(1 + below(80)), significand());
      case 7: return bits(sign | static_cast<std::uint16_t>(0x7FFE - below(80)), significand());
      // Exponents 1 to 0x7FFE, the whole normal range; 0 and 0x7FFF belong to the special classes
      // above.
      default: return bits(sign | static_cast<std::uint16_t>(1 + below(0x7FFE)), significand());
    }
  }

  // A value of an ordinary size, within about 2^±40 of 1.
  Extended ordinary() {
    const std::uint16_t sign = (next() & 1) ? 0x8000 : 0;
    // Exponents from 40 below to 40 above that of 1, so the four operations on such pairs stay far
    // from overflow and underflow.
    return bits(sign | static_cast<std::uint16_t>(0x3FFF - 40 + below(81)), significand());
  }

  // A value close to x in size, for cancellations and for sums whose
  // smaller part lands on the rounding position.
  Extended near(Extended x) {
    const int exponent = x.sign_exponent() & 0x7FFF;
    // Zeros, subnormals, infinities and NaNs have no normal exponent to stay close to, so an
    // unrelated operand is drawn instead.
    if (exponent == 0 || exponent == 0x7FFF) return any_encoding();
    // One time in four the exponents lie 60 to 69 apart, around the 64-bit width, where the
    // smaller operand decides the rounding. Otherwise they differ by 0 to 4, where a subtraction
    // cancels leading bits.
    const int offset = below(4) == 0 ? 60 + below(10) : below(5);
    // Keeps the shifted exponent normal, since the significand returned below has its integer bit
    // set.
    const int shifted = std::clamp(exponent + ((next() & 1) ? offset : -offset), 1, 0x7FFE);
    std::uint64_t s = x.significand();
    // A random word shifted right by k leaves the top k bits equal. In the other half of the draws
    // the significand stays the same, so equal exponents can cancel to exactly zero. With k = 0
    // the integer bit may flip, which is why top is set again below.
    if (below(2) == 0) s ^= next() >> (below(64));  // shares the leading bits
    const std::uint16_t sign = (next() & 1) ? 0x8000 : 0;
    return bits(sign | static_cast<std::uint16_t>(shifted), s | top);
  }

  // Unrelated operands of any class, operands of ordinary size and close pairs come up about
  // equally often. In the last kind a has to be drawn first, because b is built from it.
  void pair(Extended& a, Extended& b) {
    switch (below(3)) {
      case 0: a = any_encoding(); b = any_encoding(); break;
      case 1: a = ordinary(); b = ordinary(); break;
      default: a = below(2) == 0 ? ordinary() : any_encoding(); b = near(a); break;
    }
  }

 private:
  std::mt19937_64 random_;
};

// Counts the operands on which the two results differ, and shows the first few.
class Mismatches {
 public:
  // Keeps the pointer and not a copy, so the text must outlive the object; the tests pass string
  // literals.
  explicit Mismatches(const char* what) : what_(what) {}
  // The verdict falls when the object goes out of scope, so a test needs no closing expectation of
  // its own for these counts.
  ~Mismatches() { EXPECT_EQ(count_, 0) << what_ << ": " << count_ << " mismatches"; }
  // The details come as a callback so that the strings are built only for a mismatch that is
  // shown, and not for millions of matching operands.
  void check(bool same, const std::function<std::string()>& details) {
    if (same) return;
    if (++count_ <= 5) ADD_FAILURE() << what_ << ": " << details();
  }

 private:
  const char* what_;
  long count_ = 0;
};

// The same comparison as same_bits, which is not compiled into the full build; the plain bool also
// suits the checks that combine several results.
bool identical(Extended a, Extended b) {
  return a.sign_exponent() == b.sign_exponent() && a.significand() == b.significand();
}

TEST_F(ExtendedAgainstHardware, ArithmeticMatchesBitForBit) {
  // The lambdas capture nothing, so they convert to plain function pointers and one loop can serve
  // the four operators.
  struct Binary {
    const char* name;
    Extended (*soft)(Extended, Extended);
    long double (*hard)(long double, long double);
  };
  const Binary operations[] = {
      {"+", [](Extended a, Extended b) { return a + b; }, [](long double a, long double b) { return a + b; }},
      {"-", [](Extended a, Extended b) { return a - b; }, [](long double a, long double b) { return a - b; }},
      {"*", [](Extended a, Extended b) { return a * b; }, [](long double a, long double b) { return a * b; }},
      {"/", [](Extended a, Extended b) { return a / b; }, [](long double a, long double b) { return a / b; }},
  };
  for (const Binary& operation : operations) {
    // Seeded afresh for each operator, so the four see the same operands, and a change to one
    // operator's loop does not shift the others' values.
    OperandSource source(20261222);
    // Declared inside the loop so that its destructor reports one operator before the next begins.
    Mismatches mismatches(operation.name);
    for (int i = 0; i < pair_count; ++i) {
      Extended a, b;
      source.pair(a, b);
      const Extended soft = operation.soft(a, b);
      const Extended hard = from_native(operation.hard(native(a), native(b)));
      mismatches.check(identical(soft, hard), [&] {
        return describe(a) + " " + operation.name + " " + describe(b) + " = " + describe(soft) + ", x87 " +
               describe(hard);
      });
    }
  }
}

TEST_F(ExtendedAgainstHardware, SquareRootMatchesBitForBit) {
  OperandSource source(17);
  Mismatches mismatches("sqrt");
  for (int i = 0; i < pair_count; ++i) {
    // Half the draws have their sign removed so that they give real roots; the other half bring in
    // negative values, zeros, infinities and NaNs.
    const Extended a = source.below(2) == 0 ? source.any_encoding() : fabs(source.ordinary());
    const Extended soft = sqrt(a);
    const Extended hard = from_native(std::sqrt(native(a)));
    mismatches.check(identical(soft, hard),
                     [&] { return "sqrt " + describe(a) + " = " + describe(soft) + ", x87 " + describe(hard); });
  }
}

TEST_F(ExtendedAgainstHardware, ComparisonsAndClassesMatch) {
  OperandSource source(23);
  Mismatches mismatches("comparison");
  for (int i = 0; i < pair_count; ++i) {
    Extended a, b;
    source.pair(a, b);
    // Independent draws are seldom equal, so one pair in eight is made identical. That also tests
    // a NaN against itself, which must compare unequal.
    if (source.below(8) == 0) b = a;
    const long double x = native(a), y = native(b);
    const bool same = (a == b) == (x == y) && (a != b) == (x != y) && (a < b) == (x < y) &&
                      (a <= b) == (x <= y) && (a > b) == (x > y) && (a >= b) == (x >= y) &&
                      isnan(a) == std::isnan(x) && isinf(a) == std::isinf(x) &&
                      isfinite(a) == std::isfinite(x) && signbit(a) == std::signbit(x);
    mismatches.check(same, [&] { return describe(a) + " against " + describe(b); });
  }
}

TEST_F(ExtendedAgainstHardware, ConversionsOutMatch) {
  OperandSource source(29);
  Mismatches to_single("to single"), to_double("to double"), rounding("nearbyint and trunc"),
      integers("to int64");
  for (int i = 0; i < pair_count; ++i) {
    // Values near the ends of the single and double ranges, around the
    // integers' range, and of any class.
    Extended a = source.any_encoding();
    // An exponent window that starts half the spread below the centre. The first runs from 2^-155
    // to 2^-126, from under half the smallest subnormal single up to the smallest normal one. The
    // others cover the top of the single range, both ends of the double range, and 2^-5 to 2^64
    // for the integers.
    struct Region {
      int centre, spread;
    };
    constexpr Region regions[] = {{0x3FFF - 140, 30}, {0x3FFF + 127, 8}, {0x3FFF - 1050, 60},
                                  {0x3FFF + 1023, 8}, {0x3FFF + 30, 70}};
    // Values 0 to 4 pick a window; 5 to 7 keep the operand of any class drawn above.
    const int choice = source.below(8);
    if (choice < 5) {
      const Region r = regions[choice];
      const int exponent = r.centre - r.spread / 2 + source.below(r.spread);
      a = bits(static_cast<std::uint16_t>((source.next() & 0x8000) | exponent), source.significand());
    }
    const long double x = native(a);
    const float soft_single = static_cast<float>(a), hard_single = static_cast<float>(x);
    // Compared by bits, so the sign of a zero and the payload of a NaN count as well.
    to_single.check(bit_cast<std::uint32_t>(soft_single) == bit_cast<std::uint32_t>(hard_single),
                    [&] { return describe(a); });
    const double soft_double = static_cast<double>(a), hard_double = static_cast<double>(x);
    to_double.check(bit_cast<std::uint64_t>(soft_double) == bit_cast<std::uint64_t>(hard_double),
                    [&] { return describe(a); });
    rounding.check(identical(nearbyint(a), from_native(std::nearbyint(x))) &&
                       identical(trunc(a), from_native(std::trunc(x))),
                   [&] { return describe(a); });
    // llrint is the x87's own store with rounding, indefinite included; a
    // truncating conversion outside the range is undefined in C++, so the
    // indefinite integer is expected there.
    const bool in_range = x > -9223372036854775809.0L && x < 9223372036854775808.0L;
    // A NaN fails both range comparisons and so takes the indefinite value too. The lower bound is
    // exactly -2^63 - 1 and is excluded, so -2^63 itself is still converted.
    const std::int64_t hard_truncated =
        in_range ? static_cast<std::int64_t>(x) : std::numeric_limits<std::int64_t>::min();
    integers.check(to_int64_nearest(a) == std::llrint(x) && to_int64_truncated(a) == hard_truncated,
                   [&] { return describe(a); });
  }
}

TEST_F(ExtendedAgainstHardware, ConversionsInMatch) {
  OperandSource source(31);
  Mismatches from_single("from single"), from_double("from double"), from_integers("from integers");
  for (int i = 0; i < pair_count; ++i) {
    const std::uint64_t random = source.next();
    // volatile keeps the loads in the x87, where a signalling NaN is quieted
    // as it is loaded, rather than folded away.
    volatile float single = bit_cast<float>(static_cast<std::uint32_t>(random));
    // Takes a draw of its own, so the single and the double tested in one pass are unrelated.
    volatile double wide = bit_cast<double>(source.next());
    const float s = single;
    const double d = wide;
    from_single.check(identical(Extended(s), from_native(static_cast<long double>(s))),
                      [&] { return std::to_string(bit_cast<std::uint32_t>(s)); });
    from_double.check(identical(Extended(d), from_native(static_cast<long double>(d))),
                      [&] { return std::to_string(bit_cast<std::uint64_t>(d)); });
    // The random shift spreads the values over all bit lengths; without it nearly all would need
    // more than 56 bits and small integers would hardly occur.
    const std::uint64_t n = source.next() >> source.below(64);
    const auto i16 = static_cast<std::int16_t>(n);
    const auto i32 = static_cast<std::int32_t>(n);
    // Flipping every bit turns n into -n - 1, for example 5 into -6, so small negative values are
    // met and not only large ones.
    const auto i64 = static_cast<std::int64_t>(n ^ (source.below(2) ? ~0ull : 0));
    from_integers.check(identical(Extended(i16), from_native(i16)) && identical(Extended(i32), from_native(i32)) &&
                            identical(Extended(i64), from_native(static_cast<long double>(i64))) &&
                            identical(Extended(n), from_native(static_cast<long double>(n))),
                        [&] { return std::to_string(n); });
  }
}

// The set-up's angles and stores (target galaxy set-up), in both formats.
// Every stored single must come out the same; how close the sines and
// cosines themselves are, in ulps of the extended format, is printed.
class UlpRecord {
 public:
  explicit UlpRecord(const char* what) : what_(what) {}
  // Prints the tally and fails nothing. A test that sets a limit has to ask further() itself.
  ~UlpRecord() {
    std::printf("%s: %ld values, %ld identical, %ld one ulp apart, %ld further\n", what_, total_, identical_,
                one_ulp_, further_);
  }
  // Distance in ulps of the extended format; the two have the same sign in
  // every case measured here.
  void add(Extended soft, long double hard) {
    // The equality below compares values, so zeros of opposite sign count as identical here,
    // unlike in the bitwise checks.
    ++total_;
    const long double s = native(soft);
    if (s == hard) {
      ++identical_;
      return;
    }
    // The ulp is taken from the hardware's result: for 1 it is 2^-63, so a software result of 1 +
    // 2^-63 is one ulp away. Just below a power of two the spacing halves, and a neighbour there
    // counts as half an ulp.
    const long double ulp = std::ldexp(1.0L, std::ilogb(hard) - 63);
    const long double distance = std::fabs(s - hard) / ulp;
    if (distance <= 1.0L) ++one_ulp_; else ++further_;
  }
  long further() const { return further_; }

 private:
  const char* what_;
  long total_ = 0, identical_ = 0, one_ulp_ = 0, further_ = 0;
};

// The short run takes every count up to 48 and the full run up to 1024, each with a few large
// ones. The work grows with the sum of the counts, so the large counts are only sampled.
std::vector<int> stars_per_ring_sample() {
  std::vector<int> sample;
  for (int n = 1; n <= (full_run ? 1024 : 48); ++n) sample.push_back(n);
  for (int n : {90, 360, 1000, 4096, 16384}) sample.push_back(n);
  if (full_run) {
    for (int n : {1500, 2047, 2048, 3000, 4095, 5000, 7919, 8191, 8192, 10000, 12345, 16383}) sample.push_back(n);
  }
  return sample;
}

// The stored radii of the rings for a ring count, as the set-up computes them.
std::vector<float> ring_radii(int ring_count) {
  // Spreads the radii evenly from 10 to 30: for 5 rings the spacing is 5 and the radii are 10, 15,
  // 20, 25 and 30. There must be at least two rings, or the division is by zero. The spacing is
  // rounded to a single before the radii use it, and that rounding is part of the result.
  const float spacing = static_cast<float>(20.0L / (static_cast<long double>(ring_count) + -1.0L));
  std::vector<float> radii;
  for (int i = 1; i <= ring_count; ++i) {
    radii.push_back(static_cast<float>(static_cast<long double>(i - 1) * spacing + 10.0L));
  }
  return radii;
}

#ifdef _WIN32
// These measure the C library against the correctly rounded functions; the
// program uses only the latter. MinGW's long double sin, cos and pow are
// further off than glibc's, which says nothing about the program.
constexpr const char* windows_library_skip = "MinGW's long double library is not the reference here";
#endif

TEST_F(ExtendedAgainstHardware, SetUpSinesAndCosinesStoreTheSameSingles) {
#ifdef _WIN32
  GTEST_SKIP() << windows_library_skip;
#endif
  // Given by their bits, so that both formats start from exactly these singles and no decimal
  // conversion comes between.
  const float to_radians = bit_cast<float>(0x3C8EFA36u);
  const float degrees_per_radian = bit_cast<float>(0x42652EDFu);
  std::vector<float> radii = ring_radii(full_run ? 134 : 5);
  if (full_run) {
    for (float r : ring_radii(40)) radii.push_back(r);
  }
  UlpRecord position_sin("sin of position angles"), position_cos("cos of position angles");
  UlpRecord velocity_sin("sin of velocity angles"), velocity_cos("cos of velocity angles");
  Mismatches stores("stored set-up values");
  const Extended soft_to_radians(to_radians);
  for (int n : stars_per_ring_sample()) {
    for (int j = 1; j <= n; ++j) {
      // For n = 4 the angles are 0, 90, 180 and 270 degrees. The software version is only compared
      // with this one, and later steps use the hardware's single in both formats, so one
      // difference is not carried into the sines.
      const float star_angle = static_cast<float>(static_cast<long double>(j - 1) / n * 360.0L);
      const float soft_star_angle = static_cast<float>(Extended(j - 1) / Extended(n) * Extended(360.0f));
      const long double angle = static_cast<long double>(star_angle) * to_radians;
      // The product stays in the extended format and goes to the sine unrounded, unlike the
      // velocity angle below, which is stored as a single first.
      const Extended soft_angle = Extended(star_angle) * soft_to_radians;
      const long double hard_cos = std::cos(angle), hard_sin = std::sin(angle);
      const Extended soft_cos = cos(soft_angle), soft_sin = sin(soft_angle);
      position_cos.add(soft_cos, hard_cos);
      position_sin.add(soft_sin, hard_sin);
      bool same = soft_star_angle == star_angle;
      for (float radius : radii) {
        // The sine or cosine may be an ulp apart in the extended format; what must agree is the
        // product once it is rounded to a single.
        same = same && static_cast<float>(soft_cos * Extended(radius)) == static_cast<float>(hard_cos * radius) &&
               static_cast<float>(soft_sin * Extended(radius)) == static_cast<float>(hard_sin * radius);
      }
      // Velocity angles: one per ring, since the phase lag depends on it.
      for (std::size_t ring = 0; ring < radii.size(); ring += (full_run ? 7 : 1)) {
        // The short run visits every ring here and the full run each seventh, which keeps its much
        // longer list of radii affordable.
        const float radius = radii[ring];
        const float speed = static_cast<float>(std::sqrt(5.0L / radius));
        // At radius 20 the speed is sqrt(5 / 20) = 0.5, so the lag is 0.25 / 20 = 0.0125 radians,
        // about 0.72 degrees. The subtraction below can therefore give a slightly negative angle
        // for the first star.
        const float phase_lag = static_cast<float>((0.5L * speed) * degrees_per_radian / radius);
        const float velocity_angle =
            static_cast<float>((static_cast<long double>(star_angle) - phase_lag) * to_radians);
        const long double hard_vsin = std::sin(static_cast<long double>(velocity_angle));
        const long double hard_vcos = std::cos(static_cast<long double>(velocity_angle));
        const Extended soft_vsin = sin(Extended(velocity_angle)), soft_vcos = cos(Extended(velocity_angle));
        velocity_sin.add(soft_vsin, hard_vsin);
        velocity_cos.add(soft_vcos, hard_vcos);
        same = same &&
               static_cast<float>(-Extended(speed) * soft_vsin) == static_cast<float>(-speed * hard_vsin) &&
               static_cast<float>(soft_vcos * Extended(speed)) == static_cast<float>(hard_vcos * speed);
      }
      // One check stands for the star at all radii tried, so the count is of stars and not of
      // products.
      stores.check(same, [&] { return std::to_string(j) + " of " + std::to_string(n); });
    }
  }
  // Looks only at the sines and cosines themselves: none may be more than one ulp from the
  // library's. The stored singles are judged separately when stores is destroyed.
  EXPECT_EQ(position_sin.further() + position_cos.further() + velocity_sin.further() + velocity_cos.further(), 0);
}

// Every angle the set-up can form lies in [-0.1, 6.3]; a uniform sample of
// the singles there, beyond those the set-up happens to meet above.
TEST_F(ExtendedAgainstHardware, SinesAndCosinesOfSinglesInTheAngleRange) {
#ifdef _WIN32
  GTEST_SKIP() << windows_library_skip;
#endif
  OperandSource source(37);
  UlpRecord sines("sin of singles in [-0.1, 6.3]"), cosines("cos of singles in [-0.1, 6.3]");
  Mismatches stores("stored products");
  for (int i = 0; i < pair_count / 4; ++i) {
    // Shifting by 40 leaves 24 random bits, which a single holds exactly; divided by 2^24 they
    // give a fraction from 0 up to but not including 1.
    const float angle = -0.1f + 6.4f * static_cast<float>(source.next() >> 40) / 16777216.0f;
    const float radius = 10.0f + 20.0f * static_cast<float>(source.next() >> 40) / 16777216.0f;
    const long double hard_sin = std::sin(static_cast<long double>(angle));
    const long double hard_cos = std::cos(static_cast<long double>(angle));
    const Extended soft_sin = sin(Extended(angle)), soft_cos = cos(Extended(angle));
    sines.add(soft_sin, hard_sin);
    cosines.add(soft_cos, hard_cos);
    // The random radius gives each angle a different rounding position in the product, so a
    // one-ulp difference has many chances to show in a stored single.
    stores.check(static_cast<float>(soft_sin * Extended(radius)) == static_cast<float>(hard_sin * radius) &&
                     static_cast<float>(soft_cos * Extended(radius)) == static_cast<float>(hard_cos * radius),
                 [&] { return std::to_string(angle); });
  }
  EXPECT_EQ(sines.further() + cosines.further(), 0);
}

// pow10 is correctly rounded; the C library's powl is not always (it is one
// ulp off for about one n in ten), which the next test shows to leave the
// number reader's stored singles unchanged.
TEST_F(ExtendedAgainstHardware, PowersOfTenAgainstTheLibrary) {
#ifdef _WIN32
  GTEST_SKIP() << windows_library_skip;
#endif
  UlpRecord powers("10^n for n in -420..400 against powl");
  // These exponents stay far inside the normal range of the format, so the ulp measured from the
  // library's value has its full precision.
  for (int n = -420; n <= 400; ++n) powers.add(pow10(n), std::pow(10.0L, static_cast<long double>(n)));
  EXPECT_EQ(powers.further(), 0);
}

// The number reader's values: up to 18 significant digits scaled by a power
// of ten (multiplied for a non-negative power, divided otherwise), rounded to
// a double and then stored as a single.
TEST_F(ExtendedAgainstHardware, NumberReaderStoresTheSameSingles) {
  // The powers are computed once and looked up by absolute value, since a negative power divides
  // by the positive one. That keeps the divisor exact up to 10^27, whereas a negative power of ten
  // is never exact in binary.
  std::vector<Extended> soft_powers;
  std::vector<long double> hard_powers;
  for (int n = 0; n <= 418; ++n) {
    soft_powers.push_back(pow10(n));
    hard_powers.push_back(std::pow(10.0L, static_cast<long double>(n)));
  }
  OperandSource source(41);
  Mismatches stores("stored singles");
  long doubles_differing = 0, values = 0;
  // There are 819 powers, so the short run tries 81,900 values and the full run 16,380,000.
  const int per_power = full_run ? 20'000 : 100;
  for (int power = -418; power <= 400; ++power) {
    const auto index = static_cast<std::size_t>(power < 0 ? -power : power);
    for (int i = 0; i < per_power; ++i) {
      // The remainder has at most 18 digits. The shift then varies its length, and as 10^18 is
      // below 2^60 a shift of up to 59 can leave zero, which is replaced by 1 because zero would
      // test no scaling.
      std::uint64_t mantissa = source.next() % 1'000'000'000'000'000'000ull;
      mantissa >>= source.below(60);
      if (mantissa == 0) mantissa = 1;
      const Extended soft = power >= 0 ? Extended(mantissa) * soft_powers[index]
                                       : Extended(mantissa) / soft_powers[index];
      const long double hard = power >= 0 ? static_cast<long double>(mantissa) * hard_powers[index]
                                          : static_cast<long double>(mantissa) / hard_powers[index];
      // The step through double is kept because rounding twice can give another single than
      // rounding once. Large powers end as infinity and small ones as zero, and both formats must
      // agree on those too.
      const double soft_double = static_cast<double>(soft), hard_double = static_cast<double>(hard);
      ++values;
      // Differing doubles are counted but not failed: a library power that is one ulp off can
      // change the last bit of a double. Only the single made from it has to match.
      if (bit_cast<std::uint64_t>(soft_double) != bit_cast<std::uint64_t>(hard_double)) ++doubles_differing;
      stores.check(bit_cast<std::uint32_t>(static_cast<float>(soft_double)) ==
                       bit_cast<std::uint32_t>(static_cast<float>(hard_double)),
                   [&] { return std::to_string(mantissa) + "E" + std::to_string(power); });
    }
  }
  std::printf("number reader: %ld values, %ld doubles differ, no stored single differs unless reported\n", values,
              doubles_differing);
}

#endif  // x86

}  // namespace
}  // namespace torvan
