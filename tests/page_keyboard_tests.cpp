// The page's keyboard: browser key events through the window's key table.
// Expected keystrokes are the PC's scan codes, as the key table's own tests
// give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/page_keyboard.h"

namespace torvan {
namespace {

// Here code is the physical key and text is what the layout typed with it, so KeyZ can carry "y".
// The modifiers default to false, so a case spells them out only up to the last one it holds: "",
// false, true is Ctrl without Shift.
struct Down {
  std::string code;
  std::string text;
  bool shift = false, ctrl = false, alt = false;
};

// Each call builds its own keyboard, so a pause left by one list of presses can't reach the next.
// All presses go in before the first keystroke is taken out, and the actions key_down returns are
// ignored here.
std::vector<KeyText> keys_of(const std::vector<Down>& downs, bool* paused = nullptr) {
  PageKeyboard keyboard;
  for (const Down& d : downs) keyboard.key_down({d.code, d.text, d.shift, d.ctrl, d.alt});
  if (paused != nullptr) *paused = keyboard.paused();
  std::vector<KeyText> keys;
  while (!keyboard.empty()) keys.push_back(keyboard.take());
  return keys;
}

using K = std::vector<KeyText>;
// The two makers keep apart numbers that mean different keys: Tab is character 9, while Shift+Tab
// has no character and is expected as extended code 15.
constexpr KeyText ch(std::uint8_t c) { return KeyText::character(c); }
constexpr KeyText ex(std::uint8_t s) { return KeyText::extended(s); }

TEST(PageKeyboard, KeyEventsMakeThePcKeystrokes) {
  struct Case {
    const char* name;
    Down down;
    K expected;
  };
  // An empty K{} means that the press leaves nothing for the program to read. Text arrives as
  // UTF-8 and leaves as one code page byte: the two bytes C3 A9 (e with an acute accent) become
  // 130, while the euro sign has no such byte.
  const std::vector<Case> cases = {
      {"a letter types its character", {"KeyA", "a"}, K{ch('a')}},
      {"the layout decides the character", {"KeyZ", "y"}, K{ch('y')}},
      {"shifted digit", {"Digit1", "!", true}, K{ch('!')}},
      {"space", {"Space", " "}, K{ch(' ')}},
      {"a character outside the code page is dropped", {"KeyE", "\xE2\x82\xAC"}, K{}},
      {"Latin-1 letter through the code page", {"Semicolon", "\xC3\xA9"}, K{ch(130)}},
      {"Enter", {"Enter", ""}, K{ch(13)}},
      {"keypad Enter", {"NumpadEnter", ""}, K{ch(13)}},
      {"Backspace", {"Backspace", ""}, K{ch(8)}},
      {"Escape", {"Escape", ""}, K{ch(27)}},
      {"Tab", {"Tab", ""}, K{ch(9)}},
      {"Shift+Tab", {"Tab", "", true}, K{ex(15)}},
      {"Home", {"Home", ""}, K{ex(71)}},
      {"Delete", {"Delete", ""}, K{ex(83)}},
      {"Insert", {"Insert", ""}, K{ex(82)}},
      {"left arrow", {"ArrowLeft", ""}, K{ex(75)}},
      {"Ctrl+left arrow", {"ArrowLeft", "", false, true}, K{ex(115)}},
      {"Ctrl+End", {"End", "", false, true}, K{ex(117)}},
      {"F1", {"F1", ""}, K{ex(59)}},
      {"F10", {"F10", ""}, K{ex(68)}},
      {"F11", {"F11", ""}, K{ex(133)}},
      {"F12 alone prints, as Print Screen does", {"F12", ""}, K{}},
      {"Shift+F12 is the program's", {"F12", "", true}, K{ex(136)}},
      {"Shift+F2", {"F2", "", true}, K{ex(85)}},
      {"Ctrl+C is the break character", {"KeyC", "", false, true}, K{ch(3)}},
      {"Ctrl+Pause is Ctrl+Break", {"Pause", "", false, true}, K{ex(0)}},
      {"Ctrl+Break as a key of its own", {"Cancel", "", false, true}, K{ex(0)}},
      {"Alt+X", {"KeyX", "", false, false, true}, K{ex(45)}},
      {"Alt+1", {"Digit1", "", false, false, true}, K{ex(120)}},
      {"Ctrl+[ is Esc", {"BracketLeft", "", false, true}, K{ch(27)}},
      {"a lone modifier makes nothing", {"ShiftLeft", ""}, K{}},
      {"F13 is no PC key", {"F13", ""}, K{}},
      {"a page-typed character without a key position", {"", "7"}, K{ch('7')}},
  };
  // Whole lists are compared, so a press that makes one keystroke too many fails just as a missing
  // one does.
  for (const Case& c : cases) EXPECT_EQ(keys_of({c.down}), c.expected) << c.name;
}

TEST(PageKeyboard, PauseHoldsUntilTheNextKeyAndNeitherReachesTheProgram) {
  bool paused = false;
  EXPECT_EQ(keys_of({{"Pause", ""}}, &paused), K{});
  EXPECT_TRUE(paused);
  // A modifier on its way to a key does not resume; the key that resumes is
  // swallowed, the keys after it count again.
  EXPECT_EQ(keys_of({{"KeyA", "a"}, {"Pause", ""}, {"ShiftLeft", ""}, {"KeyB", "B", true}, {"KeyC", "c"}}, &paused),
            (K{ch('a'), ch('c')}));
  EXPECT_FALSE(paused);
  // The second Pause counts as the key that resumes, so it is swallowed and doesn't pause again;
  // Enter after it comes through as 13.
  EXPECT_EQ(keys_of({{"Pause", ""}, {"Pause", ""}, {"Enter", ""}}, &paused), K{ch(13)});
}

TEST(PageKeyboard, PrintScreenAsksThePageToPrintAlsoWhilePausedAndReachesNoProgram) {
  PageKeyboard keyboard;
  EXPECT_EQ(keyboard.key_down({"PrintScreen", ""}), KeyboardFirmware::Action::print_screen);
  EXPECT_TRUE(keyboard.empty());
  keyboard.key_down({"Pause", ""});
  EXPECT_EQ(keyboard.key_down({"PrintScreen", ""}), KeyboardFirmware::Action::print_screen);
  EXPECT_TRUE(keyboard.paused());
  // This press only ends the pause. It is not queued, which is why the take() below must give b
  // and not a.
  EXPECT_EQ(keyboard.key_down({"KeyA", "a"}), KeyboardFirmware::Action::resume);
  // Alt+Print Screen is SysRq, no print.
  EXPECT_EQ(keyboard.key_down({"PrintScreen", "", false, false, true}), KeyboardFirmware::Action::pass);
  EXPECT_EQ(keyboard.key_down({"KeyB", "b"}), KeyboardFirmware::Action::pass);
  // The first keystroke waiting is b, so the Alt+Print Screen before it queued nothing, although
  // both returned pass.
  EXPECT_EQ(keyboard.take(), ch('b'));
}

}  // namespace
}  // namespace torvan
