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

// The frame's constants in lanes.
struct InDouble {
  v128_t centre[3], minus_centre[3];
  v128_t horizontal_origin[2], vertical_origin[2];
  int horizontal[2], vertical[2];
};

// Two stars' panel values in double, and all ones in the lanes whose
// operations were all exact.
struct TwoStars {
  v128_t h[2], v[2], exact;
};
inline TwoStars two_in_double(const v128_t (&at)[3], const InDouble& c) {
  TwoStars t;
  v128_t d[3];
  for (int a = 0; a < 3; ++a) d[a] = wasm_f64x2_sub(at[a], c.centre[a]);
  t.exact = wasm_v128_and(wasm_v128_and(exact_sums(at[0], c.minus_centre[0], d[0]),
                                        exact_sums(at[1], c.minus_centre[1], d[1])),
                          exact_sums(at[2], c.minus_centre[2], d[2]));
  for (int p = 0; p < 2; ++p) {
    const v128_t dh = d[c.horizontal[p]], dv = d[c.vertical[p]];
    t.h[p] = wasm_f64x2_add(dh, c.horizontal_origin[p]);
    t.v[p] = wasm_f64x2_add(dv, c.vertical_origin[p]);
    t.exact = wasm_v128_and(t.exact, wasm_v128_and(exact_sums(dh, c.horizontal_origin[p], t.h[p]),
                                                   exact_sums(dv, c.vertical_origin[p], t.v[p])));
  }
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

struct Limits {
  v128_t side[2], limit[2], not_drawn;
};

// Four stars' points as singles, the horizontal ones with a NaN where the
// divider test leaves a point out; false when a star cannot be vouched for.
inline bool four_points(const v128_t (&at)[3], const InDouble& c, const Limits& l, v128_t (&x)[2],
                        v128_t (&v)[2]) {
  const TwoStars low = two_in_double({low_half(at[0]), low_half(at[1]), low_half(at[2])}, c);
  const TwoStars high = two_in_double({high_half(at[0]), high_half(at[1]), high_half(at[2])}, c);
  v128_t vouched = wasm_i32x4_shuffle(low.exact, high.exact, 0, 2, 4, 6);  // one word a lane
  v128_t h[2];
  for (int p = 0; p < 2; ++p) {
    h[p] = as_singles(low.h[p], high.h[p]);
    v[p] = as_singles(low.v[p], high.v[p]);
    vouched = wasm_v128_and(vouched, wasm_v128_and(finite(h[p]), finite(v[p])));
  }
  for (int p = 0; p < 2; ++p) {
    x[p] = wasm_v128_bitselect(h[p], l.not_drawn, wasm_f32x4_lt(wasm_f32x4_mul(h[p], l.side[p]), l.limit[p]));
  }
  return wasm_i32x4_all_true(vouched);
}

}  // namespace

bool collect_simd128(const StarField& s, int first, int last, const float (&centre)[3], const PanelTable& panels,
                     float* xs, float* ys) {
  InDouble c;
  for (int a = 0; a < 3; ++a) {
    c.centre[a] = wasm_f64x2_splat(centre[a]);
    c.minus_centre[a] = wasm_f64x2_splat(-static_cast<double>(centre[a]));
  }
  Limits l;
  for (int p = 0; p < 2; ++p) {
    c.horizontal_origin[p] = wasm_f64x2_splat(panels.horizontal_origin[p]);
    c.vertical_origin[p] = wasm_f64x2_splat(panels.vertical_origin[p]);
    c.horizontal[p] = panels.horizontal[p];
    c.vertical[p] = panels.vertical[p];
    l.side[p] = wasm_f32x4_splat(panels.side[p]);
    l.limit[p] = wasm_f32x4_splat(panels.star_limit[p]);
  }
  l.not_drawn = wasm_f32x4_splat(std::numeric_limits<float>::quiet_NaN());
  const float* const p[3] = {s.x.data(), s.y.data(), s.z.data()};
  int k = first;
  for (; k + 3 <= last; k += 4, xs += 8, ys += 8) {
    const v128_t at[3] = {wasm_v128_load(p[0] + k - 1), wasm_v128_load(p[1] + k - 1), wasm_v128_load(p[2] + k - 1)};
    v128_t x[2], v[2];
    if (!four_points(at, c, l, x, v)) return false;
    wasm_v128_store(xs, wasm_i32x4_shuffle(x[0], x[1], 0, 4, 1, 5));
    wasm_v128_store(xs + 4, wasm_i32x4_shuffle(x[0], x[1], 2, 6, 3, 7));
    wasm_v128_store(ys, wasm_i32x4_shuffle(v[0], v[1], 0, 4, 1, 5));
    wasm_v128_store(ys + 4, wasm_i32x4_shuffle(v[0], v[1], 2, 6, 3, 7));
  }
  // The last few stars one at a time, each in every lane.
  for (; k <= last; ++k, xs += 2, ys += 2) {
    const v128_t at[3] = {wasm_f32x4_splat(p[0][k - 1]), wasm_f32x4_splat(p[1][k - 1]),
                          wasm_f32x4_splat(p[2][k - 1])};
    v128_t x[2], v[2];
    if (!four_points(at, c, l, x, v)) return false;
    xs[0] = wasm_f32x4_extract_lane(x[0], 0), xs[1] = wasm_f32x4_extract_lane(x[1], 0);
    ys[0] = wasm_f32x4_extract_lane(v[0], 0), ys[1] = wasm_f32x4_extract_lane(v[1], 0);
  }
  return true;
}

}  // namespace torvan
#endif
