/*
 * Turns typed lines into 16-bit integers and singles, and checks the values, the refusals and what
 * the screen shows meanwhile. The first tests call the conversion directly with one kind per
 * wanted item and get back values or a message number. The screen tests script keys or whole lines
 * on a device first; a read then takes lines until one is accepted and answers refused ones on the
 * rows below. A script that runs out ends the read with a fatal error, which some tests use to
 * look at a screen still waiting for input.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/numeric_line.h"
#include "console/program_end.h"
#include "tests/support/fatal.h"
#include "tests/support/screen_fixture.h"

namespace torvan {
namespace {

using testing::row_text;
constexpr NumericItemKind I = NumericItemKind::integer16;
constexpr NumericItemKind S = NumericItemKind::single;

// Zero stands for a line of the wrong shape, such as stray characters or too few items. On the
// screen it brings just the request to redo, while an overflow is announced on a row of its own
// first.
constexpr std::int16_t form = 0;
constexpr std::int16_t overflow = error_number::overflow;
constexpr std::int16_t mismatch = error_number::type_mismatch;

// The span points into the array behind the braced list, which lives until the end of the caller's
// full expression. It can be read during the call, but no result may keep it.
LineConversion convert(std::string_view line, std::initializer_list<NumericItemKind> kinds) {
  return convert_numeric_line(line, std::span<const NumericItemKind>(kinds.begin(), kinds.size()));
}

TEST(ConvertNumericLine, OneInteger) {
  struct Case {
    const char* line;
    std::int16_t value;
  };
  // Fractions round to the nearest integer and ties go to the even one: 2.5 gives 2, 3.5 gives 4,
  // and -32768.5 still fits as -32768. Hexadecimal digits are a 16-bit pattern, so &HFFFF is -1.
  // Blanks inside a number are dropped, and an item without digits counts as 0.
  const Case accepted[] = {
      {"", 0},         {"   ", 0},      {"32767", 32767},  {"-32768", -32768}, {"-32768.5", -32768},
      {"1E3", 1000},   {"1.5E0", 2},    {"2.5", 2},        {"3.5", 4},         {"-2.5", -2},
      {"&H7FFF", 32767}, {"&HFFFF", -1}, {"&H8000", -32768}, {"&O17", 15},     {"&17", 15},
      {"&H1F", 31},    {"&h1f", 31},    {"12%", 12},       {"1.5!", 2},        {"7#", 7},
      {"  42  ", 42},  {"- 5", -5},     {"1 2", 12},       {"+", 0},           {".", 0},
      {"0000000000000000000000012", 12}, {"&", 0},          {"&HFFFF%", -1},
  };
  for (const Case c : accepted) {
    const LineConversion r = convert(c.line, {I});
    // A refused line has no values, so the test has to stop here before values[0] is read.
    ASSERT_TRUE(r.accepted) << '"' << c.line << '"';
    EXPECT_EQ(std::get<std::int16_t>(r.values[0]), c.value) << '"' << c.line << '"';
  }
}

TEST(ConvertNumericLine, RefusedLinesAndTheirMessage) {
  struct Case {
    const char* line;
    // The array behind each list lives as long as the table because Case is an aggregate. With a
    // constructor taking the list, kinds would be left pointing at an array already gone.
    std::initializer_list<NumericItemKind> kinds;
    std::int16_t message;
  };
  // A suffix is checked against its own type before the wanted one: 40000% does not fit its 16
  // bits and is a mismatch, while 40000& is a valid long that then overflows the integer item. A
  // comma after the last wanted item is a fault of form and comes before the range, so "40000,"
  // for one integer gives form.
  const Case cases[] = {
      {"32768", {I}, overflow},       {"32767.5", {I}, overflow},    {"&H10000", {I}, overflow},
      {"40000&", {I}, overflow},      {"1.5%", {I}, mismatch},       {"40000%", {I}, mismatch},
      {"1.5&", {I}, mismatch},        {"1E3%", {I}, mismatch},       {"3000000000&", {I}, mismatch},
      {"12%%", {I}, form},            {"12abc", {S}, form},          {"--1", {S}, form},
      {"1-2", {S}, form},             {"1..2", {S}, form},           {"\"5\"", {S}, form},
      {"&H 1", {I}, form},            {"& 17", {I}, form},           {"&O8", {I}, form},
      {"", {S, S, S}, form},          {"1,2", {S, S, S}, form},      {"1,2,3,", {S, S, S}, form},
      {"1,2,3,4", {S, S, S}, form},   {"1;2;3", {S, S, S}, form},    {"E5", {S}, form},
      {"1E39", {S}, overflow},        {"1E400", {S}, overflow},      {"-1E400", {I}, overflow},
      {"1E99999999999", {S}, overflow},
      // The first failing item decides, and what follows it is not looked at.
      {"1.5%,abc", {S, S}, mismatch}, {"abc,1.5%", {S, S}, form},    {"40000,", {I}, form},
      {"1,40000,x", {I, I, I}, overflow},
  };
  for (const Case& c : cases) {
    const LineConversion r =
        convert_numeric_line(c.line, std::span<const NumericItemKind>(c.kinds.begin(), c.kinds.size()));
    EXPECT_FALSE(r.accepted) << '"' << c.line << '"';
    EXPECT_EQ(r.message, c.message) << '"' << c.line << '"';
    EXPECT_TRUE(r.values.empty()) << "no value of a refused line survives";
  }
}

TEST(ConvertNumericLine, Singles) {
  struct Case {
    const char* line;
    float value;
  };
  // A hexadecimal number keeps its integer meaning even for a single: &HFFFF is -1, the & suffix
  // makes it 65535, and &H10000 needs more than 16 bits and is 65536. Too small a value becomes 0
  // without a refusal, but 1E-40 survives as a subnormal. An exponent letter without digits counts
  // as exponent 0.
  const Case cases[] = {
      {"3.4E38", 3.4e38f}, {"1D2", 100.0f},     {"1E-50", 0.0f},  {".5", 0.5f},     {"5.", 5.0f},
      {"1E", 1.0f},        {"1 2", 12.0f},      {"-0.34", -0.34f}, {"1e+2", 100.0f}, {"2.5d-1", 0.25f},
      {"&HFFFF", -1.0f},   {"&HFFFF&", 65535.0f}, {"&H10000", 65536.0f}, {"1E-40", 1e-40f},
      {"0.1", 0.1f},       {"123456789012345678901234", 1.2345679e23f},
      // 18 significant digits enter the value; later ones after the point do not.
      {"1.00000000000000000999", 1.0f},
  };
  for (const Case c : cases) {
    const LineConversion r = convert(c.line, {S});
    ASSERT_TRUE(r.accepted) << '"' << c.line << '"';
    // Compared without tolerance: the conversion has to yield the same single as the compiler's
    // literal.
    EXPECT_EQ(std::get<float>(r.values[0]), c.value) << '"' << c.line << '"';
  }
}

TEST(ConvertNumericLine, ThreeSinglesWithCommasAndBlanks) {
  const LineConversion r = convert(" 7.5 , 0,35 ", {S, S, S});
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(std::get<float>(r.values[0]), 7.5f);
  EXPECT_EQ(std::get<float>(r.values[1]), 0.0f);
  EXPECT_EQ(std::get<float>(r.values[2]), 35.0f);
  const LineConversion empty_middle = convert("1,,3", {S, S, S});
  ASSERT_TRUE(empty_middle.accepted);
  EXPECT_EQ(std::get<float>(empty_middle.values[1]), 0.0f);
  EXPECT_FALSE(convert("7.5 0 35", {S, S, S}).accepted) << "without commas it is one number";
}

TEST(ConvertNumericLine, DoubleRoundingThroughDouble) {
  // 1.00000005960464482 is 1 + 2^-24 + about 4.5e-17: less than half a double's
  // spacing above 1 + 2^-24, so the double is exactly that tie, which goes to
  // 1.0f, though the decimal value itself lies above the tie.
  const LineConversion r = convert("1.00000005960464482", {S});
  // Converting the decimal straight to a single would give about 1.00000012, so this result shows
  // that the value passes through a double first.
  ASSERT_TRUE(r.accepted);
  EXPECT_EQ(std::get<float>(r.values[0]), 1.0f);
}

// Reading lines on the screen: where the echo, the messages and the retry go.
class ReadNumericLineTest : public testing::ScreenTest {
 protected:
  // The device must be scripted before the call, which does not return until a line is accepted.
  // The values come in the order of kinds.
  std::vector<NumericValue> read(std::initializer_list<NumericItemKind> kinds) {
    return read_numeric_line(screen(), kinds);
  }
};

TEST_F(ReadNumericLineTest, ARefusedLineIsAnsweredOnTheRowsBelow) {
  screen().move_cursor(7, 23);
  screen().print_text("Q: ");
  device_.type("abc\r");
  device_.type("32768\r");
  device_.type("12\r");
  const auto values = read({I});
  EXPECT_EQ(std::get<std::int16_t>(values[0]), 12);
  EXPECT_EQ(row_text(screen(), 7, 23, 28), "Q: abc");
  EXPECT_TRUE(testing::row_blank(screen(), 8)) << "R+1 is skipped";
  EXPECT_EQ(row_text(screen(), 9, 1, 15), "Redo from start");
  // The retry is typed at column 1 of the row after the message. An overflow takes one row more
  // than a fault of form: typed on row 10, row 11 skipped, the two messages on 12 and 13, the next
  // retry on 14.
  EXPECT_EQ(row_text(screen(), 10, 1, 6), "32768 ");
  EXPECT_EQ(row_text(screen(), 12, 1, 8), "Overflow");
  EXPECT_EQ(row_text(screen(), 13, 1, 15), "Redo from start");
  EXPECT_EQ(row_text(screen(), 14, 1, 3), "12 ");
  // An accepted line moves down a single row, from 14 to 15, with no skipped row.
  EXPECT_EQ(screen().cursor(), (TextCell{15, 1}));
  EXPECT_EQ(row_text(screen(), 16, 1, 5), "     ");
}

TEST_F(ReadNumericLineTest, EnterTakesTheLineEndFromTheCursorsRow) {
  // 30 characters from column 60 run on to row 6; Enter with the cursor back on
  // row 5 makes row 6, the line's own second row, the skipped row.
  screen().move_cursor(5, 60);
  device_.type(std::string(30, 'x'));
  device_.press(KeyText::extended(scan::home));
  device_.type("\r7\r");
  read({I});
  EXPECT_EQ(row_text(screen(), 5, 60, 80), std::string(21, 'x'));
  // Columns 60 to 80 hold 21 of the 30 characters and row 6 the other 9. Skipping a row does not
  // clear it, so they stay.
  EXPECT_EQ(row_text(screen(), 6, 1, 9), std::string(9, 'x'));
  EXPECT_EQ(row_text(screen(), 7, 1, 15), "Redo from start");
  EXPECT_EQ(row_text(screen(), 8, 1, 2), "7 ");
}

TEST_F(ReadNumericLineTest, ShowsEditsAndBlanksWhatTheLineNoLongerCovers) {
  screen().set_colour(14);
  screen().move_cursor(10, 1);
  device_.type("12345");
  // Two steps left put the cursor on the 4; Ctrl+End then cuts "45", and the 9 lands behind "123".
  device_.press(KeyText::extended(scan::left));
  device_.press(KeyText::extended(scan::left));
  device_.press(KeyText::extended(scan::ctrl_end));
  device_.type("9\r");
  const auto values = read({S});
  EXPECT_EQ(std::get<float>(values[0]), 1239.0f);
  EXPECT_EQ(row_text(screen(), 10, 1, 6), "1239  ");
  int colour = 0;
  testing::cell_character(screen(), 10, 1, &colour);
  EXPECT_EQ(colour, 14) << "the echo is in the current colour";
}

TEST_F(ReadNumericLineTest, TheCursorIsAnXorBlockWhileWaiting) {
  screen().set_colour(14);
  screen().move_cursor(3, 1);
  screen().print_text("ab");
  // Back onto text printed before the read, so that the cursor is drawn over a letter and not over
  // an empty cell.
  screen().move_cursor(3, 1);
  // The script runs out while the editor waits with its cursor on "a".
  EXPECT_FATAL(read({S}), error_number::input_past_end);
  const auto& a = screen().font().glyphs['a'];
  const auto& block = screen().font().glyphs[219];
  // Text row 3 starts at pixel row (3 - 1) * 16 = 32, and bit 0x80 of a glyph row is its leftmost
  // pixel. Under the block a lit pixel becomes 14 ^ 14 = 0 and a dark one 0 ^ 14 = 14.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int drawn = (a[y] & (0x80 >> x)) ? 14 : 0;
      const int expected = (block[y] & (0x80 >> x)) ? (drawn ^ 14) : drawn;
      EXPECT_EQ(screen().pixel(x, 32 + y), expected);
    }
  }
}

TEST_F(ReadNumericLineTest, BeepsForRefusedKeys) {
  screen().move_cursor(3, 1);
  // The up arrow has no use in a one-line answer. It beeps once and leaves the line as it was, so
  // the 1 typed after it is still accepted.
  device_.press(KeyText::extended(scan::up));
  device_.type("1\r");
  read({I});
  EXPECT_EQ(device_.beeps, 1);
}

TEST_F(ReadNumericLineTest, CtrlCBreaksBehindTheTypedText) {
  screen().move_cursor(7, 23);
  screen().print_text("No. of Rings in Target Galaxy: ");
  device_.type("12");
  // Home takes the cursor back to column 54, under the 1. The break text must still follow the end
  // of the typed text, at column 56, and not overwrite it from the cursor.
  device_.press(KeyText::extended(scan::home));
  device_.press(KeyText::character(3));
  device_.type("zz");  // waiting keys are discarded
  EXPECT_THROW(read({I}), ProgramExit);
  EXPECT_EQ(row_text(screen(), 7, 54, 62), "12*Break*");
  EXPECT_EQ(row_text(screen(), 8, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(device_.prompt_pauses, 1);
}

// A device that plays one role: the surface stands in for the rest, so the
// answer is typed into the editor, and a break prompts nobody and waits for
// no key.
TEST(DeviceRoles, ARoleNotPlayedIsNothingThere) {
  struct KeysOnly : KeySource {
    std::deque<KeyText> keys;
    int waits = 0;
    KeyInput poll_key(const Raster&) override { return {}; }
    KeyInput wait_key(const Raster&) override {
      ++waits;
      // An empty queue answers at once with the flag set instead of blocking, so one wait too many
      // cannot hang the test.
      if (keys.empty()) return {KeyText{}, true};
      const KeyText key = keys.front();
      keys.pop_front();
      return {key};
    }
    void discard_keys() override { keys.clear(); }
  } device;
  for (char c : std::string("12\r")) device.keys.push_back(KeyText::character(static_cast<std::uint8_t>(c)));
  device.keys.push_back(KeyText::character(3));
  DisplaySurface screen(testing::console_font(), device);
  screen.set_graphics_mode();
  screen.move_cursor(7, 23);
  const auto values = read_numeric_line(screen, {I});
  EXPECT_EQ(std::get<std::int16_t>(values[0]), 12);
  // One wait each for 1, 2 and Enter. Ctrl+C is the fourth, so a closing prompt that waited for a
  // key would show as a fifth.
  EXPECT_EQ(device.waits, 3);
  EXPECT_THROW(read_numeric_line(screen, {I}), ProgramExit);
  EXPECT_EQ(device.waits, 4) << "the closing prompt waited for a key";
  // The accepted answer left the cursor at the start of row 8, and nothing was typed before the
  // break.
  EXPECT_EQ(row_text(screen, 8, 1, 7), "*Break*");
  EXPECT_EQ(row_text(screen, 9, 1, 31), std::string(31, ' ')) << "a prompt with nobody at the console";
}

TEST_F(ReadNumericLineTest, RedirectedLinesAreEchoedAndRefusedAlike) {
  device_.lines_mode = true;
  // The first line has two items where three are wanted, so it is refused like a typed one: row 15
  // is skipped, the message is on 16 and the second line is echoed on 17.
  device_.lines = {"1,2", "1, 2, 3"};
  screen().move_cursor(14, 25);
  const auto values = read({S, S, S});
  EXPECT_EQ(std::get<float>(values[2]), 3.0f);
  EXPECT_EQ(row_text(screen(), 14, 25, 27), "1,2");
  EXPECT_EQ(row_text(screen(), 16, 1, 15), "Redo from start");
  EXPECT_EQ(row_text(screen(), 17, 1, 7), "1, 2, 3");
  EXPECT_FATAL(read({I}), error_number::input_past_end);
}

TEST_F(ReadNumericLineTest, LinesRunningPastTheBottomScrollTheWindow) {
  screen().move_cursor(29, 70);
  device_.type(std::string(15, '1') + "\r");
  EXPECT_FATAL(read({I}), error_number::input_past_end);  // refused, then the script ends
  // Five scrolls: the line's second row, Enter from it, and three line ends of the refusal.
  EXPECT_EQ(row_text(screen(), 24, 70, 80), std::string(11, '1')) << "the line moved up with the scroll";
  // The line began on row 29 with 11 digits, and 29 - 5 = 24. Its other 4 digits follow on 25, 26
  // is the skipped row, 27 and 28 hold the messages, and 29 is left for the retry.
  EXPECT_EQ(row_text(screen(), 25, 1, 5), "1111 ");
  EXPECT_EQ(row_text(screen(), 27, 1, 8), "Overflow");
  EXPECT_EQ(row_text(screen(), 28, 1, 15), "Redo from start");
  EXPECT_EQ(screen().scroll_count(), 5u);
}

}  // namespace
}  // namespace torvan
