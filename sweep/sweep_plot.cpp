/*
 * Draws a sweep's shares as a line plot on an indexed canvas. The frame is worked out first from
 * the description and the points: its edges come from the glyph size, its x scale from the first
 * quantity's values and its share scale from the points that ran. Every position inside the axes
 * then goes through that frame's two mappings, so ticks, lines and error bars agree. Axes and
 * labels are painted first, then one line for each value of the second quantity, then the key,
 * which takes its colours from the same function as the lines.
 */
#include "sweep/sweep_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "sweep/picture_canvas.h"

namespace torvan {
namespace {

using namespace picture;

constexpr int plot_width_px = 640;
constexpr int plot_height_px = 400;
// The light colours, which stand out on black and from each other.
constexpr std::array<std::uint8_t, 7> line_colours = {14, 11, 13, 10, 12, 9, 15};

// What the quantities are measured in.
std::string unit_of(const std::string& name) {
  if (name == "inclination" || name == "argument") return "degrees";
  if (name == "pericentre" || name == "distance" || name == "x0" || name == "y0" || name == "z0") return "length units";
  if (name == "vx0" || name == "vy0" || name == "vz0") return "length units per step";
  if (name == "steps") return "steps";
  if (name == "rings" || name == "stars") return "count";
  return "";
}

std::string axis_name(const std::string& name) {
  const std::string unit = unit_of(name);
  return unit.empty() ? name : name + " (" + unit + ")";
}

double value_of(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Steps pixel by pixel with an integer error term, in any direction and with both ends drawn;
// equal ends give one pixel. From (0,0) to (3,1) the error starts at 2 and the pixels are (0,0),
// (1,0), (2,1), (3,1).
void line(Canvas& canvas, int x0, int y0, int x1, int y1, std::uint8_t colour) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    canvas.put(x0, y0, colour);
    if (x0 == x1 && y0 == y1) return;
    // Both tests use the error from before either step, so one pass can move in x and y together.
    const int twice = 2 * error;
    if (twice >= dy) error += dy, x0 += sx;
    if (twice <= dx) error += dx, y0 += sy;
  }
}

}  // namespace

int PlotFrame::x_of(double value) const {
  // A single distinct value leaves no range to divide by, so it goes in the middle.
  if (greatest <= least) return left + width / 2;
  return left + static_cast<int>(std::lround((value - least) / (greatest - least) * width));
}

// Shares outside the scale are held at its edges, so an error bar reaching below 0 ends on the
// axis. With top 64, height 200 and top_share 0.25, a share of 0.1 gives 64 + 200 - 80 = 184.
int PlotFrame::y_of(double share) const {
  return top + height - static_cast<int>(std::lround(std::clamp(share / top_share, 0.0, 1.0) * height));
}

// Colours repeat after seven lines: index 7 looks like index 0.
std::uint8_t plot_line_colour(std::size_t index) { return line_colours[index % line_colours.size()]; }

PlotFrame sweep_plot_frame(const SweepDescription& d, const std::vector<PlotPoint>& points) {
  PlotFrame f;
  f.left = 8 * glyph_width;
  f.top = 4 * glyph_height;
  f.width = plot_width_px - f.left - 20 * glyph_width;
  f.height = plot_height_px - f.top - 4 * glyph_height;
  const std::vector<std::string>& values = d.quantities[0].values;
  // The values may be listed in any order, so both ends are searched for.
  f.least = f.greatest = values.empty() ? 0.0 : value_of(values[0]);
  for (const std::string& v : values) {
    f.least = std::min(f.least, value_of(v));
    f.greatest = std::max(f.greatest, value_of(v));
  }
  std::vector<double> reach;
  for (const PlotPoint& p : points) {
    // The bar's upper end counts, not the share alone: 0.24 with an error of 0.02 needs a scale up
    // to 1/2, not 1/4.
    if (p.ok) reach.push_back(p.share + p.error);
  }
  f.top_share = map_top(reach);
  return f;
}

IndexedPicture draw_sweep_plot(const SweepDescription& d, const std::vector<PlotPoint>& points, const Font& font) {
  const PlotFrame f = sweep_plot_frame(d, points);
  Canvas canvas(plot_width_px, plot_height_px);
  canvas.text(font, glyph_width, glyph_height / 2, "Share of stars " + share_title(d.map_share), white);
  canvas.text(font, glyph_width, 2 * glyph_height, "% of all stars, with each share's standard error", grey);

  // The axes, the share's ticks every quarter of its scale, the quantity's at its values.
  canvas.frame(f.left, f.top, f.width + 1, f.height + 1, grey);
  for (int q = 0; q <= 4; ++q) {
    const double share = f.top_share * q / 4;
    const int y = f.y_of(share);
    canvas.fill(f.left - 3, y, 3, 1, grey);
    const std::string label = percent(share);
    canvas.text(font, f.left - 4 - text_width(label), y - glyph_height / 2, label, grey);
  }
  const SweepQuantity& across = d.quantities[0];
  for (const std::string& v : across.values) {
    const int x = f.x_of(value_of(v));
    canvas.fill(x, f.top + f.height + 1, 1, 3, grey);
    canvas.centred(font, x, f.top + f.height + 5, v, grey);
  }
  canvas.centred(font, f.left + f.width / 2, f.top + f.height + 5 + glyph_height + 2, axis_name(across.name), white);

  const bool two = d.quantities.size() == 2;
  const std::size_t columns = two ? d.quantities[1].values.size() : 1;
  for (std::size_t r = 0; r < columns; ++r) {
    const std::uint8_t colour = plot_line_colour(r);
    bool previous = false;
    int px = 0, py = 0;
    for (std::size_t c = 0; c < across.values.size(); ++c) {
      // With three values of the second quantity, c = 2 and r = 1 give cell 7.
      const std::size_t cell = c * columns + r;
      // A cell beyond the end of the points counts as failed; forgetting the previous point keeps
      // a line from bridging the gap.
      if (cell >= points.size() || !points[cell].ok) {
        previous = false;
        continue;
      }
      const PlotPoint& p = points[cell];
      const int x = f.x_of(value_of(across.values[c]));
      const int y = f.y_of(p.share);
      if (previous) line(canvas, px, py, x, y, colour);
      const int high = f.y_of(p.share + p.error), low = f.y_of(p.share - p.error);
      line(canvas, x, high, x, low, colour);
      canvas.fill(x - 2, high, 5, 1, colour);
      canvas.fill(x - 2, low, 5, 1, colour);
      canvas.fill(x - 1, y - 1, 3, 3, colour);
      previous = true;
      px = x, py = y;
    }
  }

  // The key: the second quantity's name and a line of each value's colour.
  const int key_left = f.left + f.width + 3 * glyph_width;
  if (two) {
    canvas.text(font, key_left, f.top, axis_name(d.quantities[1].name), white);
    // The name takes the first row, and values that would run past the frame's height get no
    // entry: a height of ten glyphs leaves room for eight.
    for (std::size_t r = 0; r < columns && static_cast<int>(r + 2) * glyph_height < f.height; ++r) {
      const int y = f.top + static_cast<int>(r + 1) * glyph_height + glyph_height / 2;
      canvas.fill(key_left, y + glyph_height / 2, 3 * glyph_width, 1, plot_line_colour(r));
      canvas.fill(key_left + glyph_width + 2, y + glyph_height / 2 - 1, 3, 3, plot_line_colour(r));
      canvas.text(font, key_left + 4 * glyph_width, y, d.quantities[1].values[r], grey);
    }
  }
  return canvas.take();
}

}  // namespace torvan
