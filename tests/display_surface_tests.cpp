/*
 * Drives the drawing surface through its public calls and then reads back pixels, text cells,
 * cursor, colour and scroll count to see what each call left behind. The fixture supplies the
 * surface through screen() and a key source through device_, and the tests share no drawn state
 * with each other on purpose: those that loop over cases reset or clear the surface first. Text
 * positions are one-based rows and columns, pixels are zero-based, and a cell is 8 pixels wide and
 * 16 high. Shapes are compared as sets of pixels, so a missing pixel and a stray one both fail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "tests/support/fatal.h"
#include "tests/support/screen_fixture.h"

namespace torvan {
namespace {

using testing::row_text;
using DisplaySurfaceTest = testing::ScreenTest;

using Pixel = std::pair<int, int>;

// Both corners are inclusive. Pixels outside the rectangle go unseen, so a caller checking a whole
// shape must pass a window with room around it.
std::set<Pixel> pixels_of(const DisplaySurface& s, int colour, int x1, int y1, int x2, int y2) {
  std::set<Pixel> out;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (s.pixel(x, y) == colour) out.insert({x, y});
    }
  }
  return out;
}

// Moves a shape given around the origin to its centre: the offset (0, 3) about (100, 18) becomes
// (100, 21). Positive dy is downwards.
std::set<Pixel> offsets(std::initializer_list<Pixel> list, int cx, int cy) {
  std::set<Pixel> out;
  for (auto [dx, dy] : list) out.insert({cx + dx, cy + dy});
  return out;
}

// Colour, pixels and viewport are all changed first, so each expectation below can only hold if
// the mode switch really resets that item.
TEST_F(DisplaySurfaceTest, GraphicsModeStartsBlankInWhiteAtTheTopLeft) {
  screen().set_colour(3);
  screen().draw_line(0, 0, 639, 479, 4);
  screen().set_viewport(10, 10, 20, 20, 1);
  screen().set_graphics_mode();
  EXPECT_EQ(count_pixels(0), screen_width * screen_height);
  EXPECT_EQ(screen().colour(), 15);
  EXPECT_EQ(screen().cursor(), (TextCell{1, 1}));
  EXPECT_FALSE(screen().has_viewport());
}

// Row 3, column 5 starts at pixel x = (5 - 1) * 8 = 32 and y = (3 - 1) * 16 = 32, which is where
// the glyph is looked for.
TEST_F(DisplaySurfaceTest, AGlyphIsTheFontsBitsInTheCurrentColour) {
  screen().set_colour(12);
  screen().move_cursor(3, 5);
  screen().print_text("A");
  const auto& glyph = screen().font().glyphs['A'];
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The high bit of a glyph row is its leftmost pixel, so x = 0 tests 0x80 and x = 7 tests
      // 0x01.
      const bool set = glyph[y] & (0x80 >> x);
      EXPECT_EQ(screen().pixel(32 + x, 32 + y), set ? 12 : 0) << x << "," << y;
    }
  }
  // A blank erases whatever lay under its cell.
  screen().draw_line(32, 32, 39, 47, 5);
  // The diagonal in colour 5 runs from corner to corner of this cell. None of it may survive, so
  // printing has to write the background pixels of a glyph as well as its set bits.
  screen().move_cursor(3, 5);
  screen().print_text(" ");
  EXPECT_TRUE(pixels_of(screen(), 5, 32, 32, 39, 47).empty());
}

// A text fits when column + length - 1 is at most 80; otherwise it starts whole on the next row.
// Filling column 80 leaves the cursor at column 81, a wrap still pending. So 80 letters a stay on
// row 20, the 62 letters b find column 81 and go to row 21, and they leave the cursor at column
// 63.
TEST_F(DisplaySurfaceTest, TextFitsOrStartsANewRow) {
  screen().move_cursor(20, 1);
  screen().print_text(std::string(80, 'a'));
  EXPECT_EQ(screen().cursor(), (TextCell{20, 81}));
  screen().print_text(std::string(62, 'b'));
  EXPECT_EQ(row_text(screen(), 21, 1, 62), std::string(62, 'b'));
  screen().print_text(std::string(80, 'c'));
  EXPECT_EQ(row_text(screen(), 22), std::string(80, 'c')) << "63 + 80 - 1 > 80: a fresh row";
  // The rest of row 21 stays blank, because the 80 letters c were moved as one piece and not split
  // at the row's end.
  EXPECT_EQ(row_text(screen(), 21, 63, 80), std::string(18, ' '));

  screen().move_cursor(5, 1);
  screen().print_text("x ");
  screen().print_text(DisplaySurface::char_text(26));
  EXPECT_EQ(row_text(screen(), 5, 1, 4), "x \x1A ");

  screen().move_cursor(6, 80);
  screen().print_text("z");
  EXPECT_EQ(screen().cursor(), (TextCell{6, 81}));
  screen().move_cursor(8, 3);
  EXPECT_EQ(screen().cursor(), (TextCell{8, 3}));
  EXPECT_TRUE(testing::row_blank(screen(), 7)) << "the pending wrap was dropped";

  screen().move_cursor(9, 80);
  screen().print_text("z");
  screen().print_text("");
  EXPECT_EQ(screen().cursor(), (TextCell{9, 81})) << "an empty text fits";
  screen().put_char('q');
  EXPECT_EQ(testing::cell_character(screen(), 10, 1), 'q') << "the next character takes the wrap";
}

// Text that ends in the last cell of the last row only leaves the wrap pending; the screen must
// not move until something else asks for it.
TEST_F(DisplaySurfaceTest, Row30NeverScrolls) {
  screen().move_cursor(30, 1);
  screen().print_text(std::string(80, 'w'));
  EXPECT_EQ(screen().cursor(), (TextCell{30, 81}));
  EXPECT_EQ(screen().scroll_count(), 0u);
  EXPECT_EQ(row_text(screen(), 30), std::string(80, 'w'));
}

// From rows 28, 29 and 30 alike the cursor ends on row 29. Only the last two starts scroll, and
// the scroll moves rows 1 to 29, so the label "2" climbs to row 1 and "29" to row 28.
TEST_F(DisplaySurfaceTest, EndLineScrollsTheTextWindowOnly) {
  struct Case {
    int row;
    int scrolls;
  };
  for (const Case c : {Case{28, 0}, Case{29, 1}, Case{30, 1}}) {
    screen().set_graphics_mode();
    for (int r = 1; r <= 30; ++r) {
      screen().move_cursor(r, 1);
      screen().print_text(std::to_string(r));
    }
    // Taken after the labels are printed, so the difference below counts the scrolls of end_line
    // alone.
    const std::uint32_t before = screen().scroll_count();
    screen().move_cursor(c.row, 5);
    screen().end_line();
    EXPECT_EQ(screen().cursor(), (TextCell{29, 1})) << "from row " << c.row;
    EXPECT_EQ(screen().scroll_count() - before, static_cast<unsigned>(c.scrolls));
    if (c.scrolls == 1) {
      EXPECT_EQ(row_text(screen(), 1, 1, 2), "2 ");
      EXPECT_EQ(row_text(screen(), 28, 1, 2), "29");
      EXPECT_TRUE(testing::row_blank(screen(), 29));
      EXPECT_EQ(row_text(screen(), 30, 1, 2), "30") << "row 30 is not touched";
    }
  }
}

// Unlike end_line, this scroll includes row 30: the word printed there moves up to row 29 and
// leaves the bottom row blank.
TEST_F(DisplaySurfaceTest, ReportLineEndScrollsAllThirtyRows) {
  screen().move_cursor(30, 1);
  screen().print_text("bottom");
  screen().move_cursor(1, 1);
  screen().print_text("top");
  screen().move_cursor(30, 7);
  screen().report_line_end();
  EXPECT_EQ(screen().cursor(), (TextCell{30, 1}));
  EXPECT_EQ(row_text(screen(), 29, 1, 6), "bottom");
  EXPECT_TRUE(testing::row_blank(screen(), 30));
}

// Probes both sides of the limits: rows 1 to 30, columns 1 to 80, colours 0 to 15, viewport
// corners on the screen and at least two columns apart in x order. A radius of 32768, one past a
// signed 16-bit integer, is an overflow and not an illegal call.
TEST_F(DisplaySurfaceTest, ArgumentsOutsideTheirRange) {
  EXPECT_FATAL(screen().move_cursor(31, 1), error_number::illegal_function_call);
  EXPECT_FATAL(screen().move_cursor(1, 81), error_number::illegal_function_call);
  EXPECT_FATAL(screen().move_cursor(0, 1), error_number::illegal_function_call);
  screen().move_cursor(30, 80);
  EXPECT_FATAL(screen().set_colour(16), error_number::illegal_function_call);
  EXPECT_FATAL(screen().set_colour(-1), error_number::illegal_function_call);
  EXPECT_FATAL(DisplaySurface::repeat_char(-1, 32), error_number::illegal_function_call);
  EXPECT_EQ(DisplaySurface::repeat_char(0, 32), "");
  EXPECT_FATAL(screen().draw_circle(100, 100, -1.0f, 1), error_number::illegal_function_call);
  EXPECT_FATAL(screen().draw_circle(100, 100, 32768.0f, 1), error_number::overflow);
  EXPECT_FATAL(screen().set_viewport(20, 20, 20, 300, 1), error_number::illegal_function_call);
  EXPECT_FATAL(screen().set_viewport(20, 20, 640, 300, 1), error_number::illegal_function_call);
  EXPECT_FATAL(screen().set_viewport(-1, 20, 60, 300, 1), error_number::illegal_function_call);
  EXPECT_FATAL(screen().plot_point(1, 1, 16), error_number::illegal_function_call);
  EXPECT_FALSE(screen().has_viewport());
}

// The viewport spans 20 to 620 by 20 to 300 inclusive, 601 by 281 pixels. Its border in colour 1
// lies one pixel outside, on x = 19 and 621 and y = 19 and 301, and so overwrites part of the line
// drawn first.
class ViewportTest : public testing::ScreenTest {
 protected:
  ViewportTest() {
    screen().draw_line(0, 19, 639, 19, 7);  // under the border-to-be
    screen().set_viewport(20, 20, 620, 300, 1);
  }
};

TEST_F(ViewportTest, PointsRoundTiesToEvenAndAreClipped) {
  struct Case {
    float x, y;
    bool drawn;
    int px;
  };
  const Case cases[] = {
      {20.0f, 20.0f, true, 20},    {620.0f, 300.0f, true, 620}, {19.4f, 100.0f, false, 19},
      {19.5f, 100.0f, true, 20},   {620.5f, 100.0f, true, 620}, {620.6f, 100.0f, false, 621},
      {100.0f, 300.5f, true, 100}, {100.0f, 19.5f, true, 100},  {1e30f, 100.0f, false, 0},
      {NAN, 100.0f, false, 0},
  };
  for (const Case c : cases) {
    screen().clear_viewport();
    screen().plot_point(c.x, c.y, 14);
    EXPECT_EQ(count_pixels(14), c.drawn ? 1 : 0) << c.x << "," << c.y;
    if (c.drawn) {
      const int py = static_cast<int>(std::nearbyint(c.y));
      EXPECT_EQ(screen().pixel(c.px, py), 14) << c.x << "," << c.y;
    }
  }
}

TEST_F(ViewportTest, BorderIsOutsideAndClearingLeavesIt) {
  screen().draw_line(0, 100, 639, 100, 14);  // clipped to the viewport
  EXPECT_EQ(screen().pixel(10, 100), 0);
  EXPECT_EQ(screen().pixel(100, 100), 14);
  screen().clear_viewport();
  EXPECT_EQ(count_pixels(14), 0);
  for (int x = 19; x <= 621; ++x) {
    EXPECT_EQ(screen().pixel(x, 19), 1);
    EXPECT_EQ(screen().pixel(x, 301), 1);
  }
  for (int y = 19; y <= 301; ++y) {
    EXPECT_EQ(screen().pixel(19, y), 1);
    EXPECT_EQ(screen().pixel(621, y), 1);
  }
  EXPECT_EQ(screen().pixel(18, 19), 7) << "outside the border nothing changed";
  // Two horizontal sides of 603 pixels that include the corners, and two vertical ones of 281
  // without them, make 1768.
  EXPECT_EQ(count_pixels(1), 2 * 603 + 2 * 281);
}

// The outline touches itself only diagonally between (1, 3), (2, 2) and (3, 1). A fill that
// stepped diagonally would leak out there, so the disc of 37 pixels also holds the fill to its
// four direct neighbours.
TEST_F(DisplaySurfaceTest, CircleOfRadius3AndItsDisc) {
  screen().draw_circle(100.0f, 100.0f, 3.0f, 14);
  const std::set<Pixel> outline = offsets({{0, 3}, {0, -3}, {3, 0}, {-3, 0}, {1, 3}, {-1, 3}, {1, -3},
                                           {-1, -3}, {3, 1}, {3, -1}, {-3, 1}, {-3, -1}, {2, 2},
                                           {2, -2}, {-2, 2}, {-2, -2}},
                                          100, 100);
  EXPECT_EQ(pixels_of(screen(), 14, 90, 90, 110, 110), outline);

  screen().flood_fill(100, 100, 14, 14);
  std::set<Pixel> disc;
  for (int dx = -1; dx <= 1; ++dx) disc.insert({{100 + dx, 97}, {100 + dx, 103}});
  for (int dx = -2; dx <= 2; ++dx) disc.insert({{100 + dx, 98}, {100 + dx, 102}});
  for (int dx = -3; dx <= 3; ++dx) disc.insert({{100 + dx, 99}, {100 + dx, 101}, {100 + dx, 100}});
  EXPECT_EQ(disc.size(), 37u);
  EXPECT_EQ(pixels_of(screen(), 14, 90, 90, 110, 110), disc);
}

// The centre is at y = 18 and the viewport starts at y = 20, so only the rows at offsets 2 and 3
// can show.
TEST_F(ViewportTest, ACircleAboveTheViewportShowsOnlyItsLowestPixels) {
  screen().draw_circle(100.0f, 18.0f, 3.0f, 12);
  EXPECT_EQ(pixels_of(screen(), 12, 0, 0, 639, 479),
            offsets({{0, 3}, {1, 3}, {-1, 3}, {2, 2}, {-2, 2}}, 100, 18));
  screen().flood_fill(100, 18, 12, 12);
  EXPECT_EQ(count_pixels(12), 5) << "a seed outside the clip region fills nothing";
}

// The box covers 101 by 51 pixels with its outline and 99 by 49 inside. The second fill gets the
// viewport's area less the whole box. It passes over no border of colour 9 at the viewport's edge,
// so only clipping stops it there.
TEST_F(ViewportTest, FloodFillStopsAtTheClipRegionAndTheBorderColour) {
  screen().draw_box(100, 100, 200, 150, 9);
  screen().flood_fill(150, 120, 4, 9);
  EXPECT_EQ(count_pixels(4), 99 * 49);
  screen().flood_fill(50, 50, 5, 9);  // around the box, up to the viewport's edge
  EXPECT_EQ(count_pixels(5), 601 * 281 - 101 * 51);
  EXPECT_EQ(screen().pixel(19, 50), 1);
  screen().flood_fill(100, 100, 6, 9);
  EXPECT_EQ(count_pixels(6), 0) << "a seed of the border colour fills nothing";
}

// In contrast to set_graphics_mode, the colour and the viewport survive, while the pixels go blank
// over the whole screen, the viewport's border included.
TEST_F(DisplaySurfaceTest, ClearScreenKeepsColourAndViewport) {
  screen().set_colour(11);
  screen().set_viewport(20, 20, 620, 300, 1);
  screen().move_cursor(5, 5);
  screen().clear_screen();
  EXPECT_EQ(count_pixels(0), screen_width * screen_height);
  EXPECT_EQ(screen().cursor(), (TextCell{1, 1}));
  EXPECT_EQ(screen().colour(), 11);
  EXPECT_TRUE(screen().has_viewport());
}

// Polling and waiting take from the same queue, so a key read by one is not seen again by the
// other.
TEST_F(DisplaySurfaceTest, KeysAreReturnedOnceInOrder) {
  EXPECT_TRUE(screen().poll_key().empty());
  EXPECT_TRUE(screen().poll_key().empty());
  device_.press(KeyText::character('a'));
  device_.press(KeyText::extended(scan::up));
  EXPECT_EQ(screen().poll_key().key, KeyText::character('a'));
  EXPECT_EQ(screen().wait_key().key, KeyText::extended(scan::up));
  EXPECT_TRUE(screen().poll_key().empty());
}

}  // namespace
}  // namespace torvan
