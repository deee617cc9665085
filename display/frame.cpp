// One length unit is one pixel. The centre of mass sits at (160, 160) in the
// left panel and (480, 160) in the right one; only the horizontal value of a
// point is tested against the panel it belongs to, and the viewport clips the
// rest. Drawing order makes stars cover the markers and the intruder's marker
// cover the target's.
//
// The stars' panel values may be found in double precision instead of the
// extended format, and give the same singles, wherever each double operation
// is exact:
//
// 1. Each panel value is (a - b) + c of singles a, b and the origin c,
//    evaluated in the extended format and rounded once to single. If the
//    double difference d and the double sum d + c are both exact, the exact
//    value of (a - b) + c is a double; it then fits the extended format too,
//    so both of its operations are exact there as well. The two chains reach
//    the same exact value and round it once, to nearest with ties to even, to
//    the same single; beyond the single range both give no finite single.
//    (With the origins 160 and 480 an exact sum is smaller than 2^59: above
//    it doubles are multiples of 128, which 160 and 480 are not, so the test
//    of the singles for finiteness never decides; it is kept so that the
//    argument does not rest on the origins.)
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

#include "base/arithmetic.h"
#include "base/processor.h"
#include "screen/display_surface.h"
#include "console/picture_output.h"
#include "display/frame_wasm.h"
#include "display/run_layout.h"
#include "sim/worker_pool.h"

namespace torvan {
namespace {

constexpr CodeLocation here = where::render_frame;

constexpr float left_origin = 160.0f;
constexpr float right_origin = 480.0f;
constexpr float vertical_origin = 160.0f;
constexpr float marker_limit_left = 317.0f;
constexpr float marker_limit_right = 323.0f;
constexpr float star_limit = 320.0f;
constexpr float marker_radius = 3.0f;
constexpr int target_colour = 14;
constexpr int intruder_colour = 12;
constexpr int star_colour = 14;

inline float stored(Real value) { return store_single(value, here); }

struct PanelPoints {
  float left_h, left_v, right_h, right_v;
};

inline PanelPoints panel_points(float x, float y, float z, const Vec3& centre) {
  return {stored((Real(x) - Real(centre.x)) + Real(left_origin)),
          stored((Real(y) - Real(centre.y)) + Real(vertical_origin)),
          stored((Real(x) - Real(centre.x)) + Real(right_origin)),
          stored((Real(z) - Real(centre.z)) + Real(vertical_origin))};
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

void plot_star(DisplaySurface& screen, const PanelPoints& star) {
  if (star.left_h < star_limit) screen.plot_point(star.left_h, star.left_v, star_colour);
  if (star.right_h > star_limit) screen.plot_point(star.right_h, star.right_v, star_colour);
}

void plain_star(DisplaySurface& screen, const StarField& s, std::int16_t k, const Vec3& centre) {
  plot_star(screen, panel_points(s.x[k], s.y[k], s.z[k], centre));
}

constexpr float infinity = std::numeric_limits<float>::infinity();

// As numbers rather than truth values, so that the tests combine without branches.
inline unsigned sum_is_exact(double a, double b, double sum) {
  return static_cast<unsigned>(sum - a == b) & static_cast<unsigned>(sum - b == a);
}
inline unsigned finite_single(float value) { return static_cast<unsigned>(std::fabs(value) < infinity); }

// The panel values of one star in double, or false when they may differ from
// the plain ones.
inline bool panel_points_in_double(float x, float y, float z, const Vec3& centre, PanelPoints& star) {
  const double cx = centre.x, cy = centre.y, cz = centre.z;
  const double dx = x - cx, dy = y - cy, dz = z - cz;
  const double lh = dx + left_origin, lv = dy + vertical_origin, rh = dx + right_origin, rv = dz + vertical_origin;
  star = {static_cast<float>(lh), static_cast<float>(lv), static_cast<float>(rh), static_cast<float>(rv)};
  // All tests made, without branches between them: they almost always pass.
  return (sum_is_exact(x, -cx, dx) & sum_is_exact(y, -cy, dy) & sum_is_exact(z, -cz, dz) &
          sum_is_exact(dx, left_origin, lh) & sum_is_exact(dy, vertical_origin, lv) &
          sum_is_exact(dx, right_origin, rh) & sum_is_exact(dz, vertical_origin, rv) & finite_single(star.left_h) &
          finite_single(star.left_v) & finite_single(star.right_h) & finite_single(star.right_v)) != 0;
}

std::uint32_t stars_portable(DisplaySurface& screen, const StarField& s, int first, int last, const Vec3& centre) {
  std::uint32_t fallbacks = 0;
  for (int k = first; k <= last; ++k) {
    const auto i = static_cast<std::int16_t>(k);
    PanelPoints star;
    if (panel_points_in_double(s.x[i], s.y[i], s.z[i], centre, star)) {
      plot_star(screen, star);
    } else {
      plain_star(screen, s, i, centre);
      ++fallbacks;
    }
  }
  return fallbacks;
}

// The points of stars first to last as the plain path would plot them, two
// for each star from xs[0] and ys[0] on, left then right, a NaN where the
// divider test leaves the point out; false as soon as a star cannot be
// vouched for.
[[maybe_unused]] bool collect_portable(const StarField& s, int first, int last, const Vec3& centre, float* xs,
                                      float* ys) {
  constexpr float not_drawn = std::numeric_limits<float>::quiet_NaN();
  for (int k = first; k <= last; ++k, xs += 2, ys += 2) {
    const auto i = static_cast<std::int16_t>(k);
    PanelPoints star;
    if (!panel_points_in_double(s.x[i], s.y[i], s.z[i], centre, star)) return false;
    xs[0] = star.left_h < star_limit ? star.left_h : not_drawn;
    ys[0] = star.left_v;
    xs[1] = star.right_h > star_limit ? star.right_h : not_drawn;
    ys[1] = star.right_v;
  }
  return true;
}

#ifdef TORVAN_SIMD128_FRAME
constexpr PanelOrigins origins = {left_origin, right_origin, vertical_origin, star_limit};

// Stars first to last, collected a block at a time and plotted together; a
// block with a star that cannot be vouched for is drawn star by star, the
// plain path's stars in their turn, after every block before it.
std::uint32_t stars_simd128(DisplaySurface& screen, const StarField& s, int first, int last, const Vec3& centre) {
  constexpr int block = 256;  // stars
  float xs[2 * block];
  float ys[2 * block];
  std::uint32_t fallbacks = 0;
  for (int from = first; from <= last; from += block) {
    const int to = std::min(last, from + block - 1);
    if (collect_simd128(s, from, to, centre, origins, xs, ys)) {
      screen.plot_points(xs, ys, 2 * static_cast<std::size_t>(to - from + 1), star_colour);
    } else {
      fallbacks += stars_portable(screen, s, from, to, centre);
    }
  }
  return fallbacks;
}
#endif

#ifdef TORVAN_X86
#define TORVAN_AVX2 __attribute__((target("avx2")))

// A star array's values lie one after another from star 1 on; only the
// mutable index hands out a reference to them. Nothing is written through it.
inline const float* first_of(const StarArray& values) { return &const_cast<StarArray&>(values)[1]; }

// All ones in the lanes where sum is a + b exactly (2. above).
TORVAN_AVX2 inline __m256d exact_sums(__m256d a, __m256d b, __m256d sum) {
  return _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(sum, a), b, _CMP_EQ_OQ),
                       _mm256_cmp_pd(_mm256_sub_pd(sum, b), a, _CMP_EQ_OQ));
}

struct CentreInDouble {
  __m256d x, y, z;           // the centre of mass
  __m256d minus_x, minus_y, minus_z;
  __m256d left, right, vertical;  // the origins
};

// Four stars' panel values as singles, and in bit i of the result whether
// star i's double operations were all exact.
TORVAN_AVX2 inline int four_in_double(const float* px, const float* py, const float* pz, const CentreInDouble& c,
                                      __m128& lh, __m128& lv, __m128& rh, __m128& rv) {
  const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(px)), y = _mm256_cvtps_pd(_mm_loadu_ps(py)),
                z = _mm256_cvtps_pd(_mm_loadu_ps(pz));
  const __m256d dx = _mm256_sub_pd(x, c.x), dy = _mm256_sub_pd(y, c.y), dz = _mm256_sub_pd(z, c.z);
  const __m256d l_h = _mm256_add_pd(dx, c.left), l_v = _mm256_add_pd(dy, c.vertical),
                r_h = _mm256_add_pd(dx, c.right), r_v = _mm256_add_pd(dz, c.vertical);
  __m256d exact = _mm256_and_pd(_mm256_and_pd(exact_sums(x, c.minus_x, dx), exact_sums(y, c.minus_y, dy)),
                                exact_sums(z, c.minus_z, dz));
  exact = _mm256_and_pd(exact, _mm256_and_pd(exact_sums(dx, c.left, l_h), exact_sums(dy, c.vertical, l_v)));
  exact = _mm256_and_pd(exact, _mm256_and_pd(exact_sums(dx, c.right, r_h), exact_sums(dz, c.vertical, r_v)));
  lh = _mm256_cvtpd_ps(l_h), lv = _mm256_cvtpd_ps(l_v), rh = _mm256_cvtpd_ps(r_h), rv = _mm256_cvtpd_ps(r_v);
  return _mm256_movemask_pd(exact);
}

TORVAN_AVX2 inline __m256 finite(__m256 v) {
  return _mm256_cmp_ps(_mm256_andnot_ps(_mm256_set1_ps(-0.0f), v), _mm256_set1_ps(INFINITY), _CMP_LT_OQ);
}

// Eight stars at a time; their points are collected, left then right for
// each star in star order, with a NaN for a point the divider test leaves
// out, and plotted together by plot_points. The collected points are
// plotted before any star the plain path draws, so the order of the pixels
// is the plain loop's.
TORVAN_AVX2 std::uint32_t stars_avx2(DisplaySurface& screen, const StarField& s, int last, const Vec3& centre) {
  constexpr int capacity = 512;  // points: 256 stars
  alignas(32) float xs[capacity];
  alignas(32) float ys[capacity];
  int collected = 0;
  const auto flush = [&] {
    screen.plot_points(xs, ys, static_cast<std::size_t>(collected), star_colour);
    collected = 0;
  };
  const CentreInDouble c = {_mm256_set1_pd(centre.x),        _mm256_set1_pd(centre.y),
                            _mm256_set1_pd(centre.z),        _mm256_set1_pd(-static_cast<double>(centre.x)),
                            _mm256_set1_pd(-static_cast<double>(centre.y)), _mm256_set1_pd(-static_cast<double>(centre.z)),
                            _mm256_set1_pd(left_origin),     _mm256_set1_pd(right_origin),
                            _mm256_set1_pd(vertical_origin)};
  const __m256 limit = _mm256_set1_ps(star_limit);
  const __m256 not_drawn = _mm256_set1_ps(std::numeric_limits<float>::quiet_NaN());
  const float* const px = first_of(s.x);
  const float* const py = first_of(s.y);
  const float* const pz = first_of(s.z);

  std::uint32_t fallbacks = 0;
  int i = 0;  // 0-based from here on
  for (; i + 8 <= last; i += 8) {
    __m128 lh0, lv0, rh0, rv0, lh1, lv1, rh1, rv1;
    const int exact = four_in_double(px + i, py + i, pz + i, c, lh0, lv0, rh0, rv0) |
                      four_in_double(px + i + 4, py + i + 4, pz + i + 4, c, lh1, lv1, rh1, rv1) << 4;
    const __m256 lh = _mm256_set_m128(lh1, lh0), lv = _mm256_set_m128(lv1, lv0);
    const __m256 rh = _mm256_set_m128(rh1, rh0), rv = _mm256_set_m128(rv1, rv0);
    const int vouched =
        exact & _mm256_movemask_ps(_mm256_and_ps(_mm256_and_ps(finite(lh), finite(lv)),
                                                 _mm256_and_ps(finite(rh), finite(rv))));
    if (vouched == 0xFF) {
      const __m256 left_x = _mm256_blendv_ps(not_drawn, lh, _mm256_cmp_ps(lh, limit, _CMP_LT_OQ));
      const __m256 right_x = _mm256_blendv_ps(not_drawn, rh, _mm256_cmp_ps(rh, limit, _CMP_GT_OQ));
      // Interleaved within each half, then the halves put in order.
      const __m256 x_low = _mm256_unpacklo_ps(left_x, right_x), x_high = _mm256_unpackhi_ps(left_x, right_x);
      const __m256 y_low = _mm256_unpacklo_ps(lv, rv), y_high = _mm256_unpackhi_ps(lv, rv);
      _mm256_store_ps(xs + collected, _mm256_permute2f128_ps(x_low, x_high, 0x20));
      _mm256_store_ps(xs + collected + 8, _mm256_permute2f128_ps(x_low, x_high, 0x31));
      _mm256_store_ps(ys + collected, _mm256_permute2f128_ps(y_low, y_high, 0x20));
      _mm256_store_ps(ys + collected + 8, _mm256_permute2f128_ps(y_low, y_high, 0x31));
      collected += 16;
      if (collected == capacity) flush();
      continue;
    }
    // Rare: the group star by star, the vouched ones from their values here.
    flush();
    alignas(32) float values[4][8];
    _mm256_store_ps(values[0], lh), _mm256_store_ps(values[1], lv);
    _mm256_store_ps(values[2], rh), _mm256_store_ps(values[3], rv);
    for (int lane = 0; lane < 8; ++lane) {
      if ((vouched >> lane) & 1) {
        plot_star(screen, {values[0][lane], values[1][lane], values[2][lane], values[3][lane]});
      } else {
        plain_star(screen, s, static_cast<std::int16_t>(i + lane + 1), centre);
        ++fallbacks;
      }
    }
  }
  flush();
  return fallbacks + stars_portable(screen, s, i + 1, last, centre);
}

// collect_portable, eight stars at a time, with stars_avx2's arithmetic.
TORVAN_AVX2 bool collect_avx2(const StarField& s, int first, int last, const Vec3& centre, float* xs, float* ys) {
  const CentreInDouble c = {_mm256_set1_pd(centre.x),        _mm256_set1_pd(centre.y),
                            _mm256_set1_pd(centre.z),        _mm256_set1_pd(-static_cast<double>(centre.x)),
                            _mm256_set1_pd(-static_cast<double>(centre.y)), _mm256_set1_pd(-static_cast<double>(centre.z)),
                            _mm256_set1_pd(left_origin),     _mm256_set1_pd(right_origin),
                            _mm256_set1_pd(vertical_origin)};
  const __m256 limit = _mm256_set1_ps(star_limit);
  const __m256 not_drawn = _mm256_set1_ps(std::numeric_limits<float>::quiet_NaN());
  const float* const px = first_of(s.x);
  const float* const py = first_of(s.y);
  const float* const pz = first_of(s.z);
  int i = first - 1;  // 0-based from here on
  for (; i + 8 <= last; i += 8, xs += 16, ys += 16) {
    __m128 lh0, lv0, rh0, rv0, lh1, lv1, rh1, rv1;
    const int exact = four_in_double(px + i, py + i, pz + i, c, lh0, lv0, rh0, rv0) |
                      four_in_double(px + i + 4, py + i + 4, pz + i + 4, c, lh1, lv1, rh1, rv1) << 4;
    const __m256 lh = _mm256_set_m128(lh1, lh0), lv = _mm256_set_m128(lv1, lv0);
    const __m256 rh = _mm256_set_m128(rh1, rh0), rv = _mm256_set_m128(rv1, rv0);
    const int vouched =
        exact & _mm256_movemask_ps(_mm256_and_ps(_mm256_and_ps(finite(lh), finite(lv)),
                                                 _mm256_and_ps(finite(rh), finite(rv))));
    if (vouched != 0xFF) return false;
    const __m256 left_x = _mm256_blendv_ps(not_drawn, lh, _mm256_cmp_ps(lh, limit, _CMP_LT_OQ));
    const __m256 right_x = _mm256_blendv_ps(not_drawn, rh, _mm256_cmp_ps(rh, limit, _CMP_GT_OQ));
    const __m256 x_low = _mm256_unpacklo_ps(left_x, right_x), x_high = _mm256_unpackhi_ps(left_x, right_x);
    const __m256 y_low = _mm256_unpacklo_ps(lv, rv), y_high = _mm256_unpackhi_ps(lv, rv);
    _mm256_storeu_ps(xs, _mm256_permute2f128_ps(x_low, x_high, 0x20));
    _mm256_storeu_ps(xs + 8, _mm256_permute2f128_ps(x_low, x_high, 0x31));
    _mm256_storeu_ps(ys, _mm256_permute2f128_ps(y_low, y_high, 0x20));
    _mm256_storeu_ps(ys + 8, _mm256_permute2f128_ps(y_low, y_high, 0x31));
  }
  return collect_portable(s, i + 1, last, centre, xs, ys);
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

// The portable kernel, one star at a time, makes some thirty scalar tests per
// star and measures slower than the plain loop; it serves as the AVX2
// kernel's tail, and the plain loop stays the choice without AVX2.
FrameKernel best_frame_kernel() {
  if (frame_kernel_available(FrameKernel::simd128)) return FrameKernel::simd128;
  return frame_kernel_available(FrameKernel::avx2) ? FrameKernel::avx2 : FrameKernel::plain;
}

void render_frame(DisplaySurface& screen, const SimulationState& state) {
  render_frame_with(best_frame_kernel(), screen, state);
}

namespace {

// Everything of a frame but its stars; returns the centre of mass.
Vec3 draw_frame_head(DisplaySurface& screen, const SimulationState& state) {
  using namespace run_screen;
  screen.clear_viewport();
  screen.draw_line(divider_x, viewport_y1, divider_x, viewport_y2, border_colour);
  screen.move_cursor(step_row, step_column);
  screen.set_colour(value_colour);
  PictureOutput(screen, step_format).write_formatted(state.step);
  screen.set_colour(label_colour);

  const PointMass& t = state.target;
  const PointMass& m = state.intruder;
  const Vec3 centre_of_mass = {
      centre_component(t.mass, t.position.x, m.mass, m.position.x, state.total_mass),
      centre_component(t.mass, t.position.y, m.mass, m.position.y, state.total_mass),
      centre_component(t.mass, t.position.z, m.mass, m.position.z, state.total_mass)};

  const PanelPoints target = panel_points(t.position.x, t.position.y, t.position.z, centre_of_mass);
  const PanelPoints intruder = panel_points(m.position.x, m.position.y, m.position.z, centre_of_mass);
  if (target.left_h < marker_limit_left) draw_marker(screen, target.left_h, target.left_v, target_colour);
  if (target.right_h > marker_limit_right) draw_marker(screen, target.right_h, target.right_v, target_colour);
  if (intruder.left_h < marker_limit_left) draw_marker(screen, intruder.left_h, intruder.left_v, intruder_colour);
  if (intruder.right_h > marker_limit_right) draw_marker(screen, intruder.right_h, intruder.right_v, intruder_colour);
  return centre_of_mass;
}

}  // namespace

std::uint32_t render_frame_with(FrameKernel kernel, DisplaySurface& screen, const SimulationState& state) {
  const Vec3 centre_of_mass = draw_frame_head(screen, state);
  const StarField& s = state.stars;
  const std::int16_t bound = state.star_count;
  if (kernel != FrameKernel::plain && !frame_kernel_available(kernel)) kernel = FrameKernel::portable;
  switch (kernel) {
#ifdef TORVAN_SIMD128_FRAME
    case FrameKernel::simd128: return stars_simd128(screen, s, 1, bound, centre_of_mass);
#else
    case FrameKernel::simd128: [[fallthrough]];
#endif
#ifdef TORVAN_X86
    case FrameKernel::avx2: return bound > 0 ? stars_avx2(screen, s, bound, centre_of_mass) : 0;
#else
    case FrameKernel::avx2: [[fallthrough]];
#endif
    case FrameKernel::portable: return stars_portable(screen, s, 1, bound, centre_of_mass);
    case FrameKernel::plain: break;
  }
  for (std::int16_t k = 1; k <= bound; ++k) {
    const PanelPoints star = panel_points(s.x[k], s.y[k], s.z[k], centre_of_mass);
    if (star.left_h < star_limit) screen.plot_point(star.left_h, star.left_v, star_colour);
    if (star.right_h > star_limit) screen.plot_point(star.right_h, star.right_v, star_colour);
  }
  return 0;
}

// Shares start on a multiple of 16 stars, so that the points of two
// threads never share a 64-byte line.
constexpr int stars_per_line = 16;
constexpr PaletteIndex star_palette_index = star_colour;

SharedFrame::SharedFrame(WorkerPool& pool, int min_stars_per_part)
    : pool_(pool),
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
    f.screen_->paint_marks(f.masks_.data(), static_cast<std::size_t>(f.count_), p.first_row, p.last_row,
                           star_palette_index);
    return;
  }
  float* const xs = &f.xs_[offset];
  float* const ys = &f.ys_[offset];
#ifdef TORVAN_SIMD128_FRAME
  p.vouched = collect_simd128(*f.stars_, p.first, p.last, f.centre_, origins, xs, ys);
#else
#ifdef TORVAN_X86
  if (frame_kernel_available(FrameKernel::avx2)) {
    p.vouched = collect_avx2(*f.stars_, p.first, p.last, f.centre_, xs, ys);
  } else
#endif
  {
    p.vouched = collect_portable(*f.stars_, p.first, p.last, f.centre_, xs, ys);
  }
#endif
  if (p.vouched) {
    f.screen_->mark_points(f.masks_[static_cast<std::size_t>(part)], xs, ys,
                           2 * static_cast<std::size_t>(p.last - p.first + 1));
  }
}

std::uint32_t SharedFrame::render(DisplaySurface& screen, const SimulationState& state) {
  const int n = state.star_count;
  const int count = std::clamp(n / min_stars_per_part_, 1, static_cast<int>(parts_.size()));
  if (count == 1 || n > max_star_count) return render_frame_with(best_frame_kernel(), screen, state);
  const Vec3 centre = draw_frame_head(screen, state);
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
  centre_ = centre;
  phase_ = Phase::collect;
  pool_.run(&SharedFrame::run_part, this, count);
  bool vouched = true;
  for (int part = 0; part < count; ++part) vouched = vouched && parts_[static_cast<std::size_t>(part)].vouched;
  if (vouched) {
    phase_ = Phase::paint;
    pool_.run(&SharedFrame::run_part, this, count);
    return 0;
  }
  // Rare: a star that must be drawn by the plain path, perhaps to raise an
  // error after exactly the stars before it; none has been plotted yet.
  const FrameKernel kernel = best_frame_kernel();
#ifdef TORVAN_X86
  if (kernel == FrameKernel::avx2) return stars_avx2(screen, state.stars, n, centre);
#endif
#ifdef TORVAN_SIMD128_FRAME
  if (kernel == FrameKernel::simd128) return stars_simd128(screen, state.stars, 1, n, centre);
#endif
  if (kernel == FrameKernel::portable) return stars_portable(screen, state.stars, 1, n, centre);
  for (std::int16_t k = 1; k <= n; ++k) plain_star(screen, state.stars, k, centre);
  return 0;
}

}  // namespace torvan
