/*
 * Drives edit_line with sequences of key codes and checks the text, cursor, insert mode, beeps and
 * actions that result. Small helpers build the sequences, and run_keys feeds them one at a time
 * into a single EditLine, which carries all state from key to key. An EditOutcome describes just
 * the latest key, so run_keys adds up the beeps and keeps the last action. Passing the line of one
 * result into the next run continues the same editing session.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/line_editor.h"

namespace torvan {
namespace {

// The cast to an unsigned byte keeps a char above 127 from turning negative on platforms where
// char is signed.
KeyText ch(char c) { return KeyText::character(static_cast<std::uint8_t>(c)); }
// Expects a capital letter: 'A' gives 1 and 'R' gives 82 - 65 + 1 = 18. A small letter would give
// a code outside the control range.
KeyText ctrl(char letter) { return KeyText::character(static_cast<std::uint8_t>(letter - 'A' + 1)); }
KeyText ext(std::uint8_t scan_code) { return KeyText::extended(scan_code); }

// The beeps cover the whole run, while last belongs to the final key alone. A run without keys
// leaves it at EditAction::none.
struct Edited {
  EditLine line;
  int beeps = 0;
  EditAction last = EditAction::none;
};

// The start line is taken by value, so a caller's line is left as it was. By default a run begins
// with an empty line.
Edited run_keys(std::vector<KeyText> keys, EditLine start = {}) {
  Edited r{std::move(start)};
  for (KeyText k : keys) {
    const EditOutcome o = edit_line(r.line, k);
    // Adds one for each key that beeps, so a test can compare the total with the number of keys it
    // expects to be refused.
    r.beeps += o.beep;
    r.last = o.action;
  }
  return r;
}

std::vector<KeyText> typed(std::string_view s) {
  std::vector<KeyText> keys;
  for (char c : s) keys.push_back(ch(c));
  return keys;
}

// Lets a test write its key presses from left to right, as in typed("12") + std::vector{ch(13)}.
// The left side is a copy, so neither operand changes.
std::vector<KeyText> operator+(std::vector<KeyText> a, const std::vector<KeyText>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Each row runs on a fresh, empty line in overwrite mode. The expected values are the state after
// the last key, except for the beeps, which are summed over the row.
TEST(LineEditor, KeysOfTheTable) {
  struct Case {
    const char* name;
    std::vector<KeyText> keys;
    std::string text;
    int cursor;
    bool insert;
    int beeps;
  };
  // Indexes count from 0. Word left from the end of "12, 34 " goes from 7 to 4, the start of "34".
  // Tab writes blanks up to the next multiple of 8: from 3 it adds five, and from 1 in "123456789"
  // it blanks indexes 1 to 7 and leaves the 9. Backspace at index 0 removes the character under
  // the cursor, as Del would. The 18 refused keys must each beep once, whereas keys that do
  // nothing stay silent.
  const std::vector<Case> cases = {
      {"overwrite", typed("1234") + std::vector{ext(scan::home)} + typed("9"), "9234", 1, false, 0},
      {"insert", typed("1234") + std::vector{ext(scan::home), ext(scan::insert)} + typed("9"), "91234", 1, true, 0},
      {"Ctrl+R twin of Ins", typed("12") + std::vector{ext(scan::left), ctrl('R')} + typed("x"), "1x2", 2, true, 0},
      {"backspace", typed("123") + std::vector{ch(8)}, "12", 2, false, 0},
      {"backspace at index 0", typed("123") + std::vector{ext(scan::home), ch(8)}, "23", 0, false, 0},
      {"backspace on an empty line", {ch(8)}, "", 0, false, 0},
      {"del", typed("123") + std::vector{ext(scan::left), ext(scan::left), ext(scan::del)}, "13", 1, false, 0},
      {"del at the end", typed("12") + std::vector{ext(scan::del)}, "12", 2, false, 0},
      {"left at 0", {ext(scan::left)}, "", 0, false, 0},
      {"Ctrl+] is left", typed("12") + std::vector{ch(29)}, "12", 1, false, 0},
      {"right appends blanks", typed("1") + std::vector{ext(scan::right), ext(scan::right)}, "1  ", 3, false, 0},
      {"Ctrl+\\ is right", typed("12") + std::vector{ext(scan::home), ch(28)}, "12", 1, false, 0},
      {"end", typed("123") + std::vector{ext(scan::home), ctrl('N')}, "123", 3, false, 0},
      {"Ctrl+K is home", typed("123") + std::vector{ctrl('K')}, "123", 0, false, 0},
      {"word left", typed("12, 34 ") + std::vector{ext(scan::ctrl_left)}, "12, 34 ", 4, false, 0},
      {"word left twice", typed("12, 34") + std::vector{ctrl('B'), ctrl('B')}, "12, 34", 0, false, 0},
      {"word right", typed("12, 34") + std::vector{ext(scan::home), ext(scan::ctrl_right)}, "12, 34", 4, false, 0},
      {"word right at the end", typed("12, ") + std::vector{ext(scan::home), ctrl('F'), ctrl('F')}, "12, ", 4, false, 0},
      {"Ctrl+End", typed("12345") + std::vector{ext(scan::home), ext(scan::right), ext(scan::right), ext(scan::ctrl_end)}, "12", 2, false, 0},
      {"Ctrl+E", typed("12345") + std::vector{ext(scan::left), ctrl('E')}, "1234", 4, false, 0},
      {"esc", typed("12345") + std::vector{ch(27)}, "", 0, false, 0},
      {"Ctrl+U", typed("12") + std::vector{ctrl('U')}, "", 0, false, 0},
      {"tab from 3", typed("123") + std::vector{ch(9)}, "123     ", 8, false, 0},
      {"tab from 8", typed("12345678") + std::vector{ch(9)}, std::string("12345678") + std::string(8, ' '), 16, false, 0},
      {"tab overwrites", typed("123456789") + std::vector{ext(scan::home), ext(scan::right), ch(9)}, "1       9", 8, false, 0},
      {"Ctrl+J does nothing", typed("1") + std::vector{ch(10)}, "1", 1, false, 0},
      {"F1 does nothing", typed("1") + std::vector{ext(scan::f1), ext(scan::f12)}, "1", 1, false, 0},
      {"Ctrl+T does nothing", typed("1") + std::vector{ctrl('T')}, "1", 1, false, 0},
      {"control characters entered", {ctrl('A'), ctrl('D'), ctrl('Z')}, "\x01\x04\x1A", 3, false, 0},
      {"refused keys beep",
       {ext(scan::up), ext(scan::down), ext(scan::page_up), ext(scan::page_down), ext(scan::ctrl_home),
        ext(scan::ctrl_page_up), ext(scan::ctrl_page_down), ext(scan::shift_tab), ext(scan::shift_f1),
        ext(scan::ctrl_f1 + 9), ext(scan::alt_f12), ext(16), ext(50), ext(scan::alt_1), ctrl('G'),
        ctrl('L'), ch(30), ch(31)},
       "", 0, false, 18},
      {"unknown extended key does nothing", {ext(200)}, "", 0, false, 0},
  };
  for (const Case& c : cases) {
    const Edited r = run_keys(c.keys);
    EXPECT_EQ(r.line.text, c.text) << c.name;
    EXPECT_EQ(r.line.cursor, c.cursor) << c.name;
    EXPECT_EQ(r.line.insert, c.insert) << c.name;
    EXPECT_EQ(r.beeps, c.beeps) << c.name;
  }
}

// Each key is tried right after Ins has switched insert mode on, so the flag afterwards shows the
// effect of that key alone.
TEST(LineEditor, WhichKeysSwitchInsertModeOff) {
  // Moving, erasing to the end, clearing the line, and the keys that finish or break it all end
  // insert mode. So does code 10, although it leaves the text unchanged.
  const std::vector<KeyText> off = {ch(13), ext(scan::left), ext(scan::right), ext(scan::home), ext(scan::end),
                                    ext(scan::ctrl_left), ext(scan::ctrl_right), ext(scan::ctrl_end), ch(27),
                                    ch(10), ch(3), ctrl('K'), ctrl('N'), ctrl('B'), ctrl('F'), ctrl('E'),
                                    ctrl('U'), ch(29), ch(28)};
  for (KeyText k : off) {
    const Edited r = run_keys({ch('1'), ext(scan::insert), k});
    // The codes are converted to int because a byte-sized value would be printed as a character,
    // often an invisible one.
    EXPECT_FALSE(r.line.insert) << int(k.code()) << "/" << int(k.scan_code());
  }
  // Typing, deleting and Tab must keep the mode, or an insertion would stop after one key. Refused
  // and ignored keys keep it too, as Up, F1 and Ctrl+T show.
  const std::vector<KeyText> kept = {ch('5'), ch(8), ext(scan::del), ch(9), ext(scan::f1), ext(scan::up), ctrl('T')};
  for (KeyText k : kept) {
    const Edited r = run_keys({ch('1'), ext(scan::insert), k});
    EXPECT_TRUE(r.line.insert) << int(k.code()) << "/" << int(k.scan_code());
  }
}

// Ctrl+M is 77 - 65 + 1 = 13, the same code as Enter, so the two cannot be told apart. Ctrl+Break
// arrives as an extended key instead and works on an empty line as well.
TEST(LineEditor, EnterAcceptsAndBreakKeysBreak) {
  EXPECT_EQ(run_keys(typed("12") + std::vector{ch(13)}).last, EditAction::accept);
  EXPECT_EQ(run_keys(typed("12") + std::vector{ctrl('M')}).last, EditAction::accept);
  EXPECT_EQ(run_keys(typed("12") + std::vector{ctrl('C')}).last, EditAction::break_program);
  EXPECT_EQ(run_keys({ext(scan::ctrl_break)}).last, EditAction::break_program);
}

// The steps build on each other through r.line, while the beep count starts again from 0 in each
// run.
TEST(LineEditor, TheLineHoldsAtMost255Characters) {
  Edited r = run_keys(typed(std::string(255, '7')));
  EXPECT_EQ(r.beeps, 0);
  // The cursor stands at index 255, past the last character, so each of these keys would have to
  // lengthen the line.
  r = run_keys(typed("8") + std::vector{ext(scan::right)} + std::vector{ch(9)}, r.line);
  EXPECT_EQ(r.line.text, std::string(255, '7'));
  EXPECT_EQ(r.beeps, 3) << "a character, a Right arrow blank and a tab, each refused";
  r = run_keys(std::vector{ext(scan::home)} + typed("9"), r.line);
  EXPECT_EQ(r.line.text, "9" + std::string(254, '7')) << "overwriting does not grow the line";
  // The cursor is at index 1 after the overwrite. Ins itself is accepted, and the single beep
  // comes from the 9, which would have made 256 characters.
  r = run_keys(std::vector{ext(scan::insert)} + typed("9"), r.line);
  EXPECT_EQ(r.beeps, 1);
}

// changed_from is the lowest index whose text differs after the key, or -1 if the text is
// unchanged. The calls share one line, so their order matters.
TEST(LineEditor, ReportsTheFirstChangedIndex) {
  EditLine line;
  line.text = "12345";
  line.cursor = 5;
  EXPECT_EQ(edit_line(line, ext(scan::left)).changed_from, -1);
  // Left has moved the cursor from 5 to 4, so Backspace removes the '4' at index 3 and the text
  // from there on differs.
  EXPECT_EQ(edit_line(line, ch(8)).changed_from, 3);
  EXPECT_EQ(edit_line(line, ch(27)).changed_from, 0);
  EXPECT_EQ(edit_line(line, ch(27)).changed_from, -1) << "erasing an empty line changes nothing";
}

}  // namespace
}  // namespace torvan
