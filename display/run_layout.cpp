/*
 * Draws the parts of the run screen that stay put between frames, and redraws the two that can
 * change, the fate shares and the panel labels. draw_layout comes first: it blanks the waiting
 * notice, draws marks, labels, legend and step box, and sets the viewport at the end. Where marks
 * and panel labels go is read from the rows of the view's panels. Text takes the surface's current
 * colour, so the helpers depend on the colour the step before left set; the two redrawing
 * functions put colour and cursor back.
 */
#include "display/run_layout.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "console/picture_output.h"
#include "console/shared_screen_text.h"
#include "screen/display_surface.h"
#include "sim/star_fate.h"

namespace torvan {

// Filled during static initialisation, whose order between source files is not fixed, so no other
// file's static initialiser may read it.
const PictureFormat run_screen::step_format = parse_picture(run_screen::step_picture);

namespace {

// Codes in the PC's code page 437, outside printable ASCII, so they are printed through char_text
// and not written in string literals.
constexpr int down_arrow = 25;
constexpr int right_arrow = 26;
constexpr int square = 254;
constexpr int horizontal_label_row = 21;
constexpr int vertical_label_row = 10;  // the letter; the arrow under it

// Prints the three components and the closing bracket. print_legend_label must come before it:
// that prints the opening bracket and leaves the value colour set.
void print_vector(DisplaySurface& screen, const Vec3& v) {
  PictureOutput first_two(screen, "+##.##_,");
  first_two.write_formatted(v.x);
  first_two.write_formatted(v.y);
  PictureOutput last(screen, "+##.##_)");
  last.write_formatted(v.z);
}

void print_legend_label(DisplaySurface& screen, std::string_view name) {
  screen.set_colour(run_screen::label_colour);
  screen.print_text(" ");
  screen.print_text(DisplaySurface::char_text(square));
  screen.print_text(name);
  screen.set_colour(run_screen::value_colour);
  screen.print_text("(");
}

// "az 30 el 20": where the eye of a turned panel stands, in degrees.
void print_eye(DisplaySurface& screen, const Projection& panel) {
  screen.print_text("az " + std::to_string(panel.azimuth) + " el " + std::to_string(panel.elevation));
}

// Leaves the label colour set, and callers rely on it for the text that follows an entry, such as
// a share.
void print_key_entry(DisplaySurface& screen, int colour, std::string_view text) {
  screen.set_colour(colour);
  screen.print_text(DisplaySurface::char_text(square));
  screen.set_colour(run_screen::label_colour);
  screen.print_text(text);
}

}  // namespace

// Four entries of a fixed width take the row's 80 columns, two spaces
// between them, so that each share stays where it is from step to step.
// The shares are --stats's, to a tenth of a percent.
void print_fate_shares(DisplaySurface& screen, const SimulationState& state) {
  const PaletteIndex kept = screen.colour();
  const TextCell cursor = screen.cursor();
  const StarFateCounts counts = count_star_fates(state);
  const int total = counts.bound_to_target + counts.captured_by_intruder + counts.bound_to_pair + counts.escaping;
  // With its square and a six-character share an entry takes 14, 17, 26 or 17 cells; three gaps of
  // two bring the row to exactly 80, so a longer name would overrun it.
  const struct {
    int colour;
    const char* name;
    int count;
  } entries[] = {{bound_colour, " bound ", counts.bound_to_target},
                 {captured_colour, " captured ", counts.captured_by_intruder},
                 {pair_colour, " bound to the pair ", counts.bound_to_pair},
                 {escaping_colour, " escaping ", counts.escaping}};
  screen.move_cursor(run_screen::key_row, 1);
  bool first = true;
  for (const auto& entry : entries) {
    if (!first) screen.print_text("  ");
    first = false;
    char share[16];
    // Multiplying by 100.0 first makes the division one of doubles: 382 stars of 1000 give 38.2%,
    // padded to six characters. With no stars at all each share is 0.0% and nothing is divided by
    // zero.
    std::snprintf(share, sizeof share, "%5.1f%%", total > 0 ? 100.0 * entry.count / total : 0.0);
    print_key_entry(screen, entry.colour, entry.name);
    screen.print_text(share);
  }
  screen.set_colour(kept);
  screen.place_cursor(cursor);
}

namespace {

// What the stars' colours mean, on the row under the step box.
void print_colour_key(DisplaySurface& screen, const SimulationState& state, StarColouring colouring) {
  if (colouring == StarColouring::fate) {
    print_fate_shares(screen, state);
    return;
  }
  // A ring count below 1 is shown as one ring. With 14 rings, eleven entries are listed and the
  // closing words name ring 12; the text then runs from column 2 to column 79.
  const int rings = std::max(1, int{state.parameters.ring_count});
  const int shown = std::min(rings, ring_colour_count);
  screen.move_cursor(run_screen::key_row, 2);
  screen.print_text("Rings from the centre out: ");
  for (int ring = 1; ring <= shown; ++ring) print_key_entry(screen, ring_colour(ring), std::to_string(ring) + " ");
  // Ring 12 takes ring 1's colour, 13 ring 2's, and so on.
  if (rings > ring_colour_count) screen.print_text("then " + std::to_string(ring_colour_count + 1) + " as 1 ...");
}

// The panels' labels in the current colour: a plane's axes, a turned eye's
// azimuth and elevation.
void print_panel_labels(DisplaySurface& screen, const Panels& panels) {
  const std::string right = DisplaySurface::char_text(right_arrow);
  const std::string down = DisplaySurface::char_text(down_arrow);
  for (const Projection& panel : panels) {
    screen.move_cursor(horizontal_label_row, panel.place.horizontal_label_column);
    // The eye's text stands where the horizontal label would, and the second loop skips the panel,
    // so a turned panel has no vertical label.
    if (panel.turned) {
      print_eye(screen, panel);
      continue;
    }
    const char letter[] = {axis_letter(panel.horizontal), ' ', '\0'};
    screen.print_text(letter);
    screen.print_text(right);
  }
  for (const Projection& panel : panels) {
    if (panel.turned) continue;
    screen.move_cursor(vertical_label_row + 1, panel.place.vertical_label_column);
    screen.print_text(down);
    screen.move_cursor(vertical_label_row, panel.place.vertical_label_column);
    const char letter[] = {axis_letter(panel.vertical), '\0'};
    screen.print_text(letter);
  }
}

// The cells a panel's labels take, blank, as the cleared screen had them
// before the layout: "az 360 el -90" is the longest.
void blank_panel_labels(DisplaySurface& screen, const Projection& panel) {
  screen.move_cursor(horizontal_label_row, panel.place.horizontal_label_column);
  // A plane's three cells are the letter, the space and the arrow.
  screen.print_text(DisplaySurface::repeat_char(panel.turned ? 13 : 3, ' '));
  if (panel.turned) return;
  screen.move_cursor(vertical_label_row, panel.place.vertical_label_column);
  screen.print_text(" ");
  screen.move_cursor(vertical_label_row + 1, panel.place.vertical_label_column);
  screen.print_text(" ");
}

}  // namespace

void redraw_panel_labels(DisplaySurface& screen, const Panels& shown, const Panels& next, int colour) {
  const PaletteIndex kept = screen.colour();
  const TextCell cursor = screen.cursor();
  // Blanking comes before printing because old and new labels share cells: a plane's three
  // characters over "az 30 el 20" would leave "30 el 20" standing.
  for (const Projection& panel : shown) blank_panel_labels(screen, panel);
  screen.set_colour(colour);
  print_panel_labels(screen, next);
  screen.set_colour(kept);
  screen.place_cursor(cursor);
}

// The divider, the marks and the panel labels are drawn before the first set_colour, so they take
// the colour current at the call. A later redraw_panel_labels has to be given that same colour to
// match.
void draw_layout(DisplaySurface& screen, const SimulationState& state, const FrameView& view) {
  const Panels& panels = view.panels;
  using namespace run_screen;
  const SimulationParameters& p = state.parameters;

  screen.move_cursor(waiting_notice::row, waiting_notice::column);
  screen.print_text(
      DisplaySurface::repeat_char(static_cast<int>(waiting_notice::text.size()), ' '));

  screen.draw_line(divider_x, viewport_y1, divider_x, viewport_y2, current_colour);
  // The scale marks sit where the frame puts the centre of mass.
  for (const Projection& panel : panels) {
    // An origin of 160 gives a mark from row 300 down to row 305, just under the viewport.
    const int x = static_cast<int>(panel.place.horizontal_origin);
    screen.draw_line(x, viewport_y2, x, viewport_y2 + 5, current_colour);
  }
  for (const Projection& panel : panels) {
    const int y = static_cast<int>(panel.place.vertical_origin);
    screen.draw_line(panel.place.side_mark_x1, y, panel.place.side_mark_x2, y, current_colour);
  }

  print_panel_labels(screen, panels);

  screen.move_cursor(1, 7);
  screen.print_text("m = ");
  screen.set_colour(value_colour);
  PictureOutput(screen, "#.##").write_formatted(state.intruder.mass);
  print_legend_label(screen, " P0 = ");
  print_vector(screen, p.initial_position);
  print_legend_label(screen, " v0 = ");
  print_vector(screen, p.initial_velocity);
  screen.set_colour(label_colour);

  // The divider's column, 320, halves the box: the word stands on the left, the step number on the
  // right, starting at 0.
  screen.draw_box(260, 315, 380, 340, current_colour);
  screen.draw_line(divider_x, 315, divider_x, 340, current_colour);
  screen.move_cursor(step_row, 35);
  screen.print_text("Time");
  screen.move_cursor(step_row, step_column);
  screen.set_colour(value_colour);
  PictureOutput(screen, step_format).write_formatted(std::int16_t{0});
  screen.set_colour(label_colour);

  // The label colour set just above is also the one the ring key's opening words are printed in.
  if (view.colouring != StarColouring::single) print_colour_key(screen, state, view.colouring);

  screen.move_cursor(30, 1);
  screen.print_text(units_line);
  // Set last, because the lower marks, the step box and the text rows around the picture lie
  // outside this rectangle.
  screen.set_viewport(viewport_x1, viewport_y1, viewport_x2, viewport_y2, border_colour);
}

}  // namespace torvan
