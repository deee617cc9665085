// What the window decides without its library: the scale it opens at, where
// the picture goes in a resized window, what a physical key means, and when
// a frame or a typed character is shown. Expected values are worked by hand
// from the picture's 640 x 480, the USB HID keyboard usages and the PC's scan
// codes.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "frontend/window/window_fit.h"
#include "frontend/window/window_pace.h"
#include "keyboard/page_keyboard.h"
#include "keyboard/window_keys.h"

namespace torvan {
namespace {

using namespace std::chrono_literals;

// A request of 0 leaves the choice to fit_scale, which takes the largest whole multiple that fits
// but stops at 2. An explicit request may go higher, as long as the picture still fits both ways.
// Asking for 5 on 3840 x 2160 gives 4: the width has room for 6 pictures, but 2160 / 480 is 4.5.
// The result never drops below 1, even where 640 x 480 itself does not fit.
TEST(WindowFit, TheScaleTheWindowOpensAt) {
  struct Case {
    int requested;
    // Empty when the display's size is unknown. There is then nothing to measure against, so an
    // explicit request stands and 0 becomes 2.
    std::optional<PixelSize> usable;
    // The scale, then whether an explicit request had to be lowered. A default that comes out at 1
    // is not a reduction, so only the rows asking for 5 and for 2 expect true.
    ScaleFit expected;
  };
  const Case cases[] = {
      {0, PixelSize{1920, 1040}, {2, false}},  // 3 would need 1440 rows
      {0, PixelSize{3840, 2160}, {2, false}},  // 4 fits, but the default is at most 2
      {0, PixelSize{1024, 768}, {1, false}},
      {0, PixelSize{1280, 960}, {2, false}},   // exactly room for 2
      {0, PixelSize{1279, 960}, {1, false}},
      {0, PixelSize{1280, 959}, {1, false}},
      {0, PixelSize{600, 400}, {1, false}},    // not even the picture fits: still 1
      {3, PixelSize{3840, 2160}, {3, false}},
      {4, PixelSize{3840, 2160}, {4, false}},  // 2560 x 1920
      {5, PixelSize{3840, 2160}, {4, true}},
      {2, PixelSize{1024, 768}, {1, true}},
      {1, PixelSize{600, 400}, {1, false}},
      {0, std::nullopt, {2, false}},           // the display's size unknown
      {3, std::nullopt, {3, false}},
  };
  for (const Case& c : cases) {
    const ScaleFit fit = fit_scale(c.requested, c.usable);
    const std::string name = std::to_string(c.requested) + " on " +
                             (c.usable ? std::to_string(c.usable->width) + "x" + std::to_string(c.usable->height)
                                       : std::string("an unknown display"));
    EXPECT_EQ(fit.scale, c.expected.scale) << name;
    EXPECT_EQ(fit.reduced, c.expected.reduced) << name;
  }
}

// From 640 x 480 up, the picture grows only by whole multiples, the smaller of width / 640 and
// height / 480, and is centred. For 2000 x 1000 these are 3 and 2, so it is 1280 x 960 at x =
// (2000 - 1280) / 2 = 360 and y = (1000 - 960) / 2 = 20. If either side is short, the picture is
// scaled by a fraction instead, keeping its 4:3 shape.
TEST(WindowFit, ThePictureInAResizedWindow) {
  struct Case {
    PixelSize window;
    // In the order x, y, width, height, whole_multiples. Sizes and margins both round down: an 800
    // x 400 window gives a width of 400 * 4 / 3 = 533, and the 267 columns left over put x at 133.
    // The flag is false for any window smaller than the picture, even 320 x 240, where the shape
    // fits exactly.
    PicturePlacement expected;
  };
  const Case cases[] = {
      {{640, 480}, {0, 0, 640, 480, true}},
      {{1000, 700}, {180, 110, 640, 480, true}},
      {{1290, 970}, {5, 5, 1280, 960, true}},
      {{1500, 1000}, {110, 20, 1280, 960, true}},
      {{2000, 1000}, {360, 20, 1280, 960, true}},   // the height allows only 2
      {{1919, 1440}, {319, 240, 1280, 960, true}},  // the width allows only 2; half a pixel rounds left
      // Smaller: the whole picture, to the tighter of width and height.
      {{639, 480}, {0, 0, 639, 479, false}},
      {{640, 479}, {1, 0, 638, 479, false}},
      {{800, 400}, {133, 0, 533, 400, false}},
      {{500, 400}, {0, 12, 500, 375, false}},
      {{320, 240}, {0, 0, 320, 240, false}},  // the picture's own shape fills the window
  };
  for (const Case& c : cases) {
    const PicturePlacement p = place_picture(c.window);
    const std::string name = std::to_string(c.window.width) + "x" + std::to_string(c.window.height);
    EXPECT_EQ(p.x, c.expected.x) << name;
    EXPECT_EQ(p.y, c.expected.y) << name;
    EXPECT_EQ(p.width, c.expected.width) << name;
    EXPECT_EQ(p.height, c.expected.height) << name;
    EXPECT_EQ(p.whole_multiples, c.expected.whole_multiples) << name;
  }
}

// Each row runs a USB usage through key_press_of_usage and then translate_key. Ctrl with a letter
// gives its place in the alphabet: Z is usage 0x1D, or 29, and A is 4, so Ctrl+Z is 29 - 4 + 1 =
// 26. Function keys run on from F1 at 59 to F10 at 68, but F11 jumps to 133, so one offset cannot
// cover all twelve.
TEST(WindowKeys, PhysicalKeysMakeThePcKeystrokes) {
  const KeyText none{};
  // The casts let the table use plain integers. Values must stay within 0 to 255, since a larger
  // one would wrap silently.
  const auto ch = [](int c) { return KeyText::character(static_cast<std::uint8_t>(c)); };
  const auto ex = [](int s) { return KeyText::extended(static_cast<std::uint8_t>(s)); };
  struct Case {
    const char* name;
    int usage;
    // Same order as the arguments of key_press_of_usage. All three are bool, so the compiler would
    // not notice two of them swapped.
    bool shift, ctrl, alt;
    KeyText expected;
  };
  const Case cases[] = {
      {"a letter types text, not a keystroke", 0x04, false, false, false, none},
      {"Ctrl+A", 0x04, false, true, false, ch(1)},
      {"Ctrl+Z", 0x1D, false, true, false, ch(26)},
      {"Alt+A", 0x04, false, false, true, ex(30)},
      {"Alt+Z", 0x1D, false, false, true, ex(44)},
      {"Alt+1", 0x1E, false, false, true, ex(120)},
      {"Alt+0", 0x27, false, false, true, ex(129)},
      {"Enter", 0x28, false, false, false, ch(13)},
      {"keypad Enter", 0x58, false, false, false, ch(13)},
      {"Escape", 0x29, false, false, false, ch(27)},
      {"Backspace", 0x2A, false, false, false, ch(8)},
      {"Tab", 0x2B, false, false, false, ch(9)},
      {"Shift+Tab", 0x2B, true, false, false, ex(15)},
      {"Ctrl+minus", 0x2D, false, true, false, ch(31)},
      {"Ctrl+[", 0x2F, false, true, false, ch(27)},
      {"Ctrl+]", 0x30, false, true, false, ch(29)},
      {"Ctrl+backslash", 0x31, false, true, false, ch(28)},
      {"F1", 0x3A, false, false, false, ex(59)},
      {"F10", 0x43, false, false, false, ex(68)},
      {"F11", 0x44, false, false, false, ex(133)},
      {"F12", 0x45, false, false, false, ex(134)},
      {"Shift+F1", 0x3A, true, false, false, ex(84)},
      {"Insert", 0x49, false, false, false, ex(82)},
      {"Home", 0x4A, false, false, false, ex(71)},
      {"Page Up", 0x4B, false, false, false, ex(73)},
      {"Delete", 0x4C, false, false, false, ex(83)},
      {"End", 0x4D, false, false, false, ex(79)},
      {"Page Down", 0x4E, false, false, false, ex(81)},
      {"right arrow", 0x4F, false, false, false, ex(77)},
      {"left arrow", 0x50, false, false, false, ex(75)},
      {"down arrow", 0x51, false, false, false, ex(80)},
      {"up arrow", 0x52, false, false, false, ex(72)},
      {"Ctrl+left arrow", 0x50, false, true, false, ex(115)},
      {"Ctrl+End", 0x4D, false, true, false, ex(117)},
      {"Ctrl+Pause is the break key", 0x48, false, true, false, ex(0)},
      {"Ctrl+Cancel, as some keyboards send it", 0x9B, false, true, false, ex(0)},
      {"space types text", 0x2C, false, false, false, none},
      {"left Shift alone", 0xE1, false, false, false, none},
      {"right Alt alone", 0xE6, false, false, true, none},
      {"the mode switch key", 257, false, false, false, none},
      {"Caps Lock", 0x39, false, false, false, none},
      {"a usage the table lacks", 0x65, false, true, false, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(translate_key(key_press_of_usage(c.usage, c.shift, c.ctrl, c.alt)), c.expected) << c.name;
  }
}

// Pause, Print Screen and the lock and modifier keys never make a keystroke;
// what tells them apart is the physical key the firmware acts on.
TEST(WindowKeys, TheKeysTheFirmwareActsOn) {
  struct Case {
    // Wider than a byte on purpose: 257 is a valid input here and would turn into 1 if it were cut
    // to eight bits.
    int usage;
    PhysicalKey expected;
  };
  const Case cases[] = {
      {0x48, PhysicalKey::pause},        {0x9B, PhysicalKey::pause},
      {0x46, PhysicalKey::print_screen}, {0x9A, PhysicalKey::print_screen},
      {0xE0, PhysicalKey::modifier},     {0xE3, PhysicalKey::modifier},
      {0xE7, PhysicalKey::modifier},     {0x47, PhysicalKey::modifier},
      {0x53, PhysicalKey::modifier},     {257, PhysicalKey::modifier},
      {0x00, PhysicalKey::other},        {0x2C, PhysicalKey::other},
  };
  for (const Case& c : cases) {
    // No modifiers are held, and only the physical key is compared. The usage is printed in
    // decimal, so a failure for 0x48 reads "usage 72".
    EXPECT_EQ(key_press_of_usage(c.usage, false, false, false).key, c.expected) << "usage " << c.usage;
  }
}

// The page names the same positions by KeyboardEvent.code: each of the two
// tables, given the same key, makes the same key press.
TEST(WindowKeys, TheWindowAndThePageAgree) {
  struct Case {
    int usage;
    const char* code;
  };
  const Case cases[] = {
      {0x04, "KeyA"},      {0x10, "KeyM"},         {0x1D, "KeyZ"},          {0x1E, "Digit1"},
      {0x26, "Digit9"},    {0x27, "Digit0"},       {0x28, "Enter"},         {0x58, "NumpadEnter"},
      {0x29, "Escape"},    {0x2A, "Backspace"},    {0x2B, "Tab"},           {0x2C, "Space"},
      {0x2D, "Minus"},     {0x2F, "BracketLeft"},  {0x30, "BracketRight"},  {0x31, "Backslash"},
      {0x3A, "F1"},        {0x43, "F10"},          {0x45, "F12"},           {0x48, "Pause"},
      {0x49, "Insert"},    {0x4A, "Home"},         {0x4B, "PageUp"},        {0x4C, "Delete"},
      {0x4D, "End"},       {0x4E, "PageDown"},     {0x4F, "ArrowRight"},    {0x50, "ArrowLeft"},
      {0x51, "ArrowDown"}, {0x52, "ArrowUp"},      {0x64, "IntlBackslash"}, {0x9B, "Cancel"},
  };
  for (const Case& c : cases) {
    // Counts through every combination of the three modifiers, one bit each: 1 is Shift, 2 is
    // Ctrl, 4 is Alt, so 5 means Shift and Alt together. A failure message gives this number.
    for (int modifiers = 0; modifiers < 8; ++modifiers) {
      const bool shift = modifiers & 1, ctrl = modifiers & 2, alt = modifiers & 4;
      const KeyPress window = key_press_of_usage(c.usage, shift, ctrl, alt);
      const KeyPress page = key_press_of_code(c.code, shift, ctrl, alt);
      EXPECT_EQ(window.key, page.key) << c.code;
      // Compares the two paths with each other, not with fixed codes; those are pinned in
      // PhysicalKeysMakeThePcKeystrokes. A key added to one table needs its partner in the other,
      // and a row here.
      EXPECT_EQ(translate_key(window), translate_key(page)) << c.code << " with modifiers " << modifiers;
    }
  }
}

// The interval is a second divided by the rate, rounded down: 1'000'000'000 / 60 gives 16'666'666
// ns. The fallback for a rate of zero or less is 16'666'667 ns, one more than the computed 60 Hz
// value, so the two expectations are not interchangeable.
TEST(WindowPace, TheDisplaysRefresh) {
  EXPECT_EQ(refresh_interval(60), 16'666'666ns);
  EXPECT_EQ(refresh_interval(75), 13'333'333ns);
  EXPECT_EQ(refresh_interval(144), 6'944'444ns);
  EXPECT_EQ(refresh_interval(0), 16'666'667ns) << "unknown: 60 Hz";
  EXPECT_EQ(refresh_interval(-1), 16'666'667ns);
}

// When fast, a frame is shown only if a full interval has passed since the last one, and is
// otherwise dropped. When not fast, every frame is shown, and without vsync it is held until last
// + interval.
TEST(WindowPace, WhenAFrameIsShown) {
  const PaceClock::time_point last{10s};
  constexpr auto interval = 16ms;
  struct Case {
    const char* name;
    std::chrono::milliseconds since_last;
    bool fast, vsync;
    bool show;
    // Measured from now, not from the last frame: 1 ms after it, 16 - 1 leaves 15 ms to wait. A
    // late frame expects 0 rather than 16 - 30 = -14, so the planned time never lies in the past.
    std::chrono::milliseconds wait;  // from now
  };
  const Case cases[] = {
      {"fast, before the next refresh: skipped", 10ms, true, false, false, 0ms},
      {"fast, a refresh later: shown", 16ms, true, false, true, 0ms},
      {"fast never waits, vsync or not", 40ms, true, true, true, 0ms},
      {"vsync paces the window itself", 1ms, false, true, true, 0ms},
      {"no vsync: the rest of the interval", 1ms, false, false, true, 15ms},
      {"no vsync, on time", 16ms, false, false, true, 0ms},
      {"no vsync, late", 30ms, false, false, true, 0ms},
  };
  for (const Case& c : cases) {
    const PaceClock::time_point now = last + c.since_last;
    const FramePlan plan = plan_frame(now, last, interval, c.fast, c.vsync);
    EXPECT_EQ(plan.show, c.show) << c.name;
    // Checked for the skipped frame too, whose planned time must equal now.
    EXPECT_EQ(plan.at - now, std::chrono::nanoseconds(c.wait)) << c.name;
  }
}

// Before the next character is due, typing_step looks through the waiting keys for a break, which
// is either character 3 or extended code 0. It searches the whole queue, not just the front, and
// takes out the one it finds. Otherwise the keys are left alone and the next character falls due
// 33 ms after the last, or at once when fast.
TEST(WindowPace, TypingOutAnAnswer) {
  const auto ch = [](int c) { return KeyText::character(static_cast<std::uint8_t>(c)); };
  const KeyText ctrl_c = ch(3);
  const KeyText ctrl_break = KeyText::extended(0);
  const PaceClock::time_point shown{5s};
  struct Case {
    const char* name;
    std::deque<KeyText> keys;
    bool fast;
    bool breaks;
    std::chrono::milliseconds next_in;  // when it does not break
    // The queue as typing_step must leave it. From a, Ctrl+C, b, Ctrl+Break only Ctrl+C goes, so
    // the second break is still waiting.
    std::deque<KeyText> keys_after;
  };
  const std::vector<Case> cases = {
      {"about 30 characters a second", {ch('a')}, false, false, 33ms, {ch('a')}},
      {"at once when fast", {}, true, false, 0ms, {}},
      {"Ctrl+C breaks off", {ctrl_c}, false, true, 0ms, {}},
      {"Ctrl+Break too, when fast", {ctrl_break}, true, true, 0ms, {}},
      {"only the first break is taken, the rest keep their order",
       {ch('a'), ctrl_c, ch('b'), ctrl_break}, false, true, 0ms, {ch('a'), ch('b'), ctrl_break}},
      {"an extended key with scan code 3 is no break", {KeyText::extended(3)}, false, false, 33ms,
       {KeyText::extended(3)}},
  };
  // Copied rather than bound by reference, because typing_step changes the queue it is given and
  // the cases are const.
  for (Case c : cases) {
    const TypingStep step = typing_step(c.keys, shown, c.fast);
    EXPECT_EQ(step.breaks, c.breaks) << c.name;
    // After a break the due time is not checked, so the 0ms in those rows is only a filler.
    if (!c.breaks) {
      EXPECT_EQ(step.next_due - shown, std::chrono::nanoseconds(c.next_in)) << c.name;
    }
    EXPECT_EQ(c.keys, c.keys_after) << c.name;
  }
}

}  // namespace
}  // namespace torvan
