/*
 * Checks the conversions at the program's edges: key presses to key codes, typed UTF-8 to code
 * page 437 bytes, PSF fonts to glyphs, an input stream to answer lines, and arguments to options.
 * Keys that give no code in the first test are covered by the typed-text path in the second. The
 * font tests build on the code page tables, because tiny_font derives its Unicode table from
 * cp437_to_unicode. The tests share no state, but within the AnswerLines tests the order of reads
 * matters, since each call continues where the stream stopped.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "base/code_page_437.h"
#include "frontend/headless/headless_device.h"
#include "frontend/stdio/line_input.h"
#include "keyboard/keymap.h"
#include "screen/font.h"
#include "screen/font_file.h"
#include "tests/support/key_presses.h"

namespace torvan {
namespace {

using test_keys::digit;
using test_keys::function;
using test_keys::letter;
using test_keys::press;

// Compares translate_key with a table of expected codes. The helpers order their flags
// differently: press and function take shift, ctrl, alt, while letter and digit take ctrl, alt, so
// a new row must match its helper.
TEST(TranslateKey, TheKeysTheLineEditorActsOn) {
  // A default KeyText stands for a key that yields no code here. Plain letters and digits belong
  // to this group because they arrive as text, so giving them a code as well would enter them
  // twice.
  const KeyText none{};
  struct Case {
    const char* name;
    KeyPress key;
    KeyText expected;
  };
  // Ctrl with a letter gives its place in the alphabet, so Ctrl+C is 3 and Ctrl+Z is 26. Other
  // codes have gaps that rule out simple arithmetic: F1 to F10 run from 59 to 68, but F11 jumps to
  // 133. Shift+Left equals plain Left, 75, while Ctrl+Left has its own code, 115.
  const Case cases[] = {
      {"Enter", press(PhysicalKey::enter), KeyText::character(13)},
      {"Ctrl+Enter", press(PhysicalKey::enter, false, true), KeyText::character(10)},
      {"Backspace", press(PhysicalKey::backspace), KeyText::character(8)},
      {"Tab", press(PhysicalKey::tab), KeyText::character(9)},
      {"Shift+Tab", press(PhysicalKey::tab, true), KeyText::extended(15)},
      {"Esc", press(PhysicalKey::escape), KeyText::character(27)},
      {"Up", press(PhysicalKey::up), KeyText::extended(72)},
      {"Down", press(PhysicalKey::down), KeyText::extended(80)},
      {"Left", press(PhysicalKey::left), KeyText::extended(75)},
      {"Right", press(PhysicalKey::right), KeyText::extended(77)},
      {"Shift+Left", press(PhysicalKey::left, true), KeyText::extended(75)},
      {"Ctrl+Left", press(PhysicalKey::left, false, true), KeyText::extended(115)},
      {"Ctrl+Right", press(PhysicalKey::right, false, true), KeyText::extended(116)},
      {"Home", press(PhysicalKey::home), KeyText::extended(71)},
      {"Ctrl+Home", press(PhysicalKey::home, false, true), KeyText::extended(119)},
      {"End", press(PhysicalKey::end), KeyText::extended(79)},
      {"Ctrl+End", press(PhysicalKey::end, false, true), KeyText::extended(117)},
      {"PgUp", press(PhysicalKey::page_up), KeyText::extended(73)},
      {"Ctrl+PgUp", press(PhysicalKey::page_up, false, true), KeyText::extended(132)},
      {"PgDn", press(PhysicalKey::page_down), KeyText::extended(81)},
      {"Ctrl+PgDn", press(PhysicalKey::page_down, false, true), KeyText::extended(118)},
      {"Ins", press(PhysicalKey::insert), KeyText::extended(82)},
      {"Del", press(PhysicalKey::del), KeyText::extended(83)},
      {"F1", function(1), KeyText::extended(59)},
      {"F10", function(10), KeyText::extended(68)},
      {"F11", function(11), KeyText::extended(133)},
      {"F12", function(12), KeyText::extended(134)},
      {"Shift+F1", function(1, true), KeyText::extended(84)},
      {"Ctrl+F1", function(1, false, true), KeyText::extended(94)},
      {"Alt+F1", function(1, false, false, true), KeyText::extended(104)},
      {"Shift+F12", function(12, true), KeyText::extended(136)},
      {"Ctrl+F11", function(11, false, true), KeyText::extended(137)},
      {"Alt+F12", function(12, false, false, true), KeyText::extended(140)},
      {"Ctrl+A", letter('a', true, false), KeyText::character(1)},
      {"Ctrl+C", letter('c', true, false), KeyText::character(3)},
      {"Ctrl+Z", letter('z', true, false), KeyText::character(26)},
      {"Alt+Q", letter('q', false, true), KeyText::extended(16)},
      {"Alt+A", letter('a', false, true), KeyText::extended(30)},
      {"Alt+M", letter('m', false, true), KeyText::extended(50)},
      {"Alt+1", digit(1, false, true), KeyText::extended(120)},
      {"Alt+0", digit(0, false, true), KeyText::extended(129)},
      {"Ctrl+6 is Ctrl+^", digit(6, true, false), KeyText::character(30)},
      {"Ctrl+-", press(PhysicalKey::minus, false, true), KeyText::character(31)},
      {"Ctrl+]", press(PhysicalKey::right_bracket, false, true), KeyText::character(29)},
      {"Ctrl+\\", press(PhysicalKey::backslash, false, true), KeyText::character(28)},
      {"Ctrl+Break", press(PhysicalKey::pause, false, true), KeyText::extended(0)},
      {"a plain letter comes as text", letter('a', false, false), none},
      {"a plain digit comes as text", digit(5, false, false), none},
      {"Pause alone", press(PhysicalKey::pause), none},
      {"Print Screen", press(PhysicalKey::print_screen), none},
      {"Shift alone", press(PhysicalKey::modifier, true), none},
      {"an unknown key", press(PhysicalKey::other), none},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the name tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(translate_key(c.key), c.expected) << c.name;
}

// Input is UTF-8 and each character becomes at most one byte: C3 A9 is U+00E9 and gives 130, CE B4
// is U+03B4 and gives 235, E2 96 A0 is U+25A0 and gives 254.
TEST(TypedText, BecomesCodePage437) {
  EXPECT_EQ(typed_text_to_cp437("1.5e3"), (std::vector<std::uint8_t>{'1', '.', '5', 'e', '3'}));
  EXPECT_EQ(typed_text_to_cp437("\xC3\xA9\xCE\xB4\xE2\x96\xA0"), (std::vector<std::uint8_t>{130, 235, 254}));
  EXPECT_EQ(typed_text_to_cp437("\xE2\x82\xAC"), std::vector<std::uint8_t>{}) << "the euro sign has no byte";
  // E2 announces a three-byte character, but just two bytes are present. The incomplete tail is
  // dropped without losing the 'a' converted before it.
  EXPECT_EQ(typed_text_to_cp437("a\xE2\x96"), std::vector<std::uint8_t>{'a'}) << "a cut-off character";
}

// Going to Unicode and back must return the same byte, which also means that no two bytes from 32
// up may share a character. The counter is an int because a std::uint8_t would wrap from 255 to 0
// and never end the loop.
TEST(CodePage437, RoundTripsEveryByteAboveTheControls) {
  for (int code = 32; code < 256; ++code) {
    const char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(code));
    EXPECT_EQ(unicode_to_cp437(u), static_cast<std::uint8_t>(code)) << code;
  }
  // Fixed pairs pin the table itself, since two bytes swapped consistently in both directions
  // would still pass the round trip. Bytes 25 and 26 lie below the loop's range and are checked
  // towards Unicode alone.
  EXPECT_EQ(cp437_to_unicode(205), U'\u2550');
  EXPECT_EQ(cp437_to_unicode(196), U'\u2500');
  EXPECT_EQ(cp437_to_unicode(254), U'\u25A0');
  EXPECT_EQ(cp437_to_unicode(235), U'\u03B4');
  EXPECT_EQ(cp437_to_unicode(25), U'\u2193');
  EXPECT_EQ(cp437_to_unicode(26), U'\u2192');
}

// A PSF1 font whose glyph i is filled with the byte i, with a Unicode table.
std::vector<std::uint8_t> tiny_font(bool with_table, std::vector<std::pair<int, char16_t>> swaps = {}) {
  // The PSF1 header is two magic bytes, a mode byte in which 2 announces a Unicode table, and the
  // glyph height. With 256 glyphs of 16 rows the font is 4 + 4096 = 4100 bytes, and the table adds
  // another 1024.
  std::vector<std::uint8_t> bytes = {0x36, 0x04, static_cast<std::uint8_t>(with_table ? 2 : 0), 16};
  for (int g = 0; g < 256; ++g) {
    // Since all rows of a glyph hold its own number, a test can read row 0 of a parsed glyph to
    // learn which glyph of the file it came from.
    for (int row = 0; row < 16; ++row) bytes.push_back(static_cast<std::uint8_t>(g));
  }
  if (with_table) {
    for (int g = 0; g < 256; ++g) {
      char16_t u = static_cast<char16_t>(cp437_to_unicode(static_cast<std::uint8_t>(g)));
      // A swap changes which character a glyph claims to draw, not its pixels. If a glyph is
      // listed twice the last entry wins, and without a table the swaps have no effect.
      for (auto [glyph, character] : swaps) {
        if (glyph == g) u = character;
      }
      // Each table entry is the character with its low byte first, then FFFF to end that glyph's
      // list. U+2550 is therefore written as 50 25 FF FF.
      bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(u >> 8));
      bytes.push_back(0xFF);
      bytes.push_back(0xFF);
    }
  }
  return bytes;
}

// Without a table, glyph numbers are taken as code page bytes directly, so byte 65 shows glyph 65.
// With one, the parser must reorder the glyphs by the characters they claim.
TEST(PsfFont, GlyphsFollowTheUnicodeTable) {
  const auto plain = parse_psf_font(tiny_font(false));
  // ASSERT rather than EXPECT, because the next line dereferences the result and must not run when
  // parsing failed.
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->glyphs[65][0], 65);
  // A font that keeps the double rule (U+2550) in glyph 10: byte 205 is drawn with it.
  const auto moved = parse_psf_font(tiny_font(true, {{10, u'\u2550'}, {205, u'\u25D9'}}));
  ASSERT_TRUE(moved);
  // Byte 205 means U+2550, which the table now assigns to glyph 10, so its rows hold 10. The swap
  // is made both ways, so byte 10, U+25D9, finds glyph 205 and neither character is left without a
  // glyph. Byte 65 shows that the others stay in place.
  EXPECT_EQ(moved->glyphs[205][0], 10);
  EXPECT_EQ(moved->glyphs[10][0], 205);
  EXPECT_EQ(moved->glyphs[65][0], 65);
}

// Each font starts from one that parses and has a single thing spoiled, so a refusal can be put
// down to that change.
TEST(PsfFont, MalformedFontsAreRefused) {
  std::vector<std::uint8_t> bad_magic = tiny_font(false);
  bad_magic[0] = 0x37;
  EXPECT_FALSE(parse_psf_font(bad_magic));
  std::vector<std::uint8_t> short_font = tiny_font(false);
  // Cuts the glyph data well short of the 4100 bytes that the header calls for.
  short_font.resize(1000);
  EXPECT_FALSE(parse_psf_font(short_font));
  std::vector<std::uint8_t> eight_high = tiny_font(false);
  // Enough data remains for glyphs of 8 rows, so it is the height itself that must be refused.
  eight_high[3] = 8;
  EXPECT_FALSE(parse_psf_font(eight_high));
  EXPECT_FALSE(read_font_file("/nonexistent/font.psf.gz"));
}

// Reads the font installed at default_font_path, so the result depends on the machine: a missing
// font fails the test rather than skipping it.
TEST(PsfFont, TheConsoleFontHasTheGlyphsTheScreenNeeds) {
  const auto font = read_font_file(default_font_path);
  ASSERT_TRUE(font) << default_font_path;
  EXPECT_NE(font->glyphs['A'], font->glyphs['B']);
  EXPECT_NE(font->glyphs[205], font->glyphs[196]);
  EXPECT_EQ(font->glyphs[219], (std::array<std::uint8_t, 16>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
      << "the full block the editor's cursor is made of";
}

TEST(AnswerLines, LineEndsAndTheEndOfInput) {
  // Holds four lines: one ended by CR LF, one by LF, an empty one, and a last one with no ending.
  // The empty line must come back as a line, since only the return value tells it from the end of
  // input.
  std::istringstream in("3\r\n4\n\n5");
  std::string line;
  EXPECT_EQ(read_line_from(in, line), AnswerLine::line);
  EXPECT_EQ(line, "3");
  EXPECT_EQ(read_line_from(in, line), AnswerLine::line);
  EXPECT_EQ(line, "4");
  EXPECT_EQ(read_line_from(in, line), AnswerLine::line);
  EXPECT_EQ(line, "");
  EXPECT_EQ(read_line_from(in, line), AnswerLine::line) << "a last line without its LF";
  EXPECT_EQ(line, "5");
  EXPECT_EQ(read_line_from(in, line), AnswerLine::end_of_input);
}

TEST(AnswerLines, ALongLineIsCutAndTheByteOrderMarkSkippedOnlyAtTheStart) {
  const std::string long_line(answer_line_bound - 1, '7');  // with its CR, the longest line there may be
  // The literals are split after \xBF because a hex escape takes in every hex digit that follows,
  // so a '1' or '2' written directly after it would become part of the escape.
  std::istringstream in("\xEF\xBB\xBF" "1\r\n" + long_line + "\r\n\xEF\xBB\xBF" "2\n" + std::string(255, '8') + "\r\n");
  std::string line;
  // The third argument asks for a leading byte order mark to be dropped. The later calls leave it
  // out, which is why the second mark survives as data.
  EXPECT_EQ(read_line_from(in, line, true), AnswerLine::line);
  EXPECT_EQ(line, "1");
  EXPECT_EQ(read_line_from(in, line), AnswerLine::line);
  EXPECT_EQ(line, std::string(256, '7')) << "one more than the editor takes, so it is seen to be too long";
  EXPECT_EQ(read_line_from(in, line), AnswerLine::line) << "the rest of the long line is skipped";
  EXPECT_EQ(line, "\xEF\xBB\xBF" "2") << "a mark inside the input is data";
  // With its CR this line has 256 characters before the LF, yet 255 must come back. The CR must
  // not count towards the cut, or a line of full length would look too long.
  EXPECT_EQ(read_line_from(in, line), AnswerLine::line);
  EXPECT_EQ(line, std::string(255, '8')) << "the longest line keeps its CR LF off";
}

TEST(AnswerLines, ALineWithoutEndIsTheEndOfTheInput) {
  // The first line has exactly answer_line_bound bytes before its LF and the second has one more.
  // Zero bytes count like others, and the "1" that follows does not keep the second read from
  // reporting the end of input.
  std::istringstream in(std::string(answer_line_bound, '\0') + "\n" + std::string(answer_line_bound + 1, '\0') + "\n1\n");
  std::string line;
  EXPECT_EQ(read_line_from(in, line), AnswerLine::line) << "as long as a line may be";
  EXPECT_EQ(read_line_from(in, line), AnswerLine::end_of_input) << "one byte longer";
}

TEST(Options, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  // Refused rows cover bad values (0, or 2x with its trailing letter), missing values, unknown
  // names, a second file name, and options that exclude each other, such as --keyboard with
  // --headless. An option cannot serve as the file name of --snapshot.
  const Case cases[] = {
      {{}, true},
      {{"--headless", "--snapshot", "a.png"}, true},
      {{"--scale", "3", "--fast"}, true},
      {{"--scale", "0"}, false},
      {{"--scale", "2x"}, false},
      {{"--scale"}, false},
      {{"--snapshot"}, false},
      {{"--frobnicate"}, false},
      {{"--keyboard", "--fast"}, true},
      {{"--keyboard", "--headless"}, false},
      {{"--hold", "examples/ring.txt", "--fast"}, true},
      {{"--again", "--hold", "examples/ring.txt"}, true},
      {{"--orbit", "pericentre=25", "--again"}, false},
      {{"--again", "--headless"}, false},
      {{"one.txt", "two.txt"}, false},
      {{"--snapshot", "--headless"}, false},
      {{"--snapshot-on-wait", "-h"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_options(c.args).error.empty(), c.ok) << c.args.size();
  EXPECT_EQ(parse_options({"--snapshot", "--headless"}).error, "--snapshot needs a file name");
  // A leading ./ is how a file whose name begins with dashes can still be given.
  EXPECT_EQ(parse_options({"--snapshot", "./--headless"}).options.snapshot, "./--headless");
  const Options o = parse_options({"--headless", "--scale", "3", "--snapshot", "x.png"}).options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.scale, 3);
  EXPECT_EQ(o.snapshot, "x.png");
  const Options held = parse_options({"--hold", "examples/ring.txt"}).options;
  EXPECT_TRUE(held.hold);
  EXPECT_EQ(held.answer_file, "examples/ring.txt");
  EXPECT_TRUE(parse_options({"--again"}).options.again);
  // Calling rfind with position 0 tests for a prefix, so the rest of the message may change
  // freely. The arguments are in the reverse order of the table's row, showing that the conflict
  // is found either way round.
  EXPECT_EQ(parse_options({"--headless", "--again"}).error.rfind("--again needs the window", 0), 0u);
}

}  // namespace
}  // namespace torvan
