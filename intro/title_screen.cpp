/*
 * Draws the opening screen in one colour: the title and a rule at the top, the table of sample
 * values at the bottom. The rows between stay free for the questions, which use rows 7 to 17.
 */
#include "intro/title_screen.h"

#include <string>

#include "console/shared_screen_text.h"
#include "screen/display_surface.h"

namespace torvan {
namespace {

constexpr std::string_view title = "TORVAN";
// Only 62 characters, with no padding: the full-width rule printed next cannot fit in what is left
// of the row.
constexpr std::string_view table_heading = "                 SAMPLE INITIAL CONDITIONS FOR INTRUDER GALAXY";
// The columns follow the order of the questions, mass ratio, position, velocity, so a row can be
// typed in from left to right. This line and the three sample rows are padded to 80 characters.
constexpr std::string_view column_header =
    "             TYPE         mt/mi   x0    y0    z0   vx0   vy0   vz0              ";
constexpr std::string_view ring_row =
    "             Ring         1.00   7.5   0.0  35.0   0.0   0.0  -1.0              ";
constexpr std::string_view bridge_row =
    "             Bridge       0.25  40.0  10.0  10.0  -1.0   0.0   0.0              ";
constexpr std::string_view whirlpool_row =
    "             Whirlpool    0.25 -30.0  30.0   0.0   0.0 -0.34  0.34              ";

// Code page 437's double and single horizontal line characters.
constexpr int double_rule_code = 205;
constexpr int single_rule_code = 196;
constexpr int title_colour = 9;

}  // namespace

void show_title_screen(DisplaySurface& screen) {
  const std::string double_rule = DisplaySurface::repeat_char(text_columns, double_rule_code);
  const std::string single_rule = DisplaySurface::repeat_char(text_columns, single_rule_code);
  screen.set_graphics_mode();
  screen.clear_screen();
  screen.set_colour(title_colour);
  screen.move_cursor(2, 29);
  screen.print_text(title);
  screen.move_cursor(4, 1);
  screen.print_text(double_rule);
  // The table rests on the fit rule: each piece finds no room on the row
  // before it and starts a row of its own, from row 20 down to row 29.
  screen.move_cursor(20, 1);
  // The rules are wrapped in std::string_view because a braced list needs elements of one type.
  for (std::string_view piece : {std::string_view(double_rule), table_heading,
                                 std::string_view(single_rule), column_header,
                                 std::string_view(single_rule), ring_row, bridge_row,
                                 whirlpool_row, std::string_view(single_rule), units_line}) {
    screen.print_text(piece);
  }
}

}  // namespace torvan
