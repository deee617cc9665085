// The views the command line chooses: other planes, an eye turned to an
// azimuth and elevation, a zoom, and stars coloured by ring or by fate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "app/options.h"
#include "display/frame.h"
#include "display/run_layout.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"
#include "tests/support/fatal.h"
#include "tests/support/screen_fixture.h"

namespace torvan {
namespace {

using testing::row_text;

FrameView view_of(const std::vector<std::pair<std::string, std::string>>& options) {
  FrameView view;
  std::string error;
  for (const auto& [option, value] : options) {
    EXPECT_TRUE(parse_view_option(option, value, view, error)) << option << " " << value << ": " << error;
  }
  return view;
}

TEST(ViewOptions, ValuesTakenAndRefused) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  const Case cases[] = {
      {{"--views", "xy,xz"}, true},
      {{"--views", "yz,xy"}, true},
      {{"--views", "0/0,360/90"}, true},
      {{"--views", "xy,30/-90"}, true},
      {{"--views", "xy"}, false},
      {{"--views", "xy,xz,yz"}, false},
      {{"--views", "zx,xy"}, false},
      {{"--views", "xy,361/0"}, false},
      {{"--views", "xy,30/91"}, false},
      {{"--views", "xy,30"}, false},
      {{"--views", "xy,30.5/2"}, false},
      {{"--views", "xy,/"}, false},
      {{"--views", "-30/0,xy"}, false},  // begins with '-', as no azimuth from 0 to 360 does
      {{"--views", "-0/0,xy"}, false},   // a value that begins with '-' is never taken
      {{"--views"}, false},
      {{"--zoom", "2"}, true},
      {{"--zoom", "0.125"}, true},
      {{"--zoom", "64"}, true},
      {{"--zoom", "0.1"}, false},
      {{"--zoom", "65"}, false},
      {{"--zoom", "nan"}, false},
      {{"--zoom", "2x"}, false},
      {{"--zoom", ""}, false},
      {{"--colour", "ring"}, true},
      {{"--colour", "fate"}, true},
      {{"--colour", "single"}, true},
      {{"--colour", "Ring"}, false},
      {{"--colour", "rings"}, false},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parse_options(c.args);
    EXPECT_EQ(parsed.error.empty(), c.ok) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << ": "
                                          << parsed.error;
  }
  const Options o = parse_options({"--views", "yz,30/20", "--zoom", "2.5", "--colour", "fate"}).options;
  EXPECT_EQ(o.view.panels[0].horizontal, Axis::y);
  EXPECT_EQ(o.view.panels[0].vertical, Axis::z);
  EXPECT_TRUE(o.view.panels[0].place.left_of_divider);
  EXPECT_TRUE(o.view.panels[1].turned);
  EXPECT_EQ(o.view.panels[1].azimuth, 30);
  EXPECT_EQ(o.view.panels[1].elevation, 20);
  EXPECT_FALSE(o.view.panels[1].place.left_of_divider);
  EXPECT_EQ(o.view.zoom, 2.5f);
  EXPECT_EQ(o.view.colouring, StarColouring::fate);
  EXPECT_TRUE(parse_options({}).options.view.on_axes_in_one_colour());
}

// A link's zoom (read by the view's own parser, as the page reads it) and
// the command line's --zoom (the option table's number reader) take the same
// texts, to the same value.
TEST(ViewOptions, TheLinksZoomIsTheCommandLines) {
  for (const char* text : {"2", "2.5", ".5", "5.", "2e0", "2e+0", "2E-0", "0.125", "64", "64.0000001", "0.1",
                           "+2", "0x2", "0x1p1", " 2", "2 ", "", "-2", "1e309", "nan", "inf", "infinity", "2,5"}) {
    SCOPED_TRACE(std::string("'") + text + "'");
    FrameView link;
    std::string error;
    const bool link_takes = parse_view_option("--zoom", text, link, error);
    const ParsedOptions command_line = parse_options({"--zoom", text});
    EXPECT_EQ(link_takes, command_line.error.empty()) << error << " / " << command_line.error;
    if (link_takes) {
      EXPECT_EQ(link.zoom, command_line.options.view.zoom);
    }
  }
}

// One star at a chosen place, seen from a centre of mass at the origin (a
// massless intruder on the target there), whose markers are both red.
class ViewTest : public testing::ScreenTest {
 protected:
  ViewTest() {
    state_.parameters = {-1, -1, 0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 10};
    create_star_field(state_);
    build_target_galaxy(state_);
  }
  void draw(const FrameView& view) {
    draw_layout(screen(), state_, view);
    render_frame(screen(), state_, view);
  }
  void star_at(float x, float y, float z) {
    state_.stars.x[1] = x;
    state_.stars.y[1] = y;
    state_.stars.z[1] = z;
  }
  // In the viewport, where the frame draws.
  std::vector<std::pair<int, int>> pixels_of(int colour) const {
    std::vector<std::pair<int, int>> at;
    for (int y = run_screen::viewport_y1; y <= run_screen::viewport_y2; ++y) {
      for (int x = run_screen::viewport_x1; x <= run_screen::viewport_x2; ++x) {
        if (screen_->pixel(x, y) == colour) at.push_back({x, y});
      }
    }
    return at;
  }
  SimulationState state_;
};

// Worked by hand for the star at (10, 20, 30): the eye at azimuth a and
// elevation e sees (cos a, sin a, 0) to its right and (-sin e sin a,
// sin e cos a, cos e) down the screen; the origins are (160, 160) and (480, 160).
TEST_F(ViewTest, AStarWhereEachViewPutsIt) {
  struct Case {
    const char* views;
    const char* zoom;
    std::vector<std::pair<int, int>> pixels;  // in reading order
  };
  const Case cases[] = {
      {"xy,xz", "1", {{170, 180}, {490, 190}}},
      {"yz,xy", "1", {{490, 180}, {180, 190}}},
      {"xz,yz", "1", {{170, 190}, {500, 190}}},
      {"0/90,0/0", "1", {{170, 180}, {490, 190}}},       // the x-y and x-z planes
      {"90/0,180/0", "1", {{180, 190}, {470, 190}}},     // y-z, then x to the left
      {"90/90,270/0", "1", {{180, 150}, {460, 190}}},    // down the screen -x; right -y
      {"30/0,xz", "1", {{179, 190}, {490, 190}}},        // 10 cos 30 + 20 sin 30 = 18.66
      {"xy,xz", "2", {{180, 200}, {500, 220}}},
      {"xy,xz", "0.5", {{165, 170}, {485, 175}}},
      {"0/90,yz", "3", {{190, 220}, {540, 250}}},
  };
  star_at(10.0f, 20.0f, 30.0f);
  for (const Case& c : cases) {
    draw(view_of({{"--views", c.views}, {"--zoom", c.zoom}}));
    EXPECT_EQ(pixels_of(14), c.pixels) << c.views << " zoom " << c.zoom;
    EXPECT_EQ(screen().pixel(160, 160), 12) << "the centre of mass stays at the origins";
    EXPECT_EQ(screen().pixel(480, 160), 12);
  }
}

TEST_F(ViewTest, TheDividerTestAfterTheZoom) {
  const FrameView doubled = view_of({{"--zoom", "2"}});
  star_at(80.0f, 0.0f, 0.0f);  // left value exactly 320.0, right 640
  draw(doubled);
  EXPECT_EQ(pixels_of(14).size(), 0u);
  star_at(79.8f, 0.0f, 0.0f);  // 319.6: on the divider
  draw(doubled);
  EXPECT_EQ(screen().pixel(320, 160), 14);
  star_at(-80.0f, 0.0f, 0.0f);  // right value exactly 320.0
  draw(doubled);
  EXPECT_EQ(screen().pixel(320, 160), 1);
}

TEST_F(ViewTest, AViewFailsWhereItsPlanesFailAndNowhereElse) {
  constexpr float infinity = std::numeric_limits<float>::infinity();
  const FrameView views[] = {view_of({{"--zoom", "64"}}), view_of({{"--views", "30/20,300/-45"}}),
                             view_of({{"--colour", "fate"}}), view_of({{"--colour", "ring"}, {"--zoom", "0.125"}})};
  for (const FrameView& view : views) {
    star_at(1e37f, -3e38f, 1e37f);  // finite on the planes' axes; beyond the singles once zoomed or turned
    draw(view);
    EXPECT_EQ(pixels_of(14).size(), 0u) << "too far to be drawn, and no failure";
    star_at(0.0f, 0.0f, infinity);
    EXPECT_FATAL(render_frame(screen(), state_, view), error_number::overflow);
  }
}

TEST_F(ViewTest, LabelsOfPlanesAndOfTurnedEyes) {
  draw(view_of({{"--views", "yz,300/-45"}}));
  EXPECT_EQ(row_text(screen(), 21, 20, 22), "y \x1A");
  EXPECT_EQ(row_text(screen(), 10, 1, 1), "z");
  EXPECT_EQ(row_text(screen(), 11, 1, 1), "\x19");
  EXPECT_EQ(row_text(screen(), 21, 60, 73), "az 300 el -45 ");
  EXPECT_EQ(row_text(screen(), 10, 80, 80), " ") << "a turned eye has no vertical axis to name";
  EXPECT_EQ(row_text(screen(), 11, 80, 80), " ");
  EXPECT_EQ(row_text(screen(), run_screen::key_row), std::string(80, ' ')) << "one colour needs no key";
  EXPECT_EQ(screen().colour(), 9);
}

// The turned eyes at the multiples of 90 degrees are a second way of drawing
// the planes: on a real encounter, the panels must be the same pixels.
TEST(TurnedViews, AtRightAnglesTheyAreThePlanes) {
  SimulationState state;
  state.parameters = {10, 37, 0.25f, {-30.0f, 30.0f, 0.0f}, {0.0f, -0.34f, 0.34f}, 300};
  create_star_field(state);
  build_target_galaxy(state);
  for (state.step = 1; state.step <= 80; ++state.step) advance_one_step(state);
  const std::pair<const char*, const char*> pairs[] = {
      {"xy,xz", "0/90,0/0"}, {"yz,yz", "90/0,90/0"}, {"xz,xy", "360/0,0/90"}};
  for (const auto& [planes, eyes] : pairs) {
   for (const char* zoom : {"1", "1.5"}) {
    Raster pictures[2];
    int i = 0;
    for (const char* views : {planes, eyes}) {
      testing::ScriptedDevice device;
      DisplaySurface screen(testing::console_font(), device);
      screen.set_graphics_mode();
      const FrameView view = view_of({{"--views", views}, {"--zoom", zoom}});
      draw_layout(screen, state, view);
      render_frame(screen, state, view);
      pictures[i++] = screen.raster();
    }
    int differing = 0, stars = 0;
    for (int y = run_screen::viewport_y1; y <= run_screen::viewport_y2; ++y) {
      for (int x = run_screen::viewport_x1; x <= run_screen::viewport_x2; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * screen_width + static_cast<std::size_t>(x);
        differing += pictures[0][at] != pictures[1][at];
        stars += pictures[0][at] == 14;
      }
    }
    EXPECT_EQ(differing, 0) << planes << " against " << eyes << ", zoom " << zoom;
    EXPECT_GT(stars, 100) << "the stars are in view";
   }
  }
}

// What a person reads off the screen: each star's colour is its entry's in
// the key, and the key says what the colours mean.
class ColourTest : public ViewTest {
 protected:
  // The colour of the key's square before `text` on the key's row.
  int key_colour_before(const std::string& text) {
    const std::string row = row_text(screen(), run_screen::key_row);
    const std::size_t at = row.find(text);
    if (at == std::string::npos || at == 0) {
      ADD_FAILURE() << text << " in '" << row << "'";
      return -1;
    }
    std::size_t square = at - 1;
    while (square > 0 && row[square] == ' ') --square;
    EXPECT_EQ(static_cast<unsigned char>(row[square]), 254u) << text;
    const int square_column = static_cast<int>(square) + 1;
    for (int y = 16 * (run_screen::key_row - 1); y < 16 * run_screen::key_row; ++y) {
      for (int x = 8 * (square_column - 1); x < 8 * square_column; ++x) {
        if (screen().pixel(x, y) != 0) return screen().pixel(x, y);
      }
    }
    return -1;
  }
};

TEST_F(ColourTest, RingsByTheKeyElevenColoursThenAgain) {
  // 14 rings of 3 stars, put one ring to a row across the left panel.
  state_.parameters = {14, 3, 0.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 10};
  create_star_field(state_);
  build_target_galaxy(state_);
  for (std::int16_t k = 1; k <= state_.star_count; ++k) {
    const int ring = (k - 1) / 3, place = (k - 1) % 3;
    state_.stars.x[k] = -100.0f + 10.0f * static_cast<float>(place);
    state_.stars.y[k] = -130.0f + 10.0f * static_cast<float>(ring);
    state_.stars.z[k] = 200.0f;  // below the right panel's view
  }
  draw(view_of({{"--colour", "ring"}}));
  const std::string key = row_text(screen(), run_screen::key_row);
  EXPECT_NE(key.find("Rings from the centre out:"), std::string::npos) << key;
  EXPECT_NE(key.find("11 then 12 as 1 ..."), std::string::npos) << key;
  std::vector<int> colours;
  for (int ring = 0; ring < 14; ++ring) {
    const int y = 30 + 10 * ring;
    const int c = screen().pixel(60, y);
    for (int place = 1; place < 3; ++place) EXPECT_EQ(screen().pixel(60 + 10 * place, y), c) << "ring " << ring + 1;
    EXPECT_NE(c, 12) << "ring " << ring + 1 << " in the intruder's colour";
    EXPECT_NE(c, 0) << "ring " << ring + 1 << " unseen";
    if (ring > 0) {
      EXPECT_NE(c, colours.back()) << "rings " << ring << " and " << ring + 1 << " alike";
    }
    if (ring < 11) {
      EXPECT_EQ(key_colour_before(std::to_string(ring + 1) + " "), c) << "ring " << ring + 1;
      for (int other : colours) EXPECT_NE(other, c) << "ring " << ring + 1;
    }
    colours.push_back(c);
  }
  EXPECT_EQ(colours[11], colours[0]) << "ring 12 takes ring 1's colour, as the key says";
  EXPECT_EQ(colours[13], colours[2]);
  EXPECT_EQ(screen().colour(), 9);
}

TEST_F(ColourTest, RingsOfAFieldWithoutRings) {
  draw(view_of({{"--colour", "ring"}}));  // one star, no ring built: it counts as the first ring's
  EXPECT_EQ(row_text(screen(), run_screen::key_row).find("2 "), std::string::npos) << "a key of one ring";
  EXPECT_EQ(screen().pixel(160, 160), key_colour_before("1 ")) << "the star, at the centres, covers their markers";
}

TEST_F(ColourTest, FatesAtTheStepByTheKey) {
  // The target at the origin at rest, an intruder of the same mass at (100, 0, 0) moving along y.
  state_.parameters = {2, 2, 1.0f, {200.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 10};
  create_star_field(state_);
  build_target_galaxy(state_);
  state_.star_count = 4;
  state_.intruder.position = {100.0f, 0.0f, 0.0f};
  state_.intruder.velocity = {0.0f, 1.0f, 0.0f};
  const auto place = [&](std::int16_t k, Vec3 at, Vec3 moving) {
    state_.stars.x[k] = at.x, state_.stars.y[k] = at.y, state_.stars.z[k] = at.z;
    state_.stars.vx[k] = moving.x, state_.stars.vy[k] = moving.y, state_.stars.vz[k] = moving.z;
  };
  // Centre of mass at (50, 0, 0): the left panel shows x - 50 + 160.
  place(1, {-40.0f, -40.0f, 0.0f}, {0.0f, 0.0f, 0.0f});    // at rest near the target: bound to it
  place(2, {100.0f, -20.0f, 0.0f}, {0.0f, 1.0f, 0.0f});   // moving with the intruder beside it: captured
  place(3, {50.0f, 100.0f, 0.0f}, {5.0f, 0.0f, 0.0f});    // fast, between them: escaping
  // Between them, moving with their centre of mass: unbound from either
  // alone (energy 1/8 - 5/94 about each), bound to the two together (0 - 2 x 5/94).
  place(4, {50.0f, -80.0f, 0.0f}, {0.0f, 0.5f, 0.0f});
  draw(view_of({{"--colour", "fate"}}));
  EXPECT_EQ(screen().pixel(70, 120), key_colour_before("bound  "));
  EXPECT_EQ(screen().pixel(210, 140), key_colour_before("captured"));
  EXPECT_EQ(screen().pixel(160, 260), key_colour_before("escaping"));
  EXPECT_EQ(screen().pixel(160, 80), key_colour_before("bound to the pair"));
  EXPECT_EQ(key_colour_before("bound  "), 14) << "the target's colour";
  EXPECT_EQ(key_colour_before("captured"), 12) << "the intruder's colour";
  const std::set<int> fates = {14, 12, key_colour_before("bound to the pair"), key_colour_before("escaping")};
  EXPECT_EQ(fates.size(), 4u) << "each fate its own colour";
  // One star of each fate: a quarter each, the whole key on its row.
  const char* shares = "\xfe bound  25.0%  \xfe captured  25.0%  \xfe bound to the pair  25.0%  \xfe escaping  25.0%";
  EXPECT_EQ(row_text(screen(), run_screen::key_row), shares);

  // At a later step the same star's fate, and so its colour, may change,
  // and the shares with it; the run's driver writes them under each frame.
  state_.stars.vx[1] = 10.0f;
  render_frame(screen(), state_, view_of({{"--colour", "fate"}}));
  print_fate_shares(screen(), state_);
  EXPECT_EQ(screen().pixel(70, 120), key_colour_before("escaping"));
  EXPECT_EQ(row_text(screen(), run_screen::key_row),
            "\xfe bound   0.0%  \xfe captured  25.0%  \xfe bound to the pair  25.0%  \xfe escaping  50.0%");
}

}  // namespace
}  // namespace torvan
