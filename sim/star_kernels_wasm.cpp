// The AVX2 kernel's arithmetic in WebAssembly's vectors: the singles of four
// stars in one f32x4, their doubles in two f64x2 halves. Every operation is
// the one the scalar kernel makes, in the same order (WebAssembly rounds each
// to nearest, keeps subnormals and has no fused multiply-add in this set), so
// the argument of star_kernels.cpp holds lane by lane; only a NaN's bits may
// differ, and a NaN never reaches a store: it fails the guard or the store
// check. The step length's products are scaled back and compared as there.
#include "sim/star_kernels_wasm.h"

#ifdef TORVAN_SIMD128
#include <wasm_simd128.h>

#include <cmath>
#include <limits>

#include "sim/star_kernels.h"

namespace torvan {
namespace {

constexpr std::int64_t below_single_mask = (std::int64_t{1} << 29) - 1;
constexpr std::int64_t halfway = std::int64_t{1} << 28;
constexpr std::int64_t window = static_cast<std::int64_t>(guard_window_ulps);
constexpr double smallest_normal_single = 0x1p-126;

// The guard's constants, made once before the loop from a zero the compiler
// cannot see through, so that they arrive as variables, which the engine
// keeps in registers: constants it builds anew at every use (measured: the
// step some 7% faster in Node).
struct GuardConstants {
  v128_t offset, mask, near, magnitude, smallest, zero;
};
volatile std::int64_t opaque_zero = 0;
GuardConstants guard_constants() {
  const std::int64_t o = opaque_zero;
  return {wasm_i64x2_splat(halfway + window + o), wasm_i64x2_splat(below_single_mask + o),
          wasm_i64x2_splat(2 * window + 1 + o), wasm_i64x2_splat(std::numeric_limits<std::int64_t>::max() - o),
          wasm_f64x2_splat(smallest_normal_single + static_cast<double>(o)), wasm_i64x2_splat(o)};
}

// All ones in a lane whose value could round to another single than the
// extended result's (guard_passes, lane by lane).
inline v128_t guard_failures_of(v128_t v, const GuardConstants& g) {
  const v128_t shifted = wasm_v128_and(wasm_i64x2_add(v, g.offset), g.mask);
  const v128_t near_halfway = wasm_i64x2_gt(g.near, shifted);
  const v128_t normal = wasm_f64x2_ge(wasm_v128_and(v, g.magnitude), g.smallest);
  const v128_t zero = wasm_f64x2_eq(v, g.zero);
  return wasm_v128_or(near_halfway, wasm_v128_not(wasm_v128_or(normal, zero)));
}

inline v128_t pull_in_double(v128_t mass, v128_t dx, v128_t dy, v128_t dz, v128_t softening) {
  const v128_t s = wasm_f64x2_add(
      wasm_f64x2_add(wasm_f64x2_add(wasm_f64x2_mul(dx, dx), wasm_f64x2_mul(dy, dy)), wasm_f64x2_mul(dz, dz)),
      softening);
  return wasm_f64x2_div(mass, wasm_f64x2_mul(s, wasm_f64x2_sqrt(s)));
}

inline v128_t low_half(v128_t singles) { return wasm_f64x2_promote_low_f32x4(singles); }
inline v128_t high_half(v128_t singles) {
  return wasm_f64x2_promote_low_f32x4(wasm_i32x4_shuffle(singles, singles, 2, 3, 2, 3));
}
inline v128_t as_singles(v128_t low, v128_t high) {
  return wasm_i32x4_shuffle(wasm_f32x4_demote_f64x2_zero(low), wasm_f32x4_demote_f64x2_zero(high), 0, 1, 4, 5);
}
inline v128_t through_single(v128_t v) { return wasm_f64x2_promote_low_f32x4(wasm_f32x4_demote_f64x2_zero(v)); }

struct Centres {
  v128_t t_x, t_y, t_z, i_x, i_y, i_z;  // singles
  v128_t target_mass, intruder_mass, softening;  // doubles
};

// Two stars' accelerations in double from their singles' differences to the
// centres, and the guard's failures of their pulls and accelerations.
struct Accelerations {
  v128_t ax, ay, az, failures;
};
inline Accelerations two_in_double(const Centres& c, const GuardConstants& g, v128_t dtx, v128_t dty, v128_t dtz, v128_t dix, v128_t diy,
                                   v128_t diz) {
  const v128_t pt = pull_in_double(c.target_mass, dtx, dty, dtz, c.softening);
  const v128_t pi = pull_in_double(c.intruder_mass, dix, diy, diz, c.softening);
  const v128_t fpt = through_single(pt), fpi = through_single(pi);
  Accelerations a;
  a.ax = wasm_f64x2_add(wasm_f64x2_mul(fpt, dtx), wasm_f64x2_mul(fpi, dix));
  a.ay = wasm_f64x2_add(wasm_f64x2_mul(fpt, dty), wasm_f64x2_mul(fpi, diy));
  a.az = wasm_f64x2_add(wasm_f64x2_mul(fpt, dtz), wasm_f64x2_mul(fpi, diz));
  a.failures = wasm_v128_or(wasm_v128_or(guard_failures_of(pt, g), guard_failures_of(pi, g)),
                            wasm_v128_or(wasm_v128_or(guard_failures_of(a.ax, g), guard_failures_of(a.ay, g)),
                                         guard_failures_of(a.az, g)));
  return a;
}

// Rare, and out of the loop: four stars of which some failed, taken again
// by the one-star kernel, which gives the passing ones the same singles,
// lets an exact sum pass and hands the rest to advance_star in index order.
__attribute__((noinline)) std::uint32_t four_one_by_one(StarField& s, int first, const PointMass& target,
                                                         const PointMass& intruder, float softening, float h) {
  return advance_star_range(StarKernel::portable, s, first, first + 3, target, intruder, softening, h);
}

// A single times the step length, with the lanes where the product was not
// exact (it does not come back when multiplied by the inverse) marked in
// inexact.
inline v128_t scaled_by(v128_t v, v128_t h, v128_t inverse, v128_t& inexact) {
  const v128_t product = wasm_f32x4_mul(v, h);
  inexact = wasm_v128_or(inexact, wasm_f32x4_ne(wasm_f32x4_mul(product, inverse), v));
  return product;
}

template <bool scaled>
std::uint32_t advance_in_fours(StarField& s, int first, int last, const PointMass& target,
                               const PointMass& intruder, float softening, float step_length) {
  float* const px = &s.x[1];
  float* const py = &s.y[1];
  float* const pz = &s.z[1];
  float* const pvx = &s.vx[1];
  float* const pvy = &s.vy[1];
  float* const pvz = &s.vz[1];
  const Centres c = {wasm_f32x4_splat(target.position.x),   wasm_f32x4_splat(target.position.y),
                     wasm_f32x4_splat(target.position.z),   wasm_f32x4_splat(intruder.position.x),
                     wasm_f32x4_splat(intruder.position.y), wasm_f32x4_splat(intruder.position.z),
                     wasm_f64x2_splat(target.mass),         wasm_f64x2_splat(intruder.mass),
                     wasm_f64x2_splat(softening)};
  const v128_t infinity = wasm_f32x4_splat(INFINITY);
  const GuardConstants g = guard_constants();
  const v128_t h = wasm_f32x4_splat(step_length), inverse = wasm_f32x4_splat(1.0f / step_length);

  std::uint32_t fallbacks = 0;
  int i = first - 1;  // 0-based from here on
  for (; i + 4 <= last; i += 4) {
    const v128_t x = wasm_v128_load(px + i), y = wasm_v128_load(py + i), z = wasm_v128_load(pz + i);
    const v128_t ttx = wasm_f32x4_sub(c.t_x, x), tty = wasm_f32x4_sub(c.t_y, y), ttz = wasm_f32x4_sub(c.t_z, z);
    const v128_t tix = wasm_f32x4_sub(c.i_x, x), tiy = wasm_f32x4_sub(c.i_y, y), tiz = wasm_f32x4_sub(c.i_z, z);
    const Accelerations low = two_in_double(c, g, low_half(ttx), low_half(tty), low_half(ttz), low_half(tix),
                                            low_half(tiy), low_half(tiz));
    const Accelerations high = two_in_double(c, g, high_half(ttx), high_half(tty), high_half(ttz), high_half(tix),
                                             high_half(tiy), high_half(tiz));
    v128_t ax = as_singles(low.ax, high.ax), ay = as_singles(low.ay, high.ay), az = as_singles(low.az, high.az);
    v128_t inexact = wasm_i32x4_splat(0);
    if constexpr (scaled) {
      ax = scaled_by(ax, h, inverse, inexact), ay = scaled_by(ay, h, inverse, inexact);
      az = scaled_by(az, h, inverse, inexact);
    }
    const v128_t vx = wasm_f32x4_add(wasm_v128_load(pvx + i), ax);
    const v128_t vy = wasm_f32x4_add(wasm_v128_load(pvy + i), ay);
    const v128_t vz = wasm_f32x4_add(wasm_v128_load(pvz + i), az);
    v128_t dx = vx, dy = vy, dz = vz;
    if constexpr (scaled) {
      dx = scaled_by(vx, h, inverse, inexact), dy = scaled_by(vy, h, inverse, inexact);
      dz = scaled_by(vz, h, inverse, inexact);
    }
    const v128_t nx = wasm_f32x4_add(x, dx), ny = wasm_f32x4_add(y, dy), nz = wasm_f32x4_add(z, dz);
    // The store check: the three new positions summed are finite in every lane.
    const v128_t finite = wasm_f32x4_lt(wasm_f32x4_abs(wasm_f32x4_add(wasm_f32x4_add(nx, ny), nz)), infinity);
    const v128_t failed =
        wasm_v128_or(wasm_v128_or(wasm_v128_not(finite), inexact), wasm_v128_or(low.failures, high.failures));
    if (__builtin_expect(wasm_v128_any_true(failed), 0)) {
      fallbacks += four_one_by_one(s, i + 1, target, intruder, softening, step_length);
      continue;
    }
    wasm_v128_store(pvx + i, vx), wasm_v128_store(pvy + i, vy), wasm_v128_store(pvz + i, vz);
    wasm_v128_store(px + i, nx), wasm_v128_store(py + i, ny), wasm_v128_store(pz + i, nz);
  }
  return fallbacks + (i < last ? advance_star_range(StarKernel::portable, s, i + 1, last, target, intruder,
                                                    softening, step_length)
                               : 0);
}

}  // namespace

std::uint32_t advance_simd128(StarField& s, int first, int last, const PointMass& target,
                              const PointMass& intruder, float softening, float step_length) {
  return step_length == 1.0f ? advance_in_fours<false>(s, first, last, target, intruder, softening, step_length)
                             : advance_in_fours<true>(s, first, last, target, intruder, softening, step_length);
}

unsigned simd128_guard_failures(const double (&values)[2]) {
  return wasm_i64x2_bitmask(guard_failures_of(wasm_v128_load(values), guard_constants()));
}

}  // namespace torvan
#endif
