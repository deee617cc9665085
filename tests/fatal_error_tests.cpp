/*
 * Pins down how fatal errors read and when arithmetic raises them: a number selects a message,
 * number and code location form the report line, and a failing store or divide carries its
 * caller's location.
 */
#include <gtest/gtest.h>

#include "base/arithmetic.h"
#include "console/program_end.h"
#include "tests/support/fatal.h"

namespace torvan {
namespace {

TEST(FatalMessage, EveryNumberAndTheRest) {
  struct Case {
    std::int16_t number;
    const char* message;
  };
  // The last three rows have no text of their own; zero and negative numbers share the fallback
  // too.
  const Case cases[] = {{5, "Illegal function call"}, {6, "Overflow"},        {7, "Out of memory"},
                        {9, "Subscript out of range"}, {11, "Division by zero"}, {13, "Type mismatch"},
                        {62, "Input past end of file"}, {1, "Unprintable error"}, {0, "Unprintable error"},
                        {-6, "Unprintable error"}};
  for (const Case c : cases) EXPECT_EQ(fatal_message(c.number), c.message) << c.number;
}

TEST(ErrorReportLine, NameFieldAndAddress) {
  EXPECT_EQ(error_report_line({11, {0x0001, 0x0001}}), "Division by zero in module TORVAN   at address 0001:0001");
  EXPECT_EQ(error_report_line({6, {0xBEEF, 0x00A0}}), "Overflow in module TORVAN   at address BEEF:00A0");
}

TEST(Arithmetic, StoresRoundOnceAndFaultsAreFatal) {
  constexpr CodeLocation here{1, 2};
  // Every operand is a double, exact in either form of the extended format.
  const auto r = [](double value) { return Real(value); };
  EXPECT_EQ(store_single(r(1.0) + r(0x1p-24), here), 1.0f) << "a tie goes to even";
  // Near 1 singles lie 2^-23 apart, so 2^-24 is a tie. Extended precision keeps the 2^-60 that
  // breaks it upwards; a double would drop it and give 1.0.
  EXPECT_EQ(store_single(r(1.0) + r(0x1p-24) + r(0x1p-60), here), 1.0f + 0x1p-23f) << "rounded once, from extended";
  // Half the smallest subnormal single, 2^-149: a tie that goes to zero.
  EXPECT_EQ(store_single(r(0x1p-150), here), 0.0f) << "underflow is silent";
  EXPECT_EQ(store_single(r(3.4028234e38), here), 3.4028234e38f);
  EXPECT_FATAL(store_single(r(3.5e38), here), error_number::overflow);
  EXPECT_FATAL(store_single(r(-3.5e38), here), error_number::overflow);
  EXPECT_FATAL(divide(r(1.0), r(0.0), here), error_number::division_by_zero);
  EXPECT_FATAL(divide(r(-2.0), r(-0.0), here), error_number::division_by_zero);
  // Zero over zero reports overflow, so testing the divisor alone is not enough.
  EXPECT_FATAL(divide(r(0.0), r(0.0), here), error_number::overflow);
  EXPECT_EQ(divide(r(1.0), r(4.0), here), r(0.25));
  const auto raised = testing::fatal_error_of([&] { store_single(Real(1e39), here); });
  // Stops here if nothing was raised, before the location is read.
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->location.segment, 1);
  EXPECT_EQ(raised->location.offset, 2);
}

}  // namespace
}  // namespace torvan
