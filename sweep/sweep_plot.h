// DIR/plot.png: the map's share against the first varied quantity, one line
// for each value of the second, each point with its error bar, on labelled
// axes, in the program's palette and font like the map.
#pragma once

#include <vector>

#include "screen/font.h"
#include "sweep/sweep_description.h"
#include "sweep/sweep_pictures.h"

namespace torvan {

struct PlotPoint {
  double share = 0.0;  // a fraction of all stars
  double error = 0.0;  // its standard error
  bool ok = false;     // false: the cell failed, and its line has a gap there
};

// Where the plot's axes are, in pixels: x from left (the least value of the
// first quantity) to left + width (the greatest), y from top (the top of the
// share's scale, map_top of the shares and their error bars) down to
// top + height (0).
struct PlotFrame {
  int left = 0, top = 0, width = 0, height = 0;
  double least = 0.0, greatest = 0.0, top_share = 1.0;
  int x_of(double value) const;
  int y_of(double share) const;
};

PlotFrame sweep_plot_frame(const SweepDescription& description, const std::vector<PlotPoint>& points);

// `points` holds the cells in their order, the first quantity slowest.
IndexedPicture draw_sweep_plot(const SweepDescription& description, const std::vector<PlotPoint>& points,
                               const Font& font);

// The colour of the line of the second quantity's value `index`.
std::uint8_t plot_line_colour(std::size_t index);

}  // namespace torvan
