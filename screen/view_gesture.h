// What the mouse (or a finger on the page) asked of the run screen's panels
// since it was last asked: the device gathers its events into one record, so
// that a burst of thousands of them is one change of view and never holds up
// a key. Distances are in pixels of the 640 x 480 picture, whatever the
// window's scale.
#pragma once

#include <array>

namespace torvan {

struct ViewGesture {
  bool restore = false;        // a double click: the views the run started with, before what follows
  std::array<int, 2> across{};  // dragged rightwards in the left and the right panel
  std::array<int, 2> down{};    // dragged down the screen, the same
  int zoom_notches = 0;        // wheel notches, positive away from the person: nearer

  bool empty() const {
    return !restore && across == std::array<int, 2>{} && down == std::array<int, 2>{} && zoom_notches == 0;
  }
};

// More wheel notches than the zoom has rungs: a sum held within it zooms
// as the whole sum would.
inline constexpr int most_zoom_notches = 64;

// The panel of the run screen a picture pixel lies in (0 left, 1 right), or
// -1 outside both: the viewport is 20 to 620 across and 20 to 300 down, the
// divider at 320 belonging to neither.
inline int panel_at(int x, int y) {
  if (y < 20 || y > 300 || x < 20 || x > 620 || x == 320) return -1;
  return x < 320 ? 0 : 1;
}

}  // namespace torvan
