/*
 * Integer arithmetic that picks the scale to open the window at and, for whatever size it then
 * has, the rectangle the picture fills.
 */
#include "frontend/window/window_fit.h"

#include <algorithm>

#include "screen/screen_device.h"

namespace torvan {

ScaleFit fit_scale(int requested, std::optional<PixelSize> usable) {
  if (!usable) return {requested > 0 ? requested : 2, false};
  int largest = 1;
  // Both sides must fit: 1920 x 1080 has room for 1280 x 960 but not for 1920 x 1440, so this
  // stops at 2.
  while (screen_width * (largest + 1) <= usable->width && screen_height * (largest + 1) <= usable->height) {
    ++largest;
  }
  if (requested <= 0) return {std::min(largest, 2), false};
  if (requested > largest) return {largest, true};
  return {requested, false};
}

PicturePlacement place_picture(PixelSize output) {
  const int w = output.width;
  const int h = output.height;
  if (w >= screen_width && h >= screen_height) {
    const int scale = std::min(w / screen_width, h / screen_height);
    const int width = screen_width * scale;
    const int height = screen_height * scale;
    return {(w - width) / 2, (h - height) / 2, width, height, true};
  }
  // Compared as products, so that a window of exactly the picture's shape
  // is filled to the last pixel.
  if (w * screen_height <= h * screen_width) {
    // Multiplying first matters, since 480 / 640 alone is 0 in integers; a 320 x 400 window gets
    // 320 x 240 at y 80.
    const int height = w * screen_height / screen_width;
    return {0, (h - height) / 2, w, height, false};
  }
  const int width = h * screen_width / screen_height;
  return {(w - width) / 2, 0, width, h, false};
}

}  // namespace torvan
