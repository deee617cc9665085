/*
 * Reads back, pixel by pixel and cell by cell, the screen that draw_layout and render_frame make
 * of a simulation state. The fixture begins with the screen parameter entry leaves and builds a
 * state; a test then calls draw_layout for the fixed parts and render_frame for the moving ones.
 * Positions are drawn relative to the centre of mass: x and y about (160, 160) in the left panel,
 * x and z about (480, 160) in the right. Text and graphics share pixels, a character cell being 8
 * wide and 16 high, so either can cover the other.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "display/frame.h"
#include "display/run_layout.h"
#include "tests/support/fatal.h"
#include "tests/support/screen_fixture.h"
#include "sim/target_galaxy.h"

namespace torvan {
namespace {

using testing::row_text;

// The screen as parameter entry leaves it: the waiting notice in colour 9.
class RunScreenTest : public testing::ScreenTest {
 protected:
  RunScreenTest() {
    screen().set_colour(9);
    screen().move_cursor(15, 26);
    // The notice has 28 characters and fills columns 26 to 53 of row 15, the cells the layout must
    // blank again.
    screen().print_text("Initializing ... Please Wait");
  }

  void set_up_galaxy(float mass_ratio, Vec3 position, Vec3 velocity, std::int16_t rings = 2,
                     std::int16_t stars = 4) {
    state_.parameters = {rings, stars, mass_ratio, position, velocity, 10};
    // The field comes first: build_target_galaxy fills the arrays that create_star_field sizes and
    // uses its ring spacing.
    create_star_field(state_);
    build_target_galaxy(state_);
  }

  // The ring sample: both masses 5.0, centre of mass (3.75, 0, 17.5). One
  // star, at the target's centre, so that no star covers the intruder's disc.
  void ring_sample() { set_up_galaxy(1.0f, {7.5f, 0.0f, 35.0f}, {0.0f, 0.0f, -1.0f}, -1, -1); }

  // The pixels of a filled disc of radius 3: rows of 3, 5, 7, 7, 7, 5 and 3, 37 in all.
  std::set<std::pair<int, int>> disc_at(int cx, int cy) const {
    std::set<std::pair<int, int>> disc;
    for (int dy = -3; dy <= 3; ++dy) {
      const int half = std::abs(dy) == 3 ? 1 : std::abs(dy) == 2 ? 2 : 3;
      for (int dx = -half; dx <= half; ++dx) disc.insert({cx + dx, cy + dy});
    }
    return disc;
  }

  // Probing the four pixels at distance 4 along the axes catches a disc that is too large, which
  // the filled pixels alone would not.
  bool shows_disc(int cx, int cy, int colour) const {
    for (auto [x, y] : disc_at(cx, cy)) {
      if (screen_->pixel(x, y) != colour) return false;
    }
    // ... and nothing of that colour just outside it.
    for (int x : {cx - 4, cx + 4}) {
      if (screen_->pixel(x, cy) == colour) return false;
    }
    return screen_->pixel(cx, cy - 4) != colour && screen_->pixel(cx, cy + 4) != colour;
  }

  SimulationState state_;
};

TEST_F(RunScreenTest, LegendOfTheRingSample) {
  ring_sample();
  draw_layout(screen(), state_);
  const std::string legend = "m = 5.00 \xFE P0 = ( +7.50, +0.00,+35.00) \xFE v0 = ( +0.00, +0.00, -1.00)";
  EXPECT_EQ(row_text(screen(), 1, 7, 74), legend);
  // The legend has 68 characters, so from column 7 to column 74 it leaves six blank cells at
  // either end.
  EXPECT_EQ(row_text(screen(), 1, 1, 6), "      ");
  EXPECT_EQ(row_text(screen(), 1, 75, 80), "      ");
  // Words and squares in 9, parentheses and numbers in 10.
  const std::string colours_expected =
      "9999" "1111" "99999999" "1" "1111111" "1111111" "1111111" "99999999" "1" "1111111" "1111111" "1111111";
  for (int column = 7; column <= 74; ++column) {
    int colour = 0;
    const char c = testing::cell_character(screen(), 1, column, &colour);
    if (c == ' ') continue;
    // In the map '9' means colour 9 and '1' means colour 10; its first character belongs to column
    // 7.
    const int expected = colours_expected[static_cast<std::size_t>(column - 7)] == '9' ? 9 : 10;
    EXPECT_EQ(colour, expected) << "column " << column << " '" << c << "'";
  }
}

TEST_F(RunScreenTest, AnOverflowingMassShiftsTheRestOfTheLegend) {
  // The intruder's mass is 2.0 * 5.0 = 10.00, five characters for a field of four. It is printed
  // in full behind a percent sign, six characters, so what follows moves two columns and the
  // legend ends at 76 instead of 74.
  set_up_galaxy(2.0f, {7.5f, 0.0f, 35.0f}, {0.0f, 0.0f, -1.0f});
  draw_layout(screen(), state_);
  EXPECT_EQ(row_text(screen(), 1, 7, 76),
            "m = %10.00 \xFE P0 = ( +7.50, +0.00,+35.00) \xFE v0 = ( +0.00, +0.00, -1.00)");
}

TEST_F(RunScreenTest, LayoutLabelsBoxAndUnitsLine) {
  ring_sample();
  draw_layout(screen(), state_);
  // The notice is blanked, then the divider at x = 320 crosses column 41.
  EXPECT_EQ(row_text(screen(), 15, 26, 40), std::string(15, ' ')) << "the waiting notice is gone";
  EXPECT_EQ(row_text(screen(), 15, 42, 53), std::string(12, ' ')) << "the waiting notice is gone";
  EXPECT_EQ(row_text(screen(), 21, 20, 22), "x \x1A");
  EXPECT_EQ(row_text(screen(), 21, 60, 62), "x \x1A");
  EXPECT_EQ(row_text(screen(), 10, 1, 1), "y");
  EXPECT_EQ(row_text(screen(), 11, 1, 1), "\x19");
  EXPECT_EQ(row_text(screen(), 10, 80, 80), "z");
  EXPECT_EQ(row_text(screen(), 11, 80, 80), "\x19");
  EXPECT_EQ(row_text(screen(), 21, 35, 38), "Time");
  EXPECT_EQ(row_text(screen(), 21, 43, 46), "   0");
  EXPECT_EQ(row_text(screen(), 30),
            "        G = 1 \xFE \xEBt = 1.2 x 10^6 yr \xFE \xEBP = 500 parsec \xFE m = 2 x 10^10 sun        ");
  // Row 30 is filled to its last column, yet the cursor waits at column 81 instead of wrapping. A
  // wrap on the bottom row would scroll the whole picture up.
  EXPECT_EQ(screen().cursor(), (TextCell{30, 81}));
  EXPECT_EQ(screen().scroll_count(), 0u);
  EXPECT_EQ(screen().colour(), 9);
  EXPECT_TRUE(screen().has_viewport());
  EXPECT_EQ(screen().pixel(260, 315), 9);
  EXPECT_EQ(screen().pixel(380, 340), 9);
  EXPECT_EQ(screen().pixel(320, 330), 9);
}

TEST_F(RunScreenTest, ScaleMarksAfterTheFirstFrame) {
  ring_sample();
  draw_layout(screen(), state_);
  render_frame(screen(), state_);
  struct Mark {
    int x, y, dx, dy;  // the mark's first pixel and its direction away from the viewport
  };
  // Two marks lie below the panels' middles and two beside the viewport at half its height. Of
  // pixels 0 to 5, numbers 2 to 5 keep colour 9: the frame clears number 0, and number 1 lies on
  // the border.
  for (const Mark m : {Mark{160, 300, 0, 1}, Mark{480, 300, 0, 1}, Mark{20, 160, -1, 0}, Mark{620, 160, 1, 0}}) {
    EXPECT_EQ(screen().pixel(m.x, m.y), 0) << "inside the viewport, cleared";
    EXPECT_EQ(screen().pixel(m.x + m.dx, m.y + m.dy), 1) << "on the border";
    for (int i = 2; i <= 5; ++i) EXPECT_EQ(screen().pixel(m.x + i * m.dx, m.y + i * m.dy), 9);
    EXPECT_EQ(screen().pixel(m.x + 6 * m.dx, m.y + 6 * m.dy), 0);
  }
  for (int y = 20; y <= 300; ++y) EXPECT_EQ(screen().pixel(320, y), 1) << "the divider is redrawn in 1";
}

TEST_F(RunScreenTest, FirstFrameOfTheRingSample) {
  ring_sample();
  draw_layout(screen(), state_);
  render_frame(screen(), state_);
  // The target is at the origin and the centre of mass at x = 3.75, z = 17.5, so its left x is 160
  // - 3.75 = 156.25, drawn at 156, and its right vertical is 160 - 17.5 = 142.5. The intruder lies
  // as far on the other side: 163.75 gives 164.
  EXPECT_TRUE(shows_disc(156, 160, 14));
  EXPECT_TRUE(shows_disc(476, 142, 14)) << "142.5 rounds to the even 142";
  EXPECT_TRUE(shows_disc(164, 160, 12));
  EXPECT_TRUE(shows_disc(484, 178, 12)) << "177.5 rounds to the even 178";
  EXPECT_EQ(row_text(screen(), 21, 43, 46), "   0");
  EXPECT_EQ(screen().cursor(), (TextCell{21, 47}));
  EXPECT_EQ(screen().colour(), 9);
}

TEST_F(RunScreenTest, StepNumbersTooWideForTheBox) {
  ring_sample();
  draw_layout(screen(), state_);
  state_.step = 10000;
  render_frame(screen(), state_);
  // The number needs five characters in a field of four, so with the percent sign it runs on to
  // column 48.
  EXPECT_EQ(row_text(screen(), 21, 43, 48), "%10000");
  // Row 21 is y = 320 to 335 and column 48 is x = 376 to 383, so the sixth character wipes that
  // piece of the box's right edge. The edge at y = 318 belongs to row 20 and stays.
  for (int y = 320; y < 336; ++y) EXPECT_NE(screen().pixel(380, y), 9) << "column 48 covers x = 380";
  EXPECT_EQ(screen().pixel(380, 318), 9);
}

// One centre or star placed at a chosen panel value, to test the strict limits.
class FrameLimitsTest : public RunScreenTest {
 protected:
  FrameLimitsTest() {
    // A massless intruder leaves the centre of mass on the target at the origin.
    set_up_galaxy(0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, -1, -1);
    draw_layout(screen(), state_);
  }
  // Moves the one star there is (-1 * -1 = 1) and draws a new frame. The frame clears the
  // viewport, so calls can follow each other without the earlier star remaining.
  void star_at(float x, float y, float z = 0.0f) {
    state_.stars.x[1] = x;
    state_.stars.y[1] = y;
    state_.stars.z[1] = z;
    render_frame(screen(), state_);
  }
};

TEST_F(FrameLimitsTest, StarsAreTestedStrictlyAgainstTheDivider) {
  // The left value is 160 + 160 = 320 and the right one 480 + 160 = 640, which is off the screen.
  star_at(160.0f, 0.0f);
  EXPECT_EQ(screen().pixel(320, 160), 1) << "at exactly 320.0 the star is not drawn on the left";
  star_at(159.6f, 0.0f);
  EXPECT_EQ(screen().pixel(320, 160), 14) << "at 319.6 it is drawn, on the divider";
  star_at(-160.0f, 0.0f);
  EXPECT_EQ(screen().pixel(320, 160), 1) << "right value exactly 320.0: not drawn on the right";
  // Both centres stand at the origin, where the intruder's disc in 12 hides the target's in 14, so
  // a pixel in 14 could come from the star alone.
  EXPECT_EQ(count_pixels(14), 0) << "its left value 0 is outside the viewport too";
  star_at(-159.6f, 0.0f);
  EXPECT_EQ(screen().pixel(320, 160), 14) << "right value 320.4";
}

TEST_F(FrameLimitsTest, StarsBeyondTheViewportEdgesAreClipped) {
  star_at(-140.6f, 0.0f);  // left value 19.4 rounds to 19, outside
  EXPECT_EQ(screen().pixel(19, 160), 1);
  star_at(-140.5f, 0.0f);  // 19.5 rounds to 20
  EXPECT_EQ(screen().pixel(20, 160), 14);
  star_at(0.0f, -141.0f);  // vertical 19 in the left panel, though the horizontal test holds
  EXPECT_EQ(screen().pixel(160, 19), 1);
  star_at(0.0f, 141.0f, 141.0f);  // vertical 301 in both panels
  EXPECT_EQ(screen().pixel(160, 301), 1);
  EXPECT_EQ(screen().pixel(480, 301), 1);
}

TEST_F(FrameLimitsTest, MarkersAreTestedStrictlyAndNotVertically) {
  state_.star_count = 0;
  // The intruder is massless, so it can stand anywhere without moving the centre of mass.
  state_.intruder.position = {157.0f, 0.0f, 0.0f};  // left value exactly 317.0
  render_frame(screen(), state_);
  EXPECT_EQ(count_pixels(12), 0) << "no left marker at 317.0 and none on the right at 637";

  // 316.9 passes the test against 317 and then rounds to 317, so the disc reaches x = 317 + 3 =
  // 320.
  state_.intruder.position = {156.9f, 0.0f, 0.0f};
  render_frame(screen(), state_);
  EXPECT_TRUE(shows_disc(317, 160, 12) || screen().pixel(320, 160) == 12);
  EXPECT_EQ(screen().pixel(320, 160), 12) << "the disc's rightmost pixels lie on the divider";

  state_.intruder.position = {0.0f, -142.0f, 0.0f};  // left vertical value 18
  render_frame(screen(), state_);
  int shown = 0;
  for (int y = 0; y < 480; ++y) {
    // These columns hold the left marker; the right one, at x = 480, must not be counted.
    for (int x = 150; x < 170; ++x) shown += screen().pixel(x, y) == 12;
  }
  // The disc spans y = 15 to 21 and the viewport starts at 20. Filled, its last two rows would
  // show 5 + 3 = 8 pixels; the outline has two in the first of them and three in the second.
  EXPECT_EQ(shown, 5) << "only the outline pixels at y = 20 and 21, unfilled";
}

TEST_F(RunScreenTest, ZeroTotalMassFailsAfterTheStepNumber) {
  // The masses are 5 and -5, so the centre of mass divides -5 * 5 = -25 by 0.
  set_up_galaxy(-1.0f, {5.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  draw_layout(screen(), state_);
  state_.step = 3;
  EXPECT_FATAL(render_frame(screen(), state_), error_number::division_by_zero);
  EXPECT_EQ(row_text(screen(), 21, 43, 46), "   3");
  EXPECT_EQ(screen().pixel(320, 100), 1) << "the divider came first";
  EXPECT_EQ(count_pixels(14) + count_pixels(12), 0) << "no marker, no star";

  // With x = 0 the first quotient is 0 / 0, which is reported as overflow and not as division by
  // zero.
  set_up_galaxy(-1.0f, {0.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  EXPECT_FATAL(render_frame(screen(), state_), error_number::overflow);  // 0 / 0
}

}  // namespace
}  // namespace torvan
