#pragma once

#include "base/picture_format.h"
#include "display/frame_view.h"
#include "sim/simulation_state.h"

namespace torvan {

class DisplaySurface;

// Pixel geometry of the run screen shared by the layout and every frame.
namespace run_screen {
inline constexpr int viewport_x1 = 20;
inline constexpr int viewport_y1 = 20;
inline constexpr int viewport_x2 = 620;
inline constexpr int viewport_y2 = 300;
inline constexpr int divider_x = 320;
inline constexpr int border_colour = 1;
inline constexpr int label_colour = 9;
inline constexpr int value_colour = 10;
inline constexpr int step_row = 21;
inline constexpr int step_column = 43;
inline constexpr const char* step_picture = "####";
inline constexpr int key_row = 24;  // what the stars' colours mean, when they have more than one
// step_picture parsed once, so that a frame writes the step without parsing.
extern const PictureFormat step_format;
}  // namespace run_screen

// Draws what stays the same from frame to frame: scale marks, axis labels,
// the legend of the run's answers, the step-number box, the units line and,
// last, the viewport every frame is drawn in. The marks and labels are the
// view's panels'; coloured stars get a key.
void draw_layout(DisplaySurface& screen, const SimulationState& state, const FrameView& view = {});

// With the stars coloured by their fate, the key under the panels: each
// fate's share of the stars at the state's step ("bound  38.2%").
void print_fate_shares(DisplaySurface& screen, const SimulationState& state);

// The panels' labels of `next` in place of those of `shown`, the screen
// otherwise left as it was: the layout drew them in `colour`, the colour
// current when it was drawn.
void redraw_panel_labels(DisplaySurface& screen, const Panels& shown, const Panels& next, int colour);

}  // namespace torvan
