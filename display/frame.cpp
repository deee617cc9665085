// One length unit is one pixel. The centre of mass sits at (160, 160) in the
// left panel and (480, 160) in the right one; only the horizontal value of a
// point is tested against the panel it belongs to, and the viewport clips the
// rest. Drawing order makes stars cover the markers and the intruder's marker
// cover the target's.
#include "display/frame.h"

#include "base/arithmetic.h"
#include "screen/display_surface.h"
#include "console/picture_output.h"
#include "display/run_layout.h"

namespace torvan {
namespace {

constexpr CodeLocation here = where::render_frame;

constexpr float left_origin = 160.0f;
constexpr float right_origin = 480.0f;
constexpr float vertical_origin = 160.0f;
constexpr float marker_limit_left = 317.0f;
constexpr float marker_limit_right = 323.0f;
constexpr float star_limit = 320.0f;
constexpr float marker_radius = 3.0f;
constexpr int target_colour = 14;
constexpr int intruder_colour = 12;
constexpr int star_colour = 14;

inline float stored(Real value) { return store_single(value, here); }

struct PanelPoints {
  float left_h, left_v, right_h, right_v;
};

inline PanelPoints panel_points(float x, float y, float z, const Vec3& centre) {
  return {stored((Real(x) - Real(centre.x)) + Real(left_origin)),
          stored((Real(y) - Real(centre.y)) + Real(vertical_origin)),
          stored((Real(x) - Real(centre.x)) + Real(right_origin)),
          stored((Real(z) - Real(centre.z)) + Real(vertical_origin))};
}

float centre_component(float target_mass, float target_at, float intruder_mass, float intruder_at,
                       float total_mass) {
  return stored(divide(Real(target_mass) * Real(target_at) + Real(intruder_mass) * Real(intruder_at),
                       Real(total_mass), here));
}

void draw_marker(DisplaySurface& screen, float h, float v, int colour) {
  screen.draw_circle(h, v, marker_radius, colour);
  int x = 0;
  int y = 0;
  // A centre too far off to be a pixel coordinate is outside the viewport anyway.
  if (!round_coordinate(h, x) || !round_coordinate(v, y)) return;
  screen.flood_fill(x, y, colour, colour);
}

}  // namespace

void render_frame(DisplaySurface& screen, const SimulationState& state) {
  using namespace run_screen;
  screen.clear_viewport();
  screen.draw_line(divider_x, viewport_y1, divider_x, viewport_y2, border_colour);
  screen.move_cursor(step_row, step_column);
  screen.set_colour(value_colour);
  PictureOutput(screen, step_format).write_formatted(state.step);
  screen.set_colour(label_colour);

  const PointMass& t = state.target;
  const PointMass& m = state.intruder;
  const Vec3 centre_of_mass = {
      centre_component(t.mass, t.position.x, m.mass, m.position.x, state.total_mass),
      centre_component(t.mass, t.position.y, m.mass, m.position.y, state.total_mass),
      centre_component(t.mass, t.position.z, m.mass, m.position.z, state.total_mass)};

  const PanelPoints target = panel_points(t.position.x, t.position.y, t.position.z, centre_of_mass);
  const PanelPoints intruder = panel_points(m.position.x, m.position.y, m.position.z, centre_of_mass);
  if (target.left_h < marker_limit_left) draw_marker(screen, target.left_h, target.left_v, target_colour);
  if (target.right_h > marker_limit_right) draw_marker(screen, target.right_h, target.right_v, target_colour);
  if (intruder.left_h < marker_limit_left) draw_marker(screen, intruder.left_h, intruder.left_v, intruder_colour);
  if (intruder.right_h > marker_limit_right) draw_marker(screen, intruder.right_h, intruder.right_v, intruder_colour);

  const StarField& s = state.stars;
  const std::int16_t bound = state.star_count;
  for (std::int16_t k = 1; k <= bound; ++k) {
    const PanelPoints star = panel_points(s.x[k], s.y[k], s.z[k], centre_of_mass);
    if (star.left_h < star_limit) screen.plot_point(star.left_h, star.left_v, star_colour);
    if (star.right_h > star_limit) screen.plot_point(star.right_h, star.right_v, star_colour);
  }
}

}  // namespace torvan
