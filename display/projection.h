// The run screen's panels as data. A row says which two axes of a position
// its panel shows, where the centre of mass sits in it, on which side of the
// divider it lies and how its axes are labelled. The frame, its fast kernels,
// the markers and the layout's labels and scale marks all read the rows, so a
// new projection is one new row.
#pragma once

#include <array>
#include <cstdint>

namespace torvan {

// The components of a position, as the indices of x, y, z.
enum class Axis : std::uint8_t { x = 0, y = 1, z = 2 };

inline constexpr int axis_index(Axis a) { return static_cast<int>(a); }
inline constexpr char axis_letter(Axis a) { return static_cast<char>('x' + axis_index(a)); }

// Where on the run screen a panel lies: pixels and text cells.
struct PanelPlace {
  float horizontal_origin;     // pixel column of the centre of mass
  float vertical_origin;       // pixel row of the centre of mass
  bool left_of_divider;        // a point is drawn only on its side of the divider
  float star_limit;            // a star's horizontal value strictly beyond it on the wrong side is not drawn
  float marker_limit;          // the same for a centre's marker, whose disc may touch the divider
  int horizontal_label_column;  // row 21: the horizontal axis's letter and a right arrow
  int vertical_label_column;    // row 10 the vertical axis's letter, row 11 a down arrow
  int side_mark_x1, side_mark_x2;  // the scale mark beside the viewport at the vertical origin
};

inline constexpr PanelPlace left_panel = {160.0f, 160.0f, true, 320.0f, 317.0f, 20, 1, 15, 20};
inline constexpr PanelPlace right_panel = {480.0f, 160.0f, false, 320.0f, 323.0f, 60, 80, 620, 625};

// A panel: +horizontal to the right, +vertical down the screen, one length
// unit to a pixel (before any zoom).
struct Projection {
  Axis horizontal;
  Axis vertical;
  PanelPlace place;
  // Instead of two axes, the view of an eye at this azimuth and elevation, in
  // whole degrees (display/frame.cpp says how it is turned).
  bool turned = false;
  int azimuth = 0;
  int elevation = 0;
};

// Whether a horizontal value lies on the panel's side of a limit, strictly.
inline bool on_panel_side(const PanelPlace& p, float horizontal, float limit) {
  return p.left_of_divider ? horizontal < limit : horizontal > limit;
}

using Panels = std::array<Projection, 2>;  // left, then right; drawn in this order

// The x-y plane on the left, the x-z plane on the right.
inline constexpr Panels default_panels = {{{Axis::x, Axis::y, left_panel}, {Axis::x, Axis::z, right_panel}}};

}  // namespace torvan
