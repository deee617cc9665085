/*
 * Checks how number pictures are split into fields and literals, and what values look like when
 * written through them. The parser is tested on its own first; the other tests write to a screen
 * surface and read the characters or the cursor back. Every write starts at the cursor, so a test
 * places it first and several outputs can follow one another on a row. Pictures that can't print a
 * number must end in an illegal function call.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "base/picture_format.h"
#include "console/picture_output.h"
#include "tests/support/fatal.h"
#include "tests/support/screen_fixture.h"

namespace torvan {
namespace {

using testing::row_text;

// Steps to the neighbouring float towards zero, so for the positive values used here the result is
// the largest float below x. This puts a case directly beside a rounding limit.
float just_below(float x) { return std::nextafter(x, 0.0f); }
float just_above(float x) { return std::nextafter(x, 1e30f); }

// What one write_formatted of the value writes, read back from the screen.
class PictureOutputTest : public testing::ScreenTest {
 protected:
  // Places the cursor on row 5, writes all values through one PictureOutput and returns what now
  // stands there. Only row 5 is read, so text that wraps comes back cut at column 80.
  std::string written(std::string_view picture, std::initializer_list<NumericValue> values,
                      int column = 1) {
    screen().move_cursor(5, column);
    PictureOutput out(screen(), picture);
    for (const NumericValue& v : values) out.write_formatted(v);
    const TextCell end = screen().cursor();
    // The length comes from how far the cursor moved, with 80 columns for each row passed.
    // "<1><2>" from column 1 leaves the cursor in column 7, which gives 6.
    const int length = end.column - column + 80 * (end.row - 5);
    return row_text(screen(), 5, column, std::min(80, column + length - 1));
  }
};

TEST(ParsePicture, TheProgramsPicturesParseToOneField) {
  struct Case {
    const char* picture;
    NumericField field;
    std::string after;
  };
  // A field lists the places before the point, whether there is a point, the places after it, and
  // whether it has a plus. The plus counts as a place: "+##.##" has 3 before the point and is 6
  // characters wide.
  const Case cases[] = {
      {"#.##", {1, true, 2, false}, ""},
      {"+##.##_,", {3, true, 2, true}, ","},
      {"+##.##_)", {3, true, 2, true}, ")"},
      {"####", {4, false, 0, false}, ""},
  };
  for (const Case& c : cases) {
    const PictureFormat p = parse_picture(c.picture);
    // This has to be an ASSERT, because the next lines read elements[0].
    ASSERT_GE(p.elements.size(), 1u) << c.picture;
    EXPECT_TRUE(p.elements[0].is_field) << c.picture;
    EXPECT_EQ(p.elements[0].field, c.field) << c.picture;
    std::string after;
    for (std::size_t i = 1; i < p.elements.size(); ++i) {
      EXPECT_FALSE(p.elements[i].is_field);
      after += p.elements[i].literal;
    }
    EXPECT_EQ(after, c.after) << c.picture;
  }
}

TEST(ParsePicture, LiteralsPlusAndEscapes) {
  const PictureFormat p = parse_picture("a+b_#+#_");
  ASSERT_EQ(p.elements.size(), 6u);
  EXPECT_EQ(p.elements[1].literal, '+') << "a + not followed by # is a literal";
  EXPECT_EQ(p.elements[3].literal, '#') << "_ makes the next character a literal";
  EXPECT_TRUE(p.elements[4].is_field);
  EXPECT_TRUE(p.elements[4].field.plus_sign);
  EXPECT_EQ(p.elements[5].literal, '_') << "a trailing _ is itself a literal";
}

TEST_F(PictureOutputTest, EveryExampleOfTheTable) {
  struct Case {
    const char* picture;
    NumericValue value;
    const char* text;
  };
  // A value too wide for its field is written in full behind a %: -1.5 needs five characters where
  // "#.##" has four. With -0.5 the leading zero gives way to the sign instead. The sign of a small
  // value survives rounding, so -0.001 gives -0.00, but negative zero prints as +0.00.
  const Case cases[] = {
      {"#.##", 5.0f, "5.00"},
      {"#.##", 1.25f, "1.25"},
      {"#.##", 0.5f, "0.50"},
      {"#.##", 0.0f, "0.00"},
      {"#.##", 0.125f, "0.13"},
      {"#.##", just_below(9.995f), "9.99"},
      {"#.##", just_below(0.005f), "0.00"},
      {"#.##", 10.0f, "%10.00"},
      {"#.##", 12345.678f, "%12345.68"},
      {"#.##", 123456.7f, "%0.12E+06"},
      {"#.##", -0.5f, "-.50"},
      {"#.##", -0.001f, "-.00"},
      {"#.##", -1.5f, "%-1.50"},
      {"#.##", -123456.0f, "%-.12E+06"},
      {"+##.##_,", 7.5f, " +7.50,"},
      {"+##.##_,", 0.0f, " +0.00,"},
      {"+##.##_,", -0.0f, " +0.00,"},
      {"+##.##_,", 35.0f, "+35.00,"},
      {"+##.##_,", -30.0f, "-30.00,"},
      {"+##.##_,", -1.0f, " -1.00,"},
      {"+##.##_,", -0.34f, " -0.34,"},
      {"+##.##_,", -0.006f, " -0.01,"},
      {"+##.##_,", -0.001f, " -0.00,"},
      {"+##.##_,", 99.99f, "+99.99,"},
      {"+##.##_,", just_above(99.995f), "%+100.00,"},
      {"+##.##_,", -100.0f, "%-100.00,"},
      {"+##.##_,", 123456.0f, "%+123456.00,"},
      {"+##.##_,", 1000000.0f, "%+10.00E+05,"},
      {"+##.##_,", 1234567.125f, "%+12.35E+05,"},
      {"+##.##_,", -1000000.0f, "%-10.00E+05,"},
      {"+##.##_)", 0.34f, " +0.34)"},
      {"####", std::int16_t{0}, "   0"},
      {"####", std::int16_t{7}, "   7"},
      {"####", std::int16_t{9999}, "9999"},
      {"####", std::int16_t{10000}, "%10000"},
      {"####", std::int16_t{32767}, "%32767"},
      {"####", std::int16_t{-5}, "  -5"},
      {"####", std::int16_t{-1000}, "%-1000"},
      {"####", std::int16_t{-32768}, "%-32768"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    EXPECT_EQ(written(c.picture, {c.value}), c.text);
  }
}

TEST_F(PictureOutputTest, LegendVectorsAsTwoOutputs) {
  struct Case {
    float x, y, z;
    const char* text;
  };
  for (const Case c : {Case{7.5f, 0.0f, 35.0f, " +7.50, +0.00,+35.00)"},
                       Case{0.0f, 0.0f, -1.0f, " +0.00, +0.00, -1.00)"},
                       Case{-30.0f, 30.0f, 0.0f, "-30.00,+30.00, +0.00)"}}) {
    screen().move_cursor(5, 1);
    PictureOutput first_two(screen(), "+##.##_,");
    first_two.write_formatted(c.x);
    first_two.write_formatted(c.y);
    // This output carries on where the first left the cursor. Three pieces of 7 characters fill
    // columns 1 to 21.
    PictureOutput(screen(), "+##.##_)").write_formatted(c.z);
    EXPECT_EQ(row_text(screen(), 5, 1, 21), c.text);
  }
}

TEST_F(PictureOutputTest, APictureIsReusedForMoreValues) {
  // For the second value the picture starts over from its first literal, so the brackets are
  // written again too.
  EXPECT_EQ(written("<#>", {std::int16_t{1}, std::int16_t{2}}), "<1><2>");
}

TEST_F(PictureOutputTest, NoLineEndAndWrapAtColumn80) {
  screen().move_cursor(21, 43);
  PictureOutput(screen(), "####").write_formatted(std::int16_t{0});
  EXPECT_EQ(screen().cursor(), (TextCell{21, 47}));

  screen().move_cursor(10, 78);
  PictureOutput(screen(), "+##.##_,").write_formatted(7.5f);
  // The text has 7 characters: three fit in columns 78 to 80, and the other four open row 11 and
  // leave the cursor in column 5.
  EXPECT_EQ(row_text(screen(), 10, 78, 80), " +7");
  EXPECT_EQ(row_text(screen(), 11, 1, 4), ".50,");
  EXPECT_EQ(screen().cursor(), (TextCell{11, 5}));
}

TEST_F(PictureOutputTest, PicturesThatCannotServe) {
  EXPECT_FATAL(PictureOutput(screen(), "").write_formatted(1.0f), error_number::illegal_function_call);

  screen().move_cursor(6, 1);
  // Without a field there is no place for the value, and the error comes only when the end of the
  // picture is reached.
  EXPECT_FATAL(PictureOutput(screen(), "ab").write_formatted(1.0f), error_number::illegal_function_call);
  EXPECT_EQ(row_text(screen(), 6, 1, 2), "ab") << "the literals come first";

  const std::string too_wide = std::string(20, '#') + "." + std::string(4, '#');  // 25 characters
  EXPECT_FATAL(PictureOutput(screen(), too_wide).write_formatted(1.0f), error_number::illegal_function_call);
  const std::string widest = std::string(19, '#') + "." + std::string(4, '#');  // 24 fit
  // The point counts towards the width: 19 + 1 + 4 = 24 is accepted, one more # is not. There is
  // nothing to compare; the call only has to return.
  PictureOutput(screen(), widest).write_formatted(1.0f);
}

}  // namespace
}  // namespace torvan
