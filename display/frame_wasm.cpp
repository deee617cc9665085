// frame.cpp's double arithmetic four stars at a time: the singles in one
// f32x4, the doubles in two f64x2 halves. WebAssembly rounds every
// operation to nearest and compares as IEEE does, so the test that each sum
// is exact (s - a == b and s - b == a) and the argument built on it hold lane
// by lane.
#include "display/frame_wasm.h"

#ifdef TORVAN_SIMD128_FRAME
#include <wasm_simd128.h>

#include <cmath>
#include <limits>

namespace torvan {
namespace {

inline v128_t exact_sums(v128_t a, v128_t b, v128_t sum) {
  return wasm_v128_and(wasm_f64x2_eq(wasm_f64x2_sub(sum, a), b), wasm_f64x2_eq(wasm_f64x2_sub(sum, b), a));
}

struct InDouble {
  v128_t x, y, z, minus_x, minus_y, minus_z, left, right, vertical;
};

// Two stars' panel values in double, and all ones in the lanes whose
// operations were all exact.
struct TwoStars {
  v128_t lh, lv, rh, rv, exact;
};
inline TwoStars two_in_double(v128_t x, v128_t y, v128_t z, const InDouble& c) {
  TwoStars t;
  const v128_t dx = wasm_f64x2_sub(x, c.x), dy = wasm_f64x2_sub(y, c.y), dz = wasm_f64x2_sub(z, c.z);
  t.lh = wasm_f64x2_add(dx, c.left), t.lv = wasm_f64x2_add(dy, c.vertical);
  t.rh = wasm_f64x2_add(dx, c.right), t.rv = wasm_f64x2_add(dz, c.vertical);
  t.exact = wasm_v128_and(wasm_v128_and(exact_sums(x, c.minus_x, dx), exact_sums(y, c.minus_y, dy)),
                          wasm_v128_and(exact_sums(z, c.minus_z, dz), exact_sums(dx, c.left, t.lh)));
  t.exact = wasm_v128_and(t.exact, wasm_v128_and(exact_sums(dy, c.vertical, t.lv),
                                                 wasm_v128_and(exact_sums(dx, c.right, t.rh),
                                                               exact_sums(dz, c.vertical, t.rv))));
  return t;
}

inline v128_t low_half(v128_t singles) { return wasm_f64x2_promote_low_f32x4(singles); }
inline v128_t high_half(v128_t singles) {
  return wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(singles, singles, 2, 3, 2, 3));
}
inline v128_t as_singles(v128_t low, v128_t high) {
  return wasm_i32x4_shuffle(wasm_f32x4_demote_f64x2_zero(low), wasm_f32x4_demote_f64x2_zero(high), 0, 1, 4, 5);
}
inline v128_t finite(v128_t singles) {
  return wasm_f32x4_lt(wasm_f32x4_abs(singles), wasm_f32x4_splat(std::numeric_limits<float>::infinity()));
}

}  // namespace

bool collect_simd128(const StarField& s, int first, int last, const Vec3& centre, const PanelOrigins& origins,
                     float* xs, float* ys) {
  const InDouble c = {wasm_f64x2_splat(centre.x),
                      wasm_f64x2_splat(centre.y),
                      wasm_f64x2_splat(centre.z),
                      wasm_f64x2_splat(-static_cast<double>(centre.x)),
                      wasm_f64x2_splat(-static_cast<double>(centre.y)),
                      wasm_f64x2_splat(-static_cast<double>(centre.z)),
                      wasm_f64x2_splat(origins.left),
                      wasm_f64x2_splat(origins.right),
                      wasm_f64x2_splat(origins.vertical)};
  const v128_t limit = wasm_f32x4_splat(origins.star_limit);
  const v128_t not_drawn = wasm_f32x4_splat(std::numeric_limits<float>::quiet_NaN());
  // A star array's values lie one after another from star 1 on; only the
  // mutable index hands out a reference to them. Nothing is written through it.
  const float* const px = &const_cast<StarArray&>(s.x)[1];
  const float* const py = &const_cast<StarArray&>(s.y)[1];
  const float* const pz = &const_cast<StarArray&>(s.z)[1];
  int k = first;
  for (; k + 3 <= last; k += 4, xs += 8, ys += 8) {
    const v128_t x = wasm_v128_load(px + k - 1), y = wasm_v128_load(py + k - 1), z = wasm_v128_load(pz + k - 1);
    const TwoStars low = two_in_double(low_half(x), low_half(y), low_half(z), c);
    const TwoStars high = two_in_double(high_half(x), high_half(y), high_half(z), c);
    const v128_t lh = as_singles(low.lh, high.lh), lv = as_singles(low.lv, high.lv);
    const v128_t rh = as_singles(low.rh, high.rh), rv = as_singles(low.rv, high.rv);
    const v128_t exact = wasm_i32x4_shuffle(low.exact, high.exact, 0, 2, 4, 6);  // one word a lane
    const v128_t vouched = wasm_v128_and(exact, wasm_v128_and(wasm_v128_and(finite(lh), finite(lv)),
                                                              wasm_v128_and(finite(rh), finite(rv))));
    if (!wasm_i32x4_all_true(vouched)) return false;
    const v128_t left_x = wasm_v128_bitselect(lh, not_drawn, wasm_f32x4_lt(lh, limit));
    const v128_t right_x = wasm_v128_bitselect(rh, not_drawn, wasm_f32x4_gt(rh, limit));
    wasm_v128_store(xs, wasm_i32x4_shuffle(left_x, right_x, 0, 4, 1, 5));
    wasm_v128_store(xs + 4, wasm_i32x4_shuffle(left_x, right_x, 2, 6, 3, 7));
    wasm_v128_store(ys, wasm_i32x4_shuffle(lv, rv, 0, 4, 1, 5));
    wasm_v128_store(ys + 4, wasm_i32x4_shuffle(lv, rv, 2, 6, 3, 7));
  }
  // The last few stars, one lane each of a group filled with the last star.
  for (; k <= last; ++k, xs += 2, ys += 2) {
    const auto i = static_cast<std::int16_t>(k);
    const v128_t x = wasm_f32x4_splat(s.x[i]), y = wasm_f32x4_splat(s.y[i]), z = wasm_f32x4_splat(s.z[i]);
    const TwoStars t = two_in_double(low_half(x), low_half(y), low_half(z), c);
    const v128_t lh = as_singles(t.lh, t.lh), lv = as_singles(t.lv, t.lv);
    const v128_t rh = as_singles(t.rh, t.rh), rv = as_singles(t.rv, t.rv);
    const v128_t vouched = wasm_v128_and(wasm_i32x4_shuffle(t.exact, t.exact, 0, 2, 0, 2),
                                         wasm_v128_and(wasm_v128_and(finite(lh), finite(lv)),
                                                       wasm_v128_and(finite(rh), finite(rv))));
    if (!wasm_i32x4_all_true(vouched)) return false;
    const float left = wasm_f32x4_extract_lane(lh, 0), right = wasm_f32x4_extract_lane(rh, 0);
    xs[0] = left < origins.star_limit ? left : std::numeric_limits<float>::quiet_NaN();
    ys[0] = wasm_f32x4_extract_lane(lv, 0);
    xs[1] = right > origins.star_limit ? right : std::numeric_limits<float>::quiet_NaN();
    ys[1] = wasm_f32x4_extract_lane(rv, 0);
  }
  return true;
}

}  // namespace torvan
#endif
