// What the frame shows, chosen on the command line: which panels, how much
// magnified, and how the stars are coloured. The default is the run screen
// as it always was.
#pragma once

#include <string>
#include <string_view>

#include "display/projection.h"

namespace torvan {

enum class StarColouring {
  single,  // every star yellow
  ring,    // by the ring it started in, twelve colours from the centre out, then again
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

// The colour of a ring, 1 the innermost, and of each fate.
int ring_colour(int ring);
inline constexpr int ring_colour_count = 12;
inline constexpr int bound_colour = 14;     // as the target's marker
inline constexpr int captured_colour = 12;  // as the intruder's marker
inline constexpr int pair_colour = 13;
inline constexpr int escaping_colour = 7;

}  // namespace torvan
