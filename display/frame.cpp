// One length unit is one pixel. The panels are the rows of a projection table
// (display/projection.h): each shows two axes, with the centre of mass at its
// origin; only the horizontal value of a point is tested against the panel it
// belongs to, and the viewport clips the rest. Drawing order makes stars
// cover the markers and the intruder's marker cover the target's.
//
// The stars' panel values may be found in double precision instead of the
// extended format, and give the same singles, wherever each double operation
// is exact:
//
// 1. Each panel value, in any row of the table, is (a - b) + c of singles a, b
//    (a position's component on the row's axis, and the centre of mass's) and
//    the row's origin c, evaluated in the extended format and rounded once
//    to single. If the double difference d and the double sum d + c are both
//    exact, the exact value of (a - b) + c is a double; it then fits the
//    extended format too, so both of its operations are exact there as
//    well. The two chains reach the same exact value and round it once, to
//    nearest with ties to even, to the same single; beyond the single range
//    both give no finite single.
//    (With origins such as 160 and 480 an exact sum is smaller than 2^59:
//    above it doubles are multiples of 128, which 160 and 480 are not, so the
//    test of the singles for finiteness never decides there; it is kept so
//    that the argument does not rest on the origins.)
//
// 2. Whether a double sum s = a + b is exact is known without its error term:
//    for |a| >= |b| the subtraction s - a is exact (Dekker's Fast2Sum), so s
//    is exact if and only if s - a == b; for |b| >= |a| the same with the
//    roles swapped. Requiring both s - a == b and s - b == a is therefore
//    exactly the test, whichever operand is larger, and an exact sum passes
//    both. A NaN or an infinity fails it. Differences of singles in double
//    never overflow.
//
// A star whose operations are not all exact, or one of whose values is no
// finite single, is computed by the plain path, in its turn among the stars,
// which also raises "Overflow" where the plain loop does, after the same
// stars before it have been drawn.
#include "display/frame.h"

// The eight-star kernel exists only where the processor family has AVX2;
// elsewhere the plain loop draws the stars.
#if defined(__x86_64__) || defined(__i386__)
#define TORVAN_X86 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

#include "base/arithmetic.h"
#include "base/bit_cast.h"
#include "base/fatal_error.h"
#include "base/kernel_checks.h"
#include "base/processor.h"
#include "screen/display_surface.h"
#include "console/picture_output.h"
#include "display/frame_view.h"
#include "display/frame_wasm.h"
#include "display/run_layout.h"
#include "sim/star_fate.h"
#include "sim/star_kernels.h"
#include "sim/worker_pool.h"

namespace torvan {
namespace {

constexpr CodeLocation here = where::render_frame;

constexpr float marker_radius = 3.0f;
constexpr int target_colour = 14;
constexpr int intruder_colour = 12;
constexpr int star_colour = 14;

inline float stored(Real value) { return store_single(value, here); }

// A body's point in each panel, in the order of the panels.
struct PanelPoints {
  float h[2], v[2];
};

// The table's rows as one frame uses them, kept by value so that no drawing
// call can be thought to change them.
struct FramePanels {
  int horizontal[2], vertical[2];  // axis indices
  float horizontal_origin[2], vertical_origin[2];
  PanelPlace place[2];
  // The divider test as "less than" on both sides: a right panel's values
  // and limit change sign, which is exact and keeps NaN unordered.
  float side[2], star_limit[2];

  explicit FramePanels(const Panels& panels) {
    for (int p = 0; p < 2; ++p) {
      const Projection& panel = panels[static_cast<std::size_t>(p)];
      horizontal[p] = axis_index(panel.horizontal);
      vertical[p] = axis_index(panel.vertical);
      horizontal_origin[p] = panel.place.horizontal_origin;
      vertical_origin[p] = panel.place.vertical_origin;
      place[p] = panel.place;
      side[p] = panel.place.left_of_divider ? 1.0f : -1.0f;
      star_limit[p] = side[p] * panel.place.star_limit;
    }
  }
};

// The axes of the table's first rows, known when compiled: the plain loop
// runs as fast with them as it did with the axes written out.
struct DefaultAxes {
  static constexpr int horizontal(int) { return axis_index(Axis::x); }
  static constexpr int vertical(int p) { return axis_index(p == 0 ? Axis::y : Axis::z); }
};
static_assert(default_panels[0].horizontal == Axis::x && default_panels[0].vertical == Axis::y &&
              default_panels[1].horizontal == Axis::x && default_panels[1].vertical == Axis::z);

struct TableAxes {
  const FramePanels& f;
  int horizontal(int p) const { return f.horizontal[p]; }
  int vertical(int p) const { return f.vertical[p]; }
};

// Each value is (component - centre's component) + origin. The first panel's
// values come before the second's, each horizontal before its vertical.
template <class Axes>
inline PanelPoints panel_points(float x, float y, float z, const float (&centre)[3], const FramePanels& f, Axes axes) {
  const float at[3] = {x, y, z};
  PanelPoints points;
  for (int p = 0; p < 2; ++p) {
    const int h = axes.horizontal(p), v = axes.vertical(p);
    points.h[p] = stored((Real(at[h]) - Real(centre[h])) + Real(f.horizontal_origin[p]));
    points.v[p] = stored((Real(at[v]) - Real(centre[v])) + Real(f.vertical_origin[p]));
  }
  return points;
}

float centre_component(float target_mass, float target_at, float intruder_mass, float intruder_at,
                       float total_mass) {
  return stored(divide(Real(target_mass) * Real(target_at) + Real(intruder_mass) * Real(intruder_at),
                       Real(total_mass), here));
}

void draw_marker(DisplaySurface& screen, float h, float v, int colour) {
  screen.draw_circle(h, v, marker_radius, colour);
  int x = 0;
  int y = 0;
  // A centre too far off to be a pixel coordinate is outside the viewport anyway.
  if (!round_coordinate(h, x) || !round_coordinate(v, y)) return;
  screen.flood_fill(x, y, colour, colour);
}

void draw_markers(DisplaySurface& screen, const PanelPoints& centre, const FramePanels& panels, int colour) {
  for (int p = 0; p < 2; ++p) {
    const PanelPlace& place = panels.place[p];
    if (on_panel_side(place, centre.h[p], place.marker_limit)) draw_marker(screen, centre.h[p], centre.v[p], colour);
  }
}

// Inlined, so that the points stay in registers in the plain loop.
[[gnu::always_inline]] inline void plot_star(DisplaySurface& screen, const PanelPoints& star, const FramePanels& f,
                                             int colour = star_colour) {
  for (int p = 0; p < 2; ++p) {
    if (star.h[p] * f.side[p] < f.star_limit[p]) screen.plot_point(star.h[p], star.v[p], colour);
  }
}

template <class Axes = TableAxes>
[[gnu::always_inline]] inline void plain_star(DisplaySurface& screen, const StarField& s, std::int16_t k,
                                              const float (&centre)[3], const FramePanels& panels, Axes axes) {
  plot_star(screen, panel_points(s.x[k], s.y[k], s.z[k], centre, panels, axes), panels);
}

void plain_star(DisplaySurface& screen, const StarField& s, std::int16_t k, const float (&centre)[3],
                const FramePanels& panels) {
  plain_star(screen, s, k, centre, panels, TableAxes{panels});
}

// What the table's axis rows do not say: a zoom, an eye turned to an azimuth
// and elevation, coloured stars. These views are drawn by the plain loop
// alone. The eye at azimuth a and elevation
// e sees to its right (cos a, sin a, 0) and down the screen
// (-sin e sin a, sin e cos a, cos e): at 0/0 the x-z plane, at 90/0 the y-z
// plane, at 0/90 the x-y plane, as the panels of those planes show them.
// None of them changes how a run ends: each body's values on its panels'
// axes (a turned panel keeps its place's usual axes for this) are stored
// first, raising "Overflow" where the frame without them raises it, after the
// same stars; a value of the view itself that is no finite single is simply
// not drawn.
struct ViewPlan {
  bool on_axes;  // the values on the axes serve as the view's
  bool turned[2];
  int horizontal[2], vertical[2];
  Real weight_h[2][3], weight_v[2][3];
  Real zoom;
  bool zoomed;
  Real horizontal_origin[2], vertical_origin[2];
};

// Exact at the multiples of 90 degrees, so that the turned views of the
// planes draw what the planes' panels draw.
void sine_and_cosine(int degrees, Real& sine_value, Real& cosine_value) {
  const int d = (degrees % 360 + 360) % 360;
  switch (d) {
    case 0: sine_value = Real(0), cosine_value = Real(1); return;
    case 90: sine_value = Real(1), cosine_value = Real(0); return;
    case 180: sine_value = Real(0), cosine_value = Real(-1); return;
    case 270: sine_value = Real(-1), cosine_value = Real(0); return;
    default: break;
  }
  constexpr double radians_per_degree = 0.017453292519943295;
  const Real radians = Real(d) * Real(radians_per_degree);
  sine_value = sine(radians);
  cosine_value = cosine(radians);
}

ViewPlan plan_view(const FrameView& view) {
  ViewPlan plan{};
  plan.zoom = Real(view.zoom);
  plan.zoomed = view.zoom != 1.0f;
  plan.on_axes = !plan.zoomed;
  for (int p = 0; p < 2; ++p) {
    const Projection& panel = view.panels[static_cast<std::size_t>(p)];
    plan.on_axes = plan.on_axes && !panel.turned;
    plan.turned[p] = panel.turned;
    plan.horizontal[p] = axis_index(panel.horizontal);
    plan.vertical[p] = axis_index(panel.vertical);
    plan.horizontal_origin[p] = Real(panel.place.horizontal_origin);
    plan.vertical_origin[p] = Real(panel.place.vertical_origin);
    Real sa, ca, se, ce;
    sine_and_cosine(panel.azimuth, sa, ca);
    sine_and_cosine(panel.elevation, se, ce);
    plan.weight_h[p][0] = ca, plan.weight_h[p][1] = sa, plan.weight_h[p][2] = Real(0);
    plan.weight_v[p][0] = -(se * sa), plan.weight_v[p][1] = se * ca, plan.weight_v[p][2] = ce;
  }
  return plan;
}

inline Real weighted(const Real (&w)[3], const Real (&d)[3]) { return (w[0] * d[0] + w[1] * d[1]) + w[2] * d[2]; }

PanelPoints view_points(float x, float y, float z, const float (&centre)[3], const ViewPlan& plan) {
  const Real d[3] = {Real(x) - Real(centre[0]), Real(y) - Real(centre[1]), Real(z) - Real(centre[2])};
  PanelPoints points;
  for (int p = 0; p < 2; ++p) {
    Real h = plan.turned[p] ? weighted(plan.weight_h[p], d) : d[plan.horizontal[p]];
    Real v = plan.turned[p] ? weighted(plan.weight_v[p], d) : d[plan.vertical[p]];
    if (plan.zoomed) h = h * plan.zoom, v = v * plan.zoom;
    points.h[p] = static_cast<float>(h + plan.horizontal_origin[p]);
    points.v[p] = static_cast<float>(v + plan.vertical_origin[p]);
  }
  return points;
}

// A body's points in the view, after its values on the axes have been stored.
PanelPoints points_in_view(float x, float y, float z, const float (&centre)[3], const FramePanels& panels,
                           const ViewPlan& plan) {
  const PanelPoints points = panel_points(x, y, z, centre, panels, TableAxes{panels});
  return plan.on_axes ? points : view_points(x, y, z, centre, plan);
}

int star_colour_of(const SimulationState& state, StarColouring colouring, std::int16_t k) {
  switch (colouring) {
    case StarColouring::single: break;
    case StarColouring::ring: {
      const int per_ring = state.parameters.stars_per_ring;
      return ring_colour(per_ring >= 1 ? (k - 1) / per_ring + 1 : 1);
    }
    case StarColouring::fate:
      switch (star_fate(state, k)) {
        case StarFate::bound_to_target: return bound_colour;
        case StarFate::captured_by_intruder: return captured_colour;
        case StarFate::bound_to_pair: return pair_colour;
        case StarFate::escaping: return escaping_colour;
      }
      break;
  }
  return star_colour;
}

constexpr float infinity = std::numeric_limits<float>::infinity();

// As numbers rather than truth values, so that the tests combine without branches.
inline unsigned sum_is_exact(double a, double b, double sum) {
  return static_cast<unsigned>(sum - a == b) & static_cast<unsigned>(sum - b == a);
}
inline unsigned finite_single(float value) { return static_cast<unsigned>(std::fabs(value) < infinity); }

// The panel values of one star in double, or false when they may differ from
// the plain ones.
inline bool panel_points_in_double(float x, float y, float z, const float (&centre)[3], const FramePanels& panels,
                                   PanelPoints& star) {
  const double at[3] = {x, y, z};
  double d[3];
  unsigned exact = 1;
  for (int a = 0; a < 3; ++a) {
    d[a] = at[a] - double{centre[a]};
    exact &= sum_is_exact(at[a], -double{centre[a]}, d[a]);
  }
  // All tests made, without branches between them: they almost always pass.
  for (int p = 0; p < 2; ++p) {
    const double dh = d[panels.horizontal[p]], dv = d[panels.vertical[p]];
    const double oh = panels.horizontal_origin[p], ov = panels.vertical_origin[p];
    const double h = dh + oh, v = dv + ov;
    star.h[p] = static_cast<float>(h);
    star.v[p] = static_cast<float>(v);
    exact &= sum_is_exact(dh, oh, h) & sum_is_exact(dv, ov, v) & finite_single(star.h[p]) & finite_single(star.v[p]);
  }
  return exact != 0;
}

// Star by star: the fast kernels' tail and their way through a group with
// a star that must take the plain path.
std::uint32_t stars_one_by_one(DisplaySurface& screen, const StarField& s, int first, int last,
                               const float (&centre)[3], const FramePanels& panels) {
  std::uint32_t fallbacks = 0;
  for (int k = first; k <= last; ++k) {
    const auto i = static_cast<std::int16_t>(k);
    PanelPoints star;
    if (panel_points_in_double(s.x[i], s.y[i], s.z[i], centre, panels, star)) {
      plot_star(screen, star, panels);
    } else {
      plain_star(screen, s, i, centre, panels);
      ++fallbacks;
    }
  }
  return fallbacks;
}

// The points of stars first to last as the plain path would plot them, two
// for each star from xs[0] and ys[0] on, the first panel's then the
// second's, a NaN where the divider test leaves the point out; false as soon
// as a star cannot be vouched for.
[[maybe_unused]] bool collect_portable(const StarField& s, int first, int last, const float (&centre)[3],
                                      const FramePanels& panels, float* xs, float* ys) {
  constexpr float not_drawn = std::numeric_limits<float>::quiet_NaN();
  for (int k = first; k <= last; ++k, xs += 2, ys += 2) {
    const auto i = static_cast<std::int16_t>(k);
    PanelPoints star;
    if (!panel_points_in_double(s.x[i], s.y[i], s.z[i], centre, panels, star)) return false;
    for (int p = 0; p < 2; ++p) {
      xs[p] = star.h[p] * panels.side[p] < panels.star_limit[p] ? star.h[p] : not_drawn;
      ys[p] = star.v[p];
    }
  }
  return true;
}

// collect_portable two stars at a time in the compiler's vectors of two
// doubles, which every processor's vector unit (or its scalar code) carries
// out with the same double operations, each rounded to nearest as the
// scalar ones are.
namespace portable {

using Doubles = double __attribute__((vector_size(16)));
using Lanes = std::int64_t __attribute__((vector_size(16)));

inline Doubles pair_at(const float* values) { return Doubles{values[0], values[1]}; }

// All ones where sum is a + b exactly (2. above).
inline Lanes exact_sums(Doubles a, Doubles b, Doubles sum) { return (sum - a == b) & (sum - b == a); }

bool collect(const StarField& s, int first, int last, const float (&centre)[3], const FramePanels& panels,
             float* xs, float* ys) {
  constexpr float not_drawn = std::numeric_limits<float>::quiet_NaN();
  const float* const at[3] = {s.x.data(), s.y.data(), s.z.data()};
  const Doubles minus_centre[3] = {Doubles{} - double{centre[0]}, Doubles{} - double{centre[1]},
                                   Doubles{} - double{centre[2]}};
  Doubles origin_h[2], origin_v[2];
  for (int p = 0; p < 2; ++p) {
    origin_h[p] = Doubles{} + double{panels.horizontal_origin[p]};
    origin_v[p] = Doubles{} + double{panels.vertical_origin[p]};
  }
  int i = first - 1;  // 0-based from here on
  for (; i + 2 <= last; i += 2, xs += 4, ys += 4) {
    Doubles d[3];
    Lanes exact = Lanes{} - 1;
    for (int a = 0; a < 3; ++a) {
      const Doubles p = pair_at(at[a] + i);
      d[a] = p + minus_centre[a];
      exact &= exact_sums(p, minus_centre[a], d[a]);
    }
    float h[2][2], v[2][2];
    for (int p = 0; p < 2; ++p) {
      const Doubles dh = d[panels.horizontal[p]], dv = d[panels.vertical[p]];
      const Doubles ph = dh + origin_h[p], pv = dv + origin_v[p];
      exact &= exact_sums(dh, origin_h[p], ph) & exact_sums(dv, origin_v[p], pv);
      for (int lane = 0; lane < 2; ++lane) {
        h[p][lane] = static_cast<float>(ph[lane]);
        v[p][lane] = static_cast<float>(pv[lane]);
      }
    }
    unsigned vouched = static_cast<unsigned>((exact[0] & exact[1]) != 0);
    for (int lane = 0; lane < 2; ++lane) {
      for (int p = 0; p < 2; ++p) {
        vouched &= finite_single(h[p][lane]) & finite_single(v[p][lane]);
        xs[2 * lane + p] = h[p][lane] * panels.side[p] < panels.star_limit[p] ? h[p][lane] : not_drawn;
        ys[2 * lane + p] = v[p][lane];
      }
    }
    if (vouched == 0) return false;
  }
  return collect_portable(s, i + 1, last, centre, panels, xs, ys);
}

}  // namespace portable

// Stars first to last, collected a block at a time by collect(s, from, to,
// xs, ys) and plotted together; a block with a star that cannot be vouched
// for is drawn star by star, the plain path's stars in their turn, after
// every block before it.
template <class Collect>
std::uint32_t stars_in_blocks(DisplaySurface& screen, const StarField& s, int first, int last,
                              const float (&centre)[3], const FramePanels& panels, Collect collect) {
  constexpr int block = 256;  // stars
  float xs[2 * block];
  float ys[2 * block];
  std::uint32_t fallbacks = 0;
  for (int from = first; from <= last; from += block) {
    const int to = std::min(last, from + block - 1);
    if (collect(s, from, to, xs, ys)) {
      screen.plot_points(xs, ys, 2 * static_cast<std::size_t>(to - from + 1), star_colour);
    } else {
      fallbacks += stars_one_by_one(screen, s, from, to, centre, panels);
    }
  }
  return fallbacks;
}

std::uint32_t stars_portable(DisplaySurface& screen, const StarField& s, int first, int last,
                             const float (&centre)[3], const FramePanels& panels) {
  return stars_in_blocks(screen, s, first, last, centre, panels,
                         [&](const StarField& stars, int from, int to, float* xs, float* ys) {
                           return portable::collect(stars, from, to, centre, panels, xs, ys);
                         });
}

#ifdef TORVAN_SIMD128_FRAME
PanelTable table_of(const FramePanels& f) {
  PanelTable table;
  for (int p = 0; p < 2; ++p) {
    table.horizontal[p] = f.horizontal[p], table.vertical[p] = f.vertical[p];
    table.horizontal_origin[p] = f.horizontal_origin[p], table.vertical_origin[p] = f.vertical_origin[p];
    table.side[p] = f.side[p], table.star_limit[p] = f.star_limit[p];
  }
  return table;
}

std::uint32_t stars_simd128(DisplaySurface& screen, const StarField& s, int first, int last,
                            const float (&centre)[3], const FramePanels& panels) {
  const PanelTable table = table_of(panels);
  return stars_in_blocks(screen, s, first, last, centre, panels,
                         [&](const StarField& stars, int from, int to, float* xs, float* ys) {
                           return collect_simd128(stars, from, to, centre, table, xs, ys);
                         });
}
#endif

#ifdef TORVAN_X86
#define TORVAN_AVX2 __attribute__((target("avx2")))


// All ones in the lanes where sum is a + b exactly (2. above).
TORVAN_AVX2 inline __m256d exact_sums(__m256d a, __m256d b, __m256d sum) {
  return _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(sum, a), b, _CMP_EQ_OQ),
                       _mm256_cmp_pd(_mm256_sub_pd(sum, b), a, _CMP_EQ_OQ));
}

// The frame's constants in lanes: the centre of mass and each panel's origins.
struct FrameInDouble {
  __m256d centre[3];
  __m256d minus_centre[3];
  __m256d horizontal_origin[2], vertical_origin[2];
  int horizontal[2], vertical[2];  // the panels' axes
  // The divider test as "less than" on both sides: a right panel's values
  // and limit change sign, which is exact and keeps NaN unordered.
  __m256 flip[2], limit[2];
};

TORVAN_AVX2 inline FrameInDouble frame_in_double(const float (&centre)[3], const FramePanels& panels) {
  FrameInDouble c;
  for (int a = 0; a < 3; ++a) {
    c.centre[a] = _mm256_set1_pd(centre[a]);
    c.minus_centre[a] = _mm256_set1_pd(-static_cast<double>(centre[a]));
  }
  for (int p = 0; p < 2; ++p) {
    c.horizontal_origin[p] = _mm256_set1_pd(panels.horizontal_origin[p]);
    c.vertical_origin[p] = _mm256_set1_pd(panels.vertical_origin[p]);
    c.horizontal[p] = panels.horizontal[p];
    c.vertical[p] = panels.vertical[p];
    c.flip[p] = _mm256_set1_ps(panels.place[p].left_of_divider ? 0.0f : -0.0f);
    c.limit[p] = _mm256_xor_ps(_mm256_set1_ps(panels.place[p].star_limit), c.flip[p]);
  }
  return c;
}

// The eight stars' points, the first panel's then the second's for each
// star, a NaN where the divider test leaves a point out, in two halves of xs
// and of ys.
TORVAN_AVX2 inline void interleave(const FrameInDouble& c, const __m256 (&h)[2], const __m256 (&v)[2],
                                   __m256 (&xs)[2], __m256 (&ys)[2]) {
  const __m256 not_drawn = _mm256_set1_ps(std::numeric_limits<float>::quiet_NaN());
  __m256 x[2];
  for (int p = 0; p < 2; ++p) {
    x[p] = _mm256_blendv_ps(not_drawn, h[p], _mm256_cmp_ps(_mm256_xor_ps(h[p], c.flip[p]), c.limit[p], _CMP_LT_OQ));
  }
  // Interleaved within each half, then the halves put in order.
  const __m256 x_low = _mm256_unpacklo_ps(x[0], x[1]), x_high = _mm256_unpackhi_ps(x[0], x[1]);
  const __m256 y_low = _mm256_unpacklo_ps(v[0], v[1]), y_high = _mm256_unpackhi_ps(v[0], v[1]);
  xs[0] = _mm256_permute2f128_ps(x_low, x_high, 0x20), xs[1] = _mm256_permute2f128_ps(x_low, x_high, 0x31);
  ys[0] = _mm256_permute2f128_ps(y_low, y_high, 0x20), ys[1] = _mm256_permute2f128_ps(y_low, y_high, 0x31);
}

// Four stars' panel values as singles, and in bit i of the result whether
// star i's double operations were all exact.
TORVAN_AVX2 inline int four_in_double(const float* px, const float* py, const float* pz, const FrameInDouble& c,
                                      __m128 (&h)[2], __m128 (&v)[2]) {
  const __m256d at[3] = {_mm256_cvtps_pd(_mm_loadu_ps(px)), _mm256_cvtps_pd(_mm_loadu_ps(py)),
                         _mm256_cvtps_pd(_mm_loadu_ps(pz))};
  __m256d d[3];
  for (int a = 0; a < 3; ++a) d[a] = _mm256_sub_pd(at[a], c.centre[a]);
  __m256d exact = _mm256_and_pd(_mm256_and_pd(exact_sums(at[0], c.minus_centre[0], d[0]),
                                              exact_sums(at[1], c.minus_centre[1], d[1])),
                                exact_sums(at[2], c.minus_centre[2], d[2]));
  for (int p = 0; p < 2; ++p) {
    const __m256d dh = d[c.horizontal[p]], dv = d[c.vertical[p]];
    const __m256d ph = _mm256_add_pd(dh, c.horizontal_origin[p]), pv = _mm256_add_pd(dv, c.vertical_origin[p]);
    exact = _mm256_and_pd(exact, _mm256_and_pd(exact_sums(dh, c.horizontal_origin[p], ph),
                                               exact_sums(dv, c.vertical_origin[p], pv)));
    h[p] = _mm256_cvtpd_ps(ph), v[p] = _mm256_cvtpd_ps(pv);
  }
  return _mm256_movemask_pd(exact);
}

TORVAN_AVX2 inline __m256 finite(__m256 v) {
  return _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), v), _mm256_set1_ps(INFINITY), _CMP_LT_OQ);
}

// Eight stars' panel values from i (0-based) on, and in bit j of the result
// whether star i + j can be vouched for: exact, and finite singles.
TORVAN_AVX2 inline int eight_in_double(const float* px, const float* py, const float* pz, int i,
                                       const FrameInDouble& c, __m256 (&h)[2], __m256 (&v)[2]) {
  __m128 h0[2], v0[2], h1[2], v1[2];
  const int exact = four_in_double(px + i, py + i, pz + i, c, h0, v0) |
                    four_in_double(px + i + 4, py + i + 4, pz + i + 4, c, h1, v1) << 4;
  for (int p = 0; p < 2; ++p) h[p] = _mm256_set_m128(h1[p], h0[p]), v[p] = _mm256_set_m128(v1[p], v0[p]);
  return exact & _mm256_movemask_ps(_mm256_and_ps(_mm256_and_ps(finite(h[0]), finite(v[0])),
                                                  _mm256_and_ps(finite(h[1]), finite(v[1]))));
}

// Eight stars at a time; their points are collected, the first panel's then
// the second's for each star in star order, with a NaN for a point the
// divider test leaves out, and plotted together by plot_points. The
// collected points are plotted before any star the plain path draws, so the
// order of the pixels is the plain loop's.
TORVAN_AVX2 std::uint32_t stars_avx2(DisplaySurface& screen, const StarField& s, int last, const float (&centre)[3],
                                     const FramePanels& panels) {
  constexpr int capacity = 512;  // points: 256 stars
  alignas(32) float xs[capacity];
  alignas(32) float ys[capacity];
  int collected = 0;
  const auto flush = [&] {
    screen.plot_points(xs, ys, static_cast<std::size_t>(collected), star_colour);
    collected = 0;
  };
  const FrameInDouble c = frame_in_double(centre, panels);
  const float* const px = s.x.data();
  const float* const py = s.y.data();
  const float* const pz = s.z.data();

  std::uint32_t fallbacks = 0;
  int i = 0;  // 0-based from here on
  for (; i + 8 <= last; i += 8) {
    __m256 h[2], v[2];
    const int vouched = eight_in_double(px, py, pz, i, c, h, v);
    if (vouched == 0xFF) {
      __m256 x[2], y[2];
      interleave(c, h, v, x, y);
      _mm256_store_ps(xs + collected, x[0]);
      _mm256_store_ps(xs + collected + 8, x[1]);
      _mm256_store_ps(ys + collected, y[0]);
      _mm256_store_ps(ys + collected + 8, y[1]);
      collected += 16;
      if (collected == capacity) flush();
      continue;
    }
    // Rare: the group star by star, the vouched ones from their values here.
    flush();
    alignas(32) float values[4][8];
    _mm256_store_ps(values[0], h[0]), _mm256_store_ps(values[1], v[0]);
    _mm256_store_ps(values[2], h[1]), _mm256_store_ps(values[3], v[1]);
    for (int lane = 0; lane < 8; ++lane) {
      if ((vouched >> lane) & 1) {
        plot_star(screen, {{values[0][lane], values[2][lane]}, {values[1][lane], values[3][lane]}}, panels);
      } else {
        plain_star(screen, s, static_cast<std::int16_t>(i + lane + 1), centre, panels);
        ++fallbacks;
      }
    }
  }
  flush();
  return fallbacks + stars_one_by_one(screen, s, i + 1, last, centre, panels);
}

// collect_portable, eight stars at a time, with stars_avx2's arithmetic.
TORVAN_AVX2 bool collect_avx2(const StarField& s, int first, int last, const float (&centre)[3],
                              const FramePanels& panels, float* xs, float* ys) {
  const FrameInDouble c = frame_in_double(centre, panels);
  const float* const px = s.x.data();
  const float* const py = s.y.data();
  const float* const pz = s.z.data();
  int i = first - 1;  // 0-based from here on
  for (; i + 8 <= last; i += 8, xs += 16, ys += 16) {
    __m256 h[2], v[2];
    if (eight_in_double(px, py, pz, i, c, h, v) != 0xFF) return false;
    __m256 x[2], y[2];
    interleave(c, h, v, x, y);
    _mm256_storeu_ps(xs, x[0]);
    _mm256_storeu_ps(xs + 8, x[1]);
    _mm256_storeu_ps(ys, y[0]);
    _mm256_storeu_ps(ys + 8, y[1]);
  }
  return collect_portable(s, i + 1, last, centre, panels, xs, ys);
}
#endif

}  // namespace

bool frame_kernel_available(FrameKernel kernel) {
  static const bool avx2 = processor_has_avx2();
#ifdef TORVAN_SIMD128_FRAME
  if (kernel == FrameKernel::simd128) return true;
#else
  if (kernel == FrameKernel::simd128) return false;
#endif
  return kernel != FrameKernel::avx2 || avx2;
}

namespace {

// The kernel break_frame_kernel_for_tests spoilt, as an int; -1: none.
std::atomic<int> broken_kernel{-1};

// Stars that reach every branch of the fast kernels' tests, in groups of
// eight that are all vouched for and groups that mix both kinds, with a tail
// past the last whole group; around the given centres, in the default panels.
SimulationState frame_check_case(Vec3 target, Vec3 intruder, bool overflowing) {
  std::vector<Vec3> at;
  // Halfway between pixels, both parities, across both panels and past their edges.
  for (float h = -170.5f; h <= 170.5f; h += 3.0f) at.push_back({h, 0.5f - h, h * 0.5f});
  // On the divider, a unit in the last place and a pixel either side of it.
  for (float x : {160.0f, std::nextafter(160.0f, 0.0f), std::nextafter(160.0f, 200.0f), 159.0f, 161.0f, -160.0f,
                  std::nextafter(-160.0f, 0.0f), std::nextafter(-160.0f, -200.0f)}) {
    at.push_back({x, 3.0f, -3.0f});
  }
  // Whose double operations are not all exact, or whose values are no
  // finite singles: the plain path's, in their turn.
  // Beside a centre of mass at -2^-50, the first is 160.5 + 2^-17 + 2^-50
  // from the origins: a double would round it to the tie 160.5 + 2^-17, and
  // the tie to the pixel 160, where the plain frame draws it at 161.
  const Vec3 odd[] = {{0.5f + 0x1p-17f, 0.5f + 0x1p-17f, 0.5f + 0x1p-17f},
                      {1e30f, 1e30f, 1e30f}, {-1e30f, 0.0f, 0.0f}, {1e-30f, 2.0f, 0.0f},
                      {0x1p-149f, 0.0f, -0x1p-149f}, {3e38f, 0.0f, 0.0f}, {0.0f, -3e38f, 3e38f}};
  for (std::size_t k = 0; k < std::size(odd); ++k) {
    for (int j = 0; j < 5; ++j) at.push_back({0.25f * static_cast<float>(j), 7.0f, -7.5f});
    at.push_back(odd[k]);
  }
  for (float v = -60.5f; v <= 60.5f; v += 11.0f) at.push_back({v, v, -v});
  if (overflowing) at.push_back({-3e38f, 1.0f, 1.0f});  // far enough from a centre of mass at +3e38 to overflow
  at.push_back({1.5f, -2.5f, 0.0f});  // drawn only where nothing before it failed

  SimulationState state;
  const auto n = static_cast<std::int16_t>(at.size());
  StarField& s = state.stars;
  for (StarArray* array : {&s.x, &s.y, &s.z, &s.vx, &s.vy, &s.vz}) array->create(n);
  state.star_count = n;
  for (std::int16_t k = 1; k <= n; ++k) {
    const Vec3& v = at[static_cast<std::size_t>(k - 1)];
    s.x[k] = v.x, s.y[k] = v.y, s.z[k] = v.z;
  }
  state.parameters.ring_count = 1;
  state.parameters.stars_per_ring = n;
  state.target.mass = 5.0f, state.target.position = target;
  state.intruder.mass = 1.25f, state.intruder.position = intruder;
  state.total_mass = 6.25f;
  state.step = 7;
  return state;
}

std::vector<SimulationState> frame_check_cases() {
  std::vector<SimulationState> cases;
  cases.push_back(frame_check_case({0, 0, 0}, {0, 0, 0}, false));
  cases.push_back(frame_check_case({0.3f, -0.7f, 0.1f}, {-12.25f, 5.5f, 33.0f}, false));
  cases.push_back(frame_check_case({3e38f, 0, 0}, {3e38f, 0, 0}, true));
  cases.push_back(frame_check_case({-0x1p-50f, -0x1p-50f, -0x1p-50f}, {-0x1p-50f, -0x1p-50f, -0x1p-50f}, false));
  return cases;
}

struct CheckedFrame {
  std::optional<std::int16_t> error;
  Raster raster;
};

CheckedFrame checked_frame(FrameKernel kernel, const SimulationState& state) {
  static const Font blank{};  // the text is drawn alike by every kernel
  CheckedFrame frame;
  DisplaySurface screen(blank, DeviceRoles{});
  screen.set_graphics_mode();
  screen.set_viewport(run_screen::viewport_x1, run_screen::viewport_y1, run_screen::viewport_x2,
                      run_screen::viewport_y2, run_screen::border_colour);
  try {
    render_frame_with(kernel, screen, state);
  } catch (const FatalError& error) {
    frame.error = error.number;
  }
  frame.raster = screen.raster();
  return frame;
}

bool frame_passes_self_check(FrameKernel kernel) {
  static const std::vector<SimulationState> cases = frame_check_cases();
  for (const SimulationState& state : cases) {
    const CheckedFrame plain = checked_frame(FrameKernel::plain, state);
    const CheckedFrame fast = checked_frame(kernel, state);
    if (plain.error != fast.error || plain.raster != fast.raster) return false;
  }
  return true;
}

KernelChecks<4> checks;  // one for each FrameKernel

bool frame_kernel_checks_out(FrameKernel kernel) {
  if (kernel == FrameKernel::plain) return true;
  return checks.passes(static_cast<std::size_t>(kernel), [kernel] { return frame_passes_self_check(kernel); },
                       std::string("torvan: the ") + frame_kernel_name(kernel) +
                           " frame kernel does not draw the plain frame's pixels on its self-check; it is not used");
}

}  // namespace

FrameKernel checked_frame_kernel(FrameKernel kernel) {
  if (frame_kernel_available(kernel) && frame_kernel_checks_out(kernel)) return kernel;
  for (const FrameKernel next : {FrameKernel::simd128, FrameKernel::avx2, FrameKernel::portable}) {
    if (frame_kernel_available(next) && frame_kernel_checks_out(next)) return next;
  }
  return FrameKernel::plain;
}

void break_frame_kernel_for_tests(FrameKernel kernel) {
  broken_kernel.store(static_cast<int>(kernel), std::memory_order_relaxed);
  checks.forget();
}

// The portable kernel, two stars at a time in the compiler's vectors, is the
// choice where neither vector kernel is: it measures faster than the plain
// loop on x86-64 without AVX2, and far faster where the extended format is
// computed in software.
FrameKernel best_frame_kernel() {
  static const FrameKernel chosen = [] {
    if (const std::optional<StarKernel> forced = kernel_forced_by_environment()) {
      switch (*forced) {
        case StarKernel::reference: return FrameKernel::plain;
        case StarKernel::portable: [[fallthrough]];
        case StarKernel::eight: return checked_frame_kernel(FrameKernel::portable);
        case StarKernel::avx2: [[fallthrough]];
        case StarKernel::avx512:
          if (frame_kernel_available(FrameKernel::avx2)) return checked_frame_kernel(FrameKernel::avx2);
          break;
        case StarKernel::simd128:
          if (frame_kernel_available(FrameKernel::simd128)) return checked_frame_kernel(FrameKernel::simd128);
          break;
      }
    }
    if (frame_kernel_available(FrameKernel::simd128)) return checked_frame_kernel(FrameKernel::simd128);
    return checked_frame_kernel(frame_kernel_available(FrameKernel::avx2) ? FrameKernel::avx2 : FrameKernel::portable);
  }();
  return chosen;
}

const char* frame_kernel_name(FrameKernel kernel) {
  switch (kernel) {
    case FrameKernel::plain: return "plain";
    case FrameKernel::portable: return "portable";
    case FrameKernel::avx2: return "avx2";
    case FrameKernel::simd128: return "simd128";
  }
  return "plain";
}

void render_frame(DisplaySurface& screen, const SimulationState& state, const FrameView& view) {
  render_frame_with(best_frame_kernel(), screen, state, view);
}

namespace {

// The centre of mass, component by component, x before y before z.
void frame_centre(const SimulationState& state, float (&centre)[3]) {
  const PointMass& t = state.target;
  const PointMass& m = state.intruder;
  centre[0] = centre_component(t.mass, t.position.x, m.mass, m.position.x, state.total_mass);
  centre[1] = centre_component(t.mass, t.position.y, m.mass, m.position.y, state.total_mass);
  centre[2] = centre_component(t.mass, t.position.z, m.mass, m.position.z, state.total_mass);
}

// The divider's pixels on rows first_row to last_row: the whole divider,
// drawn in pieces of rows, is drawn the same.
void draw_divider_rows(DisplaySurface& screen, int first_row, int last_row) {
  using namespace run_screen;
  const int from = std::max(viewport_y1, first_row), to = std::min(viewport_y2, last_row);
  if (from <= to) screen.draw_line(divider_x, from, divider_x, to, border_colour);
}

void draw_step(DisplaySurface& screen, const SimulationState& state) {
  using namespace run_screen;
  screen.move_cursor(step_row, step_column);
  screen.set_colour(value_colour);
  PictureOutput(screen, step_format).write_formatted(state.step);
  screen.set_colour(label_colour);
}

// The divider and the step, on a cleared viewport.
void draw_divider_and_step(DisplaySurface& screen, const SimulationState& state) {
  draw_divider_rows(screen, 0, screen_height - 1);
  draw_step(screen, state);
}

void draw_centre_markers(DisplaySurface& screen, const SimulationState& state, const FrameView& view,
                         const FramePanels& panels, const float (&centre)[3]) {
  const PointMass& t = state.target;
  const PointMass& m = state.intruder;
  PanelPoints target, intruder;
  if (view.on_axes_in_one_colour()) {
    const TableAxes axes{panels};
    target = panel_points(t.position.x, t.position.y, t.position.z, centre, panels, axes);
    intruder = panel_points(m.position.x, m.position.y, m.position.z, centre, panels, axes);
  } else {
    const ViewPlan plan = plan_view(view);
    target = points_in_view(t.position.x, t.position.y, t.position.z, centre, panels, plan);
    intruder = points_in_view(m.position.x, m.position.y, m.position.z, centre, panels, plan);
  }
  draw_markers(screen, target, panels, target_colour);
  draw_markers(screen, intruder, panels, intruder_colour);
}

// Everything of a frame but its stars: the divider, the step, the centre of
// mass (in `centre`) and the markers.
void draw_frame_head(DisplaySurface& screen, const SimulationState& state, const FrameView& view,
                     const FramePanels& panels, float (&centre)[3]) {
  screen.clear_viewport();
  draw_divider_and_step(screen, state);
  frame_centre(state, centre);
  draw_centre_markers(screen, state, view, panels, centre);
}

// The stars by the plain loop, which is the definition of every other way.
void plain_stars(DisplaySurface& screen, const SimulationState& state, const float (&centre)[3],
                 const FramePanels& panels, const FrameView& view) {
  const StarField& s = state.stars;
  const std::int16_t bound = state.star_count;
  if (!view.on_axes_in_one_colour()) {
    const ViewPlan plan = plan_view(view);
    for (std::int16_t k = 1; k <= bound; ++k) {
      const PanelPoints star = points_in_view(s.x[k], s.y[k], s.z[k], centre, panels, plan);
      plot_star(screen, star, panels, star_colour_of(state, view.colouring, k));
    }
    return;
  }
  const bool default_axes = view.panels[0].horizontal == default_panels[0].horizontal &&
                            view.panels[0].vertical == default_panels[0].vertical &&
                            view.panels[1].horizontal == default_panels[1].horizontal &&
                            view.panels[1].vertical == default_panels[1].vertical;
  if (default_axes) {
    for (std::int16_t k = 1; k <= bound; ++k) plain_star(screen, s, k, centre, panels, DefaultAxes{});
  } else {
    for (std::int16_t k = 1; k <= bound; ++k) plain_star(screen, s, k, centre, panels, TableAxes{panels});
  }
}

// The stars by the given kernel, after the head.
std::uint32_t stars_with(FrameKernel kernel, DisplaySurface& screen, const SimulationState& state,
                         const float (&centre)[3], const FramePanels& panels, const FrameView& view) {
  const StarField& s = state.stars;
  const std::int16_t bound = state.star_count;
  if (!view.on_axes_in_one_colour()) kernel = FrameKernel::plain;
  if (kernel != FrameKernel::plain && !frame_kernel_available(kernel)) kernel = FrameKernel::portable;
  switch (kernel) {
#ifdef TORVAN_SIMD128_FRAME
    case FrameKernel::simd128: return stars_simd128(screen, s, 1, bound, centre, panels);
#else
    case FrameKernel::simd128: [[fallthrough]];
#endif
#ifdef TORVAN_X86
    case FrameKernel::avx2: return bound > 0 ? stars_avx2(screen, s, bound, centre, panels) : 0;
#else
    case FrameKernel::avx2: [[fallthrough]];
#endif
    case FrameKernel::portable: return stars_portable(screen, s, 1, bound, centre, panels);
    case FrameKernel::plain: break;
  }
  plain_stars(screen, state, centre, panels, view);
  return 0;
}

}  // namespace

bool frame_raises_nothing(const SimulationState& state, const FrameView& view, bool stars_known_within) {
  if (!view.on_axes_in_one_colour() || state.star_count > max_star_count) return false;
  // (a - b) + c with |a|, |b| <= 2^125 and an origin |c| < 2^10 is below
  // 2^127, which is a single; the centre of mass is found as the frame finds
  // it, and the markers' circles have a fixed radius.
  constexpr float limit = frame_star_limit;
  float centre[3];
  try {
    frame_centre(state, centre);
  } catch (const FatalError&) {
    return false;
  }
  for (const Projection& panel : view.panels) {
    if (!(std::fabs(panel.place.horizontal_origin) < 1024.0f && std::fabs(panel.place.vertical_origin) < 1024.0f)) {
      return false;
    }
  }
  bool near = true;
  for (const float v : centre) near = near && std::fabs(v) <= limit;
  for (const PointMass* body : {&state.target, &state.intruder}) {
    near = near && std::fabs(body->position.x) <= limit && std::fabs(body->position.y) <= limit &&
           std::fabs(body->position.z) <= limit;
  }
  return near && (stars_known_within || positions_within(state.stars, 1, state.star_count, limit));
}

std::uint32_t render_frame_with(FrameKernel kernel, DisplaySurface& screen, const SimulationState& state,
                                const FrameView& view) {
  const FramePanels panels(view.panels);
  float centre[3];
  draw_frame_head(screen, state, view, panels, centre);
  const std::uint32_t fallbacks = stars_with(kernel, screen, state, centre, panels, view);
  if (__builtin_expect(broken_kernel.load(std::memory_order_relaxed) == static_cast<int>(kernel), 0) &&
      kernel != FrameKernel::plain && screen.has_viewport()) {
    screen.plot_point(200.0f, 200.0f, star_colour + 1);
  }
  return fallbacks;
}

// Shares start on a multiple of 16 stars, so that the points of two
// threads never share a 64-byte line.
constexpr int stars_per_line = 16;
constexpr PaletteIndex star_palette_index = star_colour;
// Rows a part paints at a time.
constexpr int paint_band = 8;

SharedFrame::SharedFrame(WorkerPool& pool, int min_stars_per_part)
    : kernel_(best_frame_kernel()),
      pool_(pool),
      min_stars_per_part_(std::max(min_stars_per_part, 1)),
      parts_(static_cast<std::size_t>(pool.part_count())),
      xs_(2 * static_cast<std::size_t>(max_star_count)),
      ys_(2 * static_cast<std::size_t>(max_star_count)),
      masks_(parts_.size()) {}

void SharedFrame::run_part(void* frame, int part) {
  SharedFrame& f = *static_cast<SharedFrame*>(frame);
  Part& p = f.parts_[static_cast<std::size_t>(part)];
  const std::size_t offset = 2 * static_cast<std::size_t>(p.first - 1);
  if (f.phase_ == Phase::paint) {
    // The stars crowd the middle rows, so each part paints every count-th
    // band of rows rather than one block.
    for (int row = part * paint_band; row < screen_height; row += f.count_ * paint_band) {
      f.screen_->paint_marks(f.masks_.data(), static_cast<std::size_t>(f.count_), row,
                             std::min(row + paint_band, screen_height) - 1, star_palette_index);
    }
    return;
  }
  // Nothing reads the screen's pixels while the points are collected. The
  // divider is drawn here, row by row where the part cleared them, rather
  // than across every part's rows afterwards.
  f.screen_->clear_viewport_rows(p.first_row, p.last_row);
  draw_divider_rows(*f.screen_, p.first_row, p.last_row);
  float* const xs = &f.xs_[offset];
  float* const ys = &f.ys_[offset];
  const FramePanels panels(f.panels_);
  const float centre[3] = {f.centre_.x, f.centre_.y, f.centre_.z};
  switch (f.kernel_) {
#ifdef TORVAN_SIMD128_FRAME
    case FrameKernel::simd128: p.vouched = collect_simd128(*f.stars_, p.first, p.last, centre, table_of(panels), xs, ys); break;
#endif
#ifdef TORVAN_X86
    case FrameKernel::avx2: p.vouched = collect_avx2(*f.stars_, p.first, p.last, centre, panels, xs, ys); break;
#endif
    default: p.vouched = portable::collect(*f.stars_, p.first, p.last, centre, panels, xs, ys); break;
  }
  if (p.vouched) {
    f.screen_->mark_points(f.masks_[static_cast<std::size_t>(part)], xs, ys,
                           2 * static_cast<std::size_t>(p.last - p.first + 1));
  }
}

std::uint32_t SharedFrame::render(DisplaySurface& screen, const SimulationState& state, const FrameView& view) {
  const int n = state.star_count;
  const int count = std::clamp(n / min_stars_per_part_, 1, static_cast<int>(parts_.size()));
  // Coloured stars, a zoom or a turned eye: the plain loop's, on this thread.
  if (count == 1 || n > max_star_count || !view.on_axes_in_one_colour() || kernel_ == FrameKernel::plain) {
    return render_frame_with(kernel_, screen, state, view);
  }
  const FramePanels panels(view.panels);
  float centre[3];
  // The parts clear the viewport and draw the divider on it; the step and
  // the markers follow, before the stars, as in the plain frame. A centre that
  // cannot be stored is the plain frame's to report, after what it draws
  // first.
  if (!screen.has_viewport()) return render_frame_with(kernel_, screen, state, view);
  try {
    frame_centre(state, centre);
  } catch (const FatalError&) {
    return render_frame_with(kernel_, screen, state, view);
  }
  for (int part = 0; part < count; ++part) {
    Part& p = parts_[static_cast<std::size_t>(part)];
    p.first = n * part / count / stars_per_line * stars_per_line + 1;
    p.last = part + 1 == count ? n : n * (part + 1) / count / stars_per_line * stars_per_line;
    p.vouched = false;
    p.first_row = screen_height * part / count;
    p.last_row = screen_height * (part + 1) / count - 1;
  }
  count_ = count;
  screen_ = &screen;
  stars_ = &state.stars;
  centre_ = {centre[0], centre[1], centre[2]};
  panels_ = view.panels;
  phase_ = Phase::collect;
  pool_.run(&SharedFrame::run_part, this, count);
  draw_step(screen, state);
  draw_centre_markers(screen, state, view, panels, centre);
  bool vouched = true;
  for (int part = 0; part < count; ++part) vouched = vouched && parts_[static_cast<std::size_t>(part)].vouched;
  if (vouched) {
    phase_ = Phase::paint;
    pool_.run(&SharedFrame::run_part, this, count);
    return 0;
  }
  // Rare: a star that must be drawn by the plain path, perhaps to raise an
  // error after exactly the stars before it; none has been plotted yet.
  return stars_with(kernel_, screen, state, centre, panels, view);
}

}  // namespace torvan
