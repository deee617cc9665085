// What the mouse (or a finger on the page) asked of the run screen's panels
// since it was last asked: the device gathers its events into one record, so
// that a burst of thousands of them is one change of view and never holds up
// a key. Distances are in pixels of the 640 x 480 picture, whatever the
// window's scale.
#pragma once

#include <array>
#include <optional>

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

// The panel of the run screen a picture pixel lies in (0 left, 1 right), or
// -1 outside both: the viewport is 20 to 620 across and 20 to 300 down, the
// divider at 320 belonging to neither.
inline int panel_at(int x, int y) {
  if (y < 20 || y > 300 || x < 20 || x > 620 || x == 320) return -1;
  return x < 320 ? 0 : 1;
}

// The pointer's events, in picture pixels, gathered into what they ask: a
// drag that began in a panel turns its eye, the wheel (or a pinch) over the
// panels zooms, a double click in them restores the views; anything else
// is nothing. The window and the page feed it alike. A burst of events asks
// what its whole sum asks, as one long drag would end: the eye is clamped
// at the poles once, by the driver, not along the way. The azimuth's sum is
// kept to a turn, and the others held a billion from zero, which no burst
// reaches and no int passes.
class PointerGestures {
 public:
  void press(int x, int y, bool double_click);
  void move(int x, int y);  // with the button held; a move without it ends the drag
  void release() { panel_ = -1; }
  void wheel(int x, int y, int notches);

  bool pending() const { return !gesture_.empty(); }
  // What was asked since the last take; nothing when nothing was.
  std::optional<ViewGesture> take();

 private:
  ViewGesture gesture_;
  int panel_ = -1;  // the panel the drag began in, -1 none
  int x_ = 0, y_ = 0;  // where the drag last was
};

}  // namespace torvan
