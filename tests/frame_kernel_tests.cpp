// The fast frame kernels against the plain frame, every raster byte compared,
// and plot_points against plot_point one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "display/frame.h"
#include "display/run_layout.h"
#include "sim/worker_pool.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"
#include "tests/support/fatal.h"
#include "tests/support/threads.h"
#include "tests/support/scripted_device.h"
#include "tests/support/screen_reader.h"

namespace torvan {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// A way to draw the frame: a kernel alone, or the frame shared over a pool
// of threads (the fast path the run takes), with even a few stars split.
struct Way {
  FrameKernel kernel;
  int threads = 0;  // 0: render_frame_with on the calling thread
};

std::vector<Way> fast_ways() {
  std::vector<Way> ways = {{FrameKernel::portable}};
  if (frame_kernel_available(FrameKernel::avx2)) ways.push_back({FrameKernel::avx2});
  if (frame_kernel_available(FrameKernel::simd128)) ways.push_back({FrameKernel::simd128});
  if (testing::threads_available) {
    for (int threads : {2, 3, 8}) ways.push_back({best_frame_kernel(), threads});
  }
  return ways;
}

std::string name_of(Way way) {
  if (way.threads > 0) return "shared over " + std::to_string(way.threads) + " threads";
  if (way.kernel == FrameKernel::simd128) return "simd128";
  return way.kernel == FrameKernel::avx2 ? "avx2" : "portable";
}

// One pool for each thread count, kept for the whole test program.
WorkerPool& pool_of(int threads) {
  static std::vector<std::unique_ptr<WorkerPool>> pools(9);
  std::unique_ptr<WorkerPool>& pool = pools[static_cast<std::size_t>(threads)];
  if (!pool) pool = std::make_unique<WorkerPool>(threads);
  return *pool;
}

struct Drawn {
  Raster raster;
  std::optional<FatalError> error;
  std::uint32_t fallbacks = 0;
  TextCell cursor;
  int colour = 0;
};

// One frame on a fresh run screen, as the run draws it.
std::unique_ptr<Drawn> draw(Way way, const SimulationState& state, const FrameView& view = {}) {
  testing::ScriptedDevice device;
  DisplaySurface screen(testing::console_font(), device);
  screen.set_graphics_mode();
  draw_layout(screen, state, view);
  auto drawn = std::make_unique<Drawn>();
  std::unique_ptr<SharedFrame> shared =
      way.threads > 0 ? std::make_unique<SharedFrame>(pool_of(way.threads), 1) : nullptr;
  drawn->error = testing::fatal_error_of([&] {
    drawn->fallbacks =
        shared ? shared->render(screen, state, view) : render_frame_with(way.kernel, screen, state, view);
  });
  drawn->raster = screen.raster();
  drawn->cursor = screen.cursor();
  drawn->colour = screen.colour();
  return drawn;
}

// The first pixel in which two rasters differ, and how many do.
std::string raster_difference(const Raster& expected, const Raster& actual) {
  int count = 0;
  std::string first;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    if (count++ == 0) {
      std::ostringstream where;
      where << '(' << i % screen_width << ", " << i / screen_width << "): " << int{expected[i]} << " expected, "
            << int{actual[i]};
      first = where.str();
    }
  }
  return count == 0 ? "" : std::to_string(count) + " pixels differ, the first at " + first;
}

// Every fast way draws what the plain kernel draws, and fails where it fails.
// Returns the fallbacks of each.
std::vector<std::uint32_t> expect_same_frame(const SimulationState& state, const std::string& label,
                                             const FrameView& view = {}) {
  const std::unique_ptr<Drawn> plain = draw({FrameKernel::plain}, state, view);
  std::vector<std::uint32_t> fallbacks;
  for (Way way : fast_ways()) {
    const std::unique_ptr<Drawn> fast = draw(way, state, view);
    const std::string where = label + ", " + name_of(way);
    EXPECT_EQ(raster_difference(plain->raster, fast->raster), "") << where;
    EXPECT_EQ(plain->error.has_value(), fast->error.has_value()) << where;
    if (plain->error && fast->error) {
      EXPECT_EQ(plain->error->number, fast->error->number) << where;
      EXPECT_EQ(fatal_message(plain->error->number), fatal_message(fast->error->number)) << where;
    }
    EXPECT_EQ(plain->cursor, fast->cursor) << where;
    EXPECT_EQ(plain->colour, fast->colour) << where;
    fallbacks.push_back(fast->fallbacks);
  }
  return fallbacks;
}

SimulationState galaxy(float mass_ratio, Vec3 position, Vec3 velocity, std::int16_t rings, std::int16_t stars) {
  SimulationState state;
  state.parameters = {rings, stars, mass_ratio, position, velocity, 300};
  create_star_field(state);
  build_target_galaxy(state);
  return state;
}

TEST(FrameKernels, SameRasterAsThePlainFrameThroughTheSamples) {
  struct Sample {
    const char* name;
    float mass_ratio;
    Vec3 position, velocity;
    std::int16_t rings, stars;
    std::vector<int> steps;  // frames compared after these steps
  };
  const Sample samples[] = {
      {"Ring", 1.0f, {7.5f, 0.0f, 35.0f}, {0.0f, 0.0f, -1.0f}, 10, 37, {0, 1, 20, 60, 150, 300}},
      {"Bridge", 0.25f, {40.0f, 10.0f, 10.0f}, {-1.0f, 0.0f, 0.0f}, 10, 37, {0, 1, 20, 60, 150, 300}},
      {"Whirlpool", 0.25f, {-30.0f, 30.0f, 0.0f}, {0.0f, -0.34f, 0.34f}, 10, 37, {0, 1, 20, 60, 150, 300}},
      {"Whirlpool, 16384 stars", 0.25f, {-30.0f, 30.0f, 0.0f}, {0.0f, -0.34f, 0.34f}, 128, 128, {0, 40, 120}},
  };
  for (const Sample& sample : samples) {
    SimulationState state = galaxy(sample.mass_ratio, sample.position, sample.velocity, sample.rings, sample.stars);
    for (int step : sample.steps) {
      while (state.step < step) {
        ++state.step;
        advance_one_step(state);
      }
      const std::vector<std::uint32_t> fallbacks =
          expect_same_frame(state, std::string(sample.name) + " after step " + std::to_string(step));
      // Ordinary coordinates leave every operation exact: the fast path draws every star.
      for (std::uint32_t f : fallbacks) EXPECT_EQ(f, 0u) << sample.name << " after step " << step;
    }
  }
}

// Stars put where rounding, the divider and the clip edges decide, around a
// centre of mass at the origin (a massless intruder on the target there).
struct PlacedStar {
  float x, y, z;
  bool inexact;  // an operation of its panel values is not exact in double
};

float below(float v) { return std::nextafter(v, -infinity); }
float above(float v) { return std::nextafter(v, infinity); }

std::vector<PlacedStar> placed_stars() {
  std::vector<PlacedStar> stars;
  // Halfway pixel positions in every coordinate, both parities, across the panels and their edges.
  for (float h = -160.5f; h <= 160.5f; h += 7.0f) stars.push_back({h, h, h, false});
  for (float v : {-140.5f, -139.5f, 140.5f, 139.5f, 0.5f, -0.5f, 1.5f}) stars.push_back({v, v, -v, false});
  // Beside a centre of mass at -2^-50 (below), 160.5 + 2^-17 + 2^-50 from the
  // origins: a double rounds it to a tie of singles, which rounds to pixel
  // 160; the plain frame's single rounds up, to 161.
  stars.push_back({0.5f + 0x1p-17f, 0.5f + 0x1p-17f, 0.5f + 0x1p-17f, false});
  // Just above a tie in double, yet on it as a single: the single's rounding decides.
  stars.push_back({0.5f + 0x1p-24f, -0.5f - 0x1p-24f, 1.5f + 0x1p-23f, false});
  // On the divider, one unit in the last place and one pixel either side, in each panel.
  for (float x : {160.0f, below(160.0f), above(160.0f), 159.0f, 161.0f, -160.0f, below(-160.0f), above(-160.0f),
                  -159.0f, -161.0f}) {
    stars.push_back({x, 3.0f, -3.0f, false});
  }
  stars.push_back({159.6f, 0.0f, 0.0f, false});
  stars.push_back({-159.6f, 0.0f, 0.0f, false});
  // At the centre of mass.
  stars.push_back({0.0f, 0.0f, 0.0f, false});
  stars.push_back({-0.0f, -0.0f, -0.0f, false});
  // Far off: exact differences, inexact sums with the origins.
  stars.push_back({1e30f, 1e30f, 1e30f, true});
  stars.push_back({-1e30f, -1e30f, -1e30f, true});
  stars.push_back({1e30f, 0.0f, 0.0f, true});
  stars.push_back({0.0f, -1e30f, 0.0f, true});
  stars.push_back({1e9f, 2e9f, -3e9f, false});  // large, but their sums with the origins are doubles
  // Tiny coordinates: 160 + 1e-30 is no double.
  stars.push_back({1e-30f, 1e-30f, 1e-30f, true});
  stars.push_back({2.0f, -1e-30f, 0.0f, true});
  stars.push_back({0x1p-149f, 0.0f, 0.0f, true});
  return stars;
}

SimulationState with_stars(const std::vector<PlacedStar>& placed, Vec3 target, Vec3 intruder, float mass_ratio) {
  // A galaxy large enough, its stars then replaced: 7 rings of 11 leave a tail past the groups of eight.
  SimulationState state = galaxy(mass_ratio, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 7, 11);
  EXPECT_LE(placed.size(), static_cast<std::size_t>(state.star_count));
  state.star_count = static_cast<std::int16_t>(placed.size());
  for (std::int16_t k = 1; k <= state.star_count; ++k) {
    const PlacedStar& p = placed[static_cast<std::size_t>(k - 1)];
    state.stars.x[k] = p.x;
    state.stars.y[k] = p.y;
    state.stars.z[k] = p.z;
  }
  state.target.position = target;
  state.intruder.position = intruder;
  return state;
}

TEST(FrameKernels, SameRasterForStarsOnTiesDividerAndEdges) {
  const std::vector<PlacedStar> placed = placed_stars();
  std::uint32_t inexact = 0;
  for (const PlacedStar& p : placed) inexact += p.inexact;

  const SimulationState at_origin = with_stars(placed, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f);
  const std::vector<std::uint32_t> fallbacks = expect_same_frame(at_origin, "centre of mass at the origin");
  const std::vector<Way> ways = fast_ways();
  for (std::size_t i = 0; i < ways.size(); ++i) {
    // The shared frame hands such a frame to the best kernel, and counts as it
    // does; the plain kernel falls back on nothing.
    const FrameKernel kernel = ways[i].threads > 0 ? best_frame_kernel() : ways[i].kernel;
    EXPECT_EQ(fallbacks[i], kernel == FrameKernel::plain ? 0u : inexact)
        << name_of(ways[i]) << ": exactly the stars with an inexact operation take the plain path";
  }

  // The same stars seen from centres of mass that are no round numbers, and
  // from far apart centres: the kernels must agree whatever they fall back on.
  struct Centres {
    const char* name;
    Vec3 target, intruder;
    float mass_ratio;
  };
  const Centres centres[] = {
      {"a centre of mass off the pixel grid", {0.3f, -0.7f, 0.1f}, {-12.25f, 5.5f, 33.0f}, 0.37f},
      {"centres far apart", {-2.5e4f, 1.0e4f, -7.0e3f}, {3.0e4f, -1.5e4f, 9.0e3f}, 1.0f},
      {"a centre of mass at 2^-20", {0x1p-20f, -0x1p-20f, 0x1p-20f}, {0x1p-20f, -0x1p-20f, 0x1p-20f}, 1.0f},
      {"a centre of mass at -2^-50", {-0x1p-50f, -0x1p-50f, -0x1p-50f}, {-0x1p-50f, -0x1p-50f, -0x1p-50f}, 1.0f},
  };
  for (const Centres& c : centres) {
    expect_same_frame(with_stars(placed, c.target, c.intruder, c.mass_ratio), c.name);
  }

  // Other rows of the projection table: the y-z plane, the panels swapped, one
  // plane twice; every axis in either place and on either side of the divider.
  const Panels others[] = {
      {{{Axis::y, Axis::z, left_panel}, {Axis::x, Axis::y, right_panel}}},
      {{{Axis::x, Axis::z, left_panel}, {Axis::z, Axis::y, right_panel}}},
      {{{Axis::y, Axis::x, left_panel}, {Axis::y, Axis::x, right_panel}}},
  };
  for (const Panels& panels : others) {
    const std::string name = std::string("panels ") + axis_letter(panels[0].horizontal) +
                             axis_letter(panels[0].vertical) + "," + axis_letter(panels[1].horizontal) +
                             axis_letter(panels[1].vertical);
    expect_same_frame(at_origin, name, FrameView{panels});
    expect_same_frame(with_stars(placed, centres[0].target, centres[0].intruder, centres[0].mass_ratio), name, FrameView{panels});
  }
}

TEST(FrameKernels, SameErrorAndPictureWhenAStarCannotBeStored) {
  // A centre of mass far out on one axis lets a star far out the other way
  // be too far for a single, after the stars before it have been drawn; they
  // share the centre's value on that axis and spread over the panels on the others.
  constexpr float far = 3e38f;
  struct Fault {
    const char* name;
    int far_axis;    // 0, 1, 2: x, y, z
    std::size_t at;  // 0-based place of the bad star among the others
    PlacedStar star;
  };
  const Fault faults[] = {
      {"overflow, first star", 0, 0, {far, 0.0f, 0.0f, true}},
      {"overflow of the left vertical value, inside a group of eight", 1, 13, {0.0f, far, 0.0f, true}},
      {"overflow of the right vertical value only", 2, 21, {0.0f, 0.0f, far, true}},
      {"overflow in the tail past the groups", 0, 64, {far, 0.0f, 0.0f, true}},
      {"a star that is not a number", 1, 9, {0.0f, nan, 0.0f, true}},
      {"an infinite star", 2, 30, {0.0f, 0.0f, -infinity, true}},
  };
  for (const Fault& f : faults) {
    Vec3 centre = {0.0f, 0.0f, 0.0f};
    (f.far_axis == 0 ? centre.x : f.far_axis == 1 ? centre.y : centre.z) = -far;
    std::vector<PlacedStar> placed;
    for (int k = 0; k < 64; ++k) {
      placed.push_back({f.far_axis == 0 ? -far : 2.5f * static_cast<float>(k) - 80.0f,
                        f.far_axis == 1 ? -far : 0.5f * static_cast<float>(k),
                        f.far_axis == 2 ? -far : -1.5f * static_cast<float>(k), false});
    }
    placed.insert(placed.begin() + static_cast<std::ptrdiff_t>(f.at), f.star);
    const SimulationState state = with_stars(placed, centre, centre, 0.0f);
    const std::unique_ptr<Drawn> plain = draw({FrameKernel::plain}, state);
    ASSERT_TRUE(plain->error.has_value()) << f.name;
    EXPECT_EQ(plain->error->number, error_number::overflow) << f.name;
    expect_same_frame(state, f.name);
  }
}

// The shared frame clears the viewport while it collects the stars and
// draws the rest of the head after: a centre of mass or a marker too far for
// a single must still fail with the plain frame's error, on its picture.
TEST(FrameKernels, SameErrorAndPictureWhenACentreCannotBeStored) {
  constexpr float far = 3e38f;
  const std::vector<PlacedStar> placed = placed_stars();
  SimulationState heavy = with_stars(placed, {far, 0.0f, 0.0f}, {far, 0.0f, 0.0f}, 1.0f);
  heavy.total_mass = 0.5f;  // the centre of mass at 1.2e39 on x
  const SimulationState apart = with_stars(placed, {0.0f, far, 0.0f}, {0.0f, -far, 0.0f}, 0.0f);
  const struct {
    const char* name;
    const SimulationState& state;
  } cases[] = {{"the centre of mass", heavy}, {"the intruder's marker, 6e38 from the centre", apart}};
  for (const auto& c : cases) {
    const std::unique_ptr<Drawn> plain = draw({FrameKernel::plain}, c.state);
    ASSERT_TRUE(plain->error.has_value()) << c.name;
    EXPECT_EQ(plain->error->number, error_number::overflow) << c.name;
    expect_same_frame(c.state, c.name);
  }
}

// Points that sit on the viewport's edges, halfway between pixels, far off and not at all.
TEST(PlotPoints, SameAsPlotPointOneByOne) {
  std::vector<float> xs, ys;
  const float edges[] = {18.5f, 19.4f, 19.5f, 19.6f, 20.0f, 20.5f, 21.5f, 160.5f, 161.5f, 300.5f, 301.4f, 301.5f,
                         619.5f, 620.0f, 620.5f, 620.6f, 621.5f, -0.0f, 0.4f, 639.5f, 640.5f, 479.5f};
  for (float x : edges) {
    for (float y : edges) {
      xs.push_back(x);
      ys.push_back(y);
    }
  }
  for (float odd : {nan, infinity, -infinity, 1e30f, -1e30f, 4194304.5f, 8388609.0f, -32768.5f, 65556.0f}) {
    xs.insert(xs.end(), {odd, 100.0f, odd});
    ys.insert(ys.end(), {100.0f, odd, odd});
  }
  xs.insert(xs.end(), {33.0f, 20.5f, 1.0f});  // a count that leaves a tail past the groups of eight
  ys.insert(ys.end(), {44.0f, 300.5f, 1.0f});
  ASSERT_NE(xs.size() % 8, 0u);

  for (const bool viewport : {true, false}) {
    testing::ScriptedDevice device;
    DisplaySurface one_by_one(testing::console_font(), device);
    DisplaySurface together(testing::console_font(), device);
    for (DisplaySurface* screen : {&one_by_one, &together}) {
      screen->set_graphics_mode();
      if (viewport) screen->set_viewport(20, 20, 620, 300, 1);
    }
    for (std::size_t i = 0; i < xs.size(); ++i) one_by_one.plot_point(xs[i], ys[i], 14);
    together.plot_points(xs.data(), ys.data(), xs.size(), 14);
    EXPECT_EQ(raster_difference(one_by_one.raster(), together.raster()), "") << "viewport " << viewport;

    // The same points marked in three masks, in uneven shares, and painted in
    // two bands of rows, over a screen that already has pixels of its own.
    DisplaySurface marked(testing::console_font(), device);
    marked.set_graphics_mode();
    if (viewport) marked.set_viewport(20, 20, 620, 300, 1);
    DisplaySurface expected(testing::console_font(), device);
    expected.set_graphics_mode();
    if (viewport) expected.set_viewport(20, 20, 620, 300, 1);
    for (DisplaySurface* screen : {&marked, &expected}) screen->draw_line(0, 100, 639, 100, 3);
    for (std::size_t i = 0; i < xs.size(); ++i) expected.plot_point(xs[i], ys[i], 14);
    std::vector<PixelMask> masks(3);
    const std::size_t split[] = {0, 5, xs.size() - 11, xs.size()};
    for (std::size_t m = 0; m < 3; ++m) {
      marked.mark_points(masks[m], &xs[split[m]], &ys[split[m]], split[m + 1] - split[m]);
    }
    marked.paint_marks(masks.data(), masks.size(), 0, 100, 14);
    marked.paint_marks(masks.data(), masks.size(), 101, screen_height - 1, 14);
    EXPECT_EQ(raster_difference(expected.raster(), marked.raster()), "") << "masks, viewport " << viewport;
  }
}

// A frame nobody sees may be left undrawn only where it could raise
// nothing: every star, centre and body within 2^125 of the origin, in the
// default view. A far star anywhere among them (in a group of eight, in the
// tail) says so, as does a view the plain loop draws.
TEST(FrameKernels, AFrameRaisesNothingOnlyWhenEveryValueIsNearTheOrigin) {
  const float limit = 0x1p125f, beyond = std::nextafter(0x1p125f, infinity);
  SimulationState state = galaxy(0.25f, {-30.0f, 30.0f, 0.0f}, {0.0f, -0.34f, 0.34f}, 3, 7);  // 21 stars
  EXPECT_TRUE(frame_raises_nothing(state));
  struct Case {
    const char* what;
    std::int16_t star;
    int axis;
    float value;
    bool raises_nothing;
  };
  const Case cases[] = {
      {"a star at the limit", 3, 0, limit, true},
      {"a star at minus the limit, in the tail", 20, 2, -limit, true},
      {"a star past the limit", 5, 1, beyond, false},
      {"a star past the limit, in the tail", 21, 0, -beyond, false},
      {"a star at an infinity", 9, 2, infinity, false},
      {"a star that is no number", 17, 1, nan, false},
  };
  for (const Case& c : cases) {
    SimulationState s = state;
    StarArray* const arrays[] = {&s.stars.x, &s.stars.y, &s.stars.z};
    (*arrays[c.axis])[c.star] = c.value;
    EXPECT_EQ(frame_raises_nothing(s), c.raises_nothing) << c.what;
  }
  SimulationState far_intruder = state;
  far_intruder.intruder.position.y = beyond;
  EXPECT_FALSE(frame_raises_nothing(far_intruder));
  SimulationState no_mass = state;
  no_mass.total_mass = 0.0f;  // the centre of mass divides by it
  EXPECT_FALSE(frame_raises_nothing(no_mass));
  FrameView zoomed;
  zoomed.zoom = 2.0f;
  EXPECT_FALSE(frame_raises_nothing(state, zoomed));
}

// A kernel that draws one wrong pixel fails its self-check at its first
// use: the next best kernel that passes is taken, and the program says so
// once, however often it asks.
TEST(FrameKernels, SelfCheckRefusesABrokenKernel) {
  for (const FrameKernel broken : {FrameKernel::portable, FrameKernel::avx2, FrameKernel::simd128}) {
    if (!frame_kernel_available(broken)) continue;
    EXPECT_EQ(checked_frame_kernel(broken), broken) << frame_kernel_name(broken) << " passes as it is";
    break_frame_kernel_for_tests(broken);
    ::testing::internal::CaptureStderr();
    const FrameKernel first = checked_frame_kernel(broken);
    const FrameKernel second = checked_frame_kernel(broken);
    const std::string said = ::testing::internal::GetCapturedStderr();
    break_frame_kernel_for_tests(FrameKernel::plain);
    EXPECT_NE(first, broken);
    EXPECT_EQ(first, second);
#ifndef __EMSCRIPTEN__
    // The page's build writes standard error through its runtime's console,
    // past the descriptor that the capture redirects.
    const std::string message = std::string("torvan: the ") + frame_kernel_name(broken) +
                                " frame kernel does not draw the plain frame's pixels";
    EXPECT_NE(said.find(message), std::string::npos) << said;
    EXPECT_EQ(said.find(message), said.rfind(message)) << "said more than once: " << said;
#endif
    EXPECT_EQ(checked_frame_kernel(broken), broken) << frame_kernel_name(broken) << " mended passes again";
  }
}

TEST(PlotPoints, AnIllegalColourIsAnIllegalFunctionCall) {
  testing::ScriptedDevice device;
  DisplaySurface screen(testing::console_font(), device);
  screen.set_graphics_mode();
  const float x[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FATAL(screen.plot_points(x, x, 8, 16), error_number::illegal_function_call);
}

}  // namespace
}  // namespace torvan
