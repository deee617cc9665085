// What the frame shows, chosen on the command line: which panels, how much
// magnified, and how the stars are coloured. The default is the run screen
// as it always was.
#pragma once

#include <string>
#include <string_view>

#include "display/projection.h"
#include "screen/view_gesture.h"

namespace torvan {

enum class StarColouring {
  single,  // every star yellow
  ring,    // by the ring it started in, eleven colours from the centre out, then again
  fate,    // by its fate at that step: bound to the target, captured by the intruder, bound to the pair, escaping
};

struct FrameView {
  Panels panels = default_panels;
  float zoom = 1.0f;  // pixels to a length unit, about the centre of mass
  StarColouring colouring = StarColouring::single;

  // Panels on axes, no zoom, one colour: the table's rows alone, which the
  // fast kernels draw.
  bool on_axes_in_one_colour() const;
};

inline constexpr double smallest_zoom = 0.125;
inline constexpr double largest_zoom = 64.0;

// Reads the value of --views, --zoom or --colour into `view`; false, with a
// message naming the option, when the value is not one it takes.
bool parse_view_option(std::string_view option, std::string_view text, FrameView& view, std::string& error);

// Whether `option` is one of the three.
bool is_view_option(std::string_view option);

// The zooms the wheel steps through, each one --zoom takes and says in a
// few digits, so that the picture of every zoom reached is the one its
// --zoom draws from the start.
inline constexpr float zoom_rungs[] = {0.125f, 0.25f, 0.375f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 3.0f,
                                       4.0f,   6.0f,  8.0f,   12.0f, 16.0f, 24.0f, 32.0f, 48.0f, 64.0f};

// `notches` rungs nearer (positive) or farther from `zoom`; a zoom between
// rungs goes to the next rung its way; the ends stay where they are.
float step_zoom(float zoom, int notches);

// `panel`, which stands in place `place` (0 left, 1 right), as the eye it
// is: a plane's panel the eye that sees that plane (xy 0/90, xz 0/0, yz
// 90/0), turned as --views turns it.
Projection as_eye(const Projection& panel, int place);

// `view` after `gesture`: a restore first gives `start`'s panels and zoom;
// then each degree of a drag is a picture pixel, across the azimuth (round
// the circle, 0 to 359) and down the elevation (held at -90 and 90); the
// wheel steps the zoom. A panel not dragged is left as it is.
FrameView follow_gesture(const FrameView& view, const ViewGesture& gesture, const FrameView& start);

// The panels as --views takes them ("30/20,xz") and the zoom as --zoom
// takes it ("1.5"): each of the rungs is said exactly in a few digits.
std::string views_text(const Panels& panels);
std::string zoom_text(float zoom);

// The colour of a ring, 1 the innermost, and of each fate.
int ring_colour(int ring);
inline constexpr int ring_colour_count = 11;
inline constexpr int bound_colour = 14;     // as the target's marker
inline constexpr int captured_colour = 12;  // as the intruder's marker
inline constexpr int pair_colour = 13;
inline constexpr int escaping_colour = 7;

}  // namespace torvan
