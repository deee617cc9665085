/*
 * Sums pointer events into one ViewGesture until take() hands it over and starts an empty one; a
 * drag counts only after press() has found a panel.
 */
#include "screen/view_gesture.h"

#include <algorithm>
#include <utility>

namespace torvan {
namespace {

constexpr long long largest_sum = 1'000'000'000;

int add_held(int sum, long long more) { return static_cast<int>(std::clamp(sum + more, -largest_sum, largest_sum)); }

}  // namespace

void PointerGestures::press(int x, int y, bool double_click) {
  panel_ = panel_at(x, y);
  if (panel_ < 0) return;
  x_ = x, y_ = y;
  if (double_click) {
    // What was gathered before a double click is dropped, since the restore would undo it.
    gesture_ = ViewGesture{};
    gesture_.restore = true;
  }
}

void PointerGestures::move(int x, int y) {
  if (panel_ < 0) return;
  const auto p = static_cast<std::size_t>(panel_);
  // The remainder keeps its sign: 350 and 20 more give 10, -350 and 20 less give -10.
  gesture_.across[p] = static_cast<int>((gesture_.across[p] + (static_cast<long long>(x) - x_)) % 360);
  gesture_.down[p] = add_held(gesture_.down[p], static_cast<long long>(y) - y_);
  x_ = x, y_ = y;
}

void PointerGestures::wheel(int x, int y, int notches) {
  if (panel_at(x, y) < 0) return;
  gesture_.zoom_notches = add_held(gesture_.zoom_notches, notches);
}

std::optional<ViewGesture> PointerGestures::take() {
  if (gesture_.empty()) return std::nullopt;
  return std::exchange(gesture_, ViewGesture{});
}

}  // namespace torvan
