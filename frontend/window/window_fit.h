// How big the window opens and where the 640 x 480 picture goes in it, as
// arithmetic on sizes: the window asks its library for the sizes and hands
// the answers back, and nothing here needs a window to be checked.
#pragma once

#include <optional>

namespace torvan {

struct PixelSize {
  int width = 0;
  int height = 0;
};

struct ScaleFit {
  int scale = 1;         // each pixel of the picture as scale x scale pixels of the window
  bool reduced = false;  // the scale asked for does not fit the display and was lowered
};

// The scale the window opens at on a display whose usable area is `usable`
// (nothing: unknown). `requested` 0 asks for the largest of 1 and 2 that
// fits; a larger one than fits is lowered to the largest that does. Never
// below 1, even where not even the picture itself fits.
ScaleFit fit_scale(int requested, std::optional<PixelSize> usable);

struct PicturePlacement {
  int x = 0, y = 0;  // the picture's top left corner in the window's pixels
  int width = 0, height = 0;
  bool whole_multiples = true;  // each picture pixel is an n x n block
};

// Where the picture goes in a window `output` pixels big, black around it:
// centred in whole multiples of its pixels while the window has room for it
// at all, else reduced as a whole to the window's width or height, whichever
// is the tighter, so that no part of it is cut off.
PicturePlacement place_picture(PixelSize output);

}  // namespace torvan
