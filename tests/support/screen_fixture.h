/*
 * Gives each test its own screen, already in graphics mode, and a count of the pixels of one
 * colour.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "screen/display_surface.h"
#include "tests/support/scripted_device.h"
#include "tests/support/screen_reader.h"

namespace torvan::testing {

// A fresh graphics screen on a scripted device.
class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() : screen_(std::make_unique<DisplaySurface>(console_font(), device_)) {
    screen().set_graphics_mode();
  }
  DisplaySurface& screen() { return *screen_; }
  int count_pixels(int colour) const {
    int n = 0;
    for (std::uint8_t p : screen_->raster()) n += p == colour;
    return n;
  }

  // Declared before screen_, which is built on it: members are destroyed in reverse order, so the
  // device outlives the screen.
  ScriptedDevice device_;
  std::unique_ptr<DisplaySurface> screen_;
};

}  // namespace torvan::testing
