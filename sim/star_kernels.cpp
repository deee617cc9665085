// The stars' part of a step, computed in single and double precision rather
// than in the extended format, yet storing the same singles as advance_star.
// Why that holds, for each stored value of a star:
//
// 1. Differences and sums of two singles (to_target, to_intruder, v + a,
//    x + v). advance_star forms them in the extended format and rounds the
//    result to single. Rounding twice is harmless when the first format has at
//    least 2p + 2 bits for a p-bit second one (64 >= 2 x 24 + 2), so the
//    result is the correctly rounded single operation: one float operation
//    here gives the same single, overflow to infinity included.
//
// 2. The pulls, mass / (s * sqrt(s)) with s = ((x*x + y*y) + z*z) + 2.0.
//    Each square of a single is exact in double (48 bits). Every term of s is
//    positive, so each of its three roundings adds at most u to its relative
//    error (u = 2^-53 in double, 2^-64 in the extended format): s is within
//    3u. s^1.5 carries 1.5 times that, 4.5u, and the rounded square root, the
//    rounded product and the rounded division add u each: the double pull is
//    within 7.5u (plus terms in u^2) of the exact pull, and the extended one,
//    computed the same way, within 7.5 x 2^-64. Relative to the double result
//    one unit in its last place is more than 2^-53, so the two differ by less
//    than 8 units in the last place of the double. Neither can underflow or
//    overflow in double: s lies between 2 and about 4e77. A square of a
//    single is exact in double, so the vector kernels may add it with a
//    fused multiply-add: the one rounding is that of the sum, as before.
//
// 3. The accelerations, pull_t * d_t + pull_i * d_i of four singles. The
//    products are exact in double and in extended; the one rounded sum puts
//    the double within half a unit in its last place of the exact value, the
//    extended one within 2^-64 relative: less than 2 units apart. Fused or
//    not, the double sum of two exact products rounds once.
//
// 4. So the double result rounds to the same single as the extended one unless
//    a point halfway between two singles lies between them. The guard rejects
//    any result within guard_window_ulps (64, eight times the larger bound) of
//    such a point: the low 29 bits of the double's significand are the bits
//    below a single's, and halfway is 2^28 there. Near the edges of the single
//    range the grid is different: a result below the smallest normal single
//    (other than an exact zero, which both formats give alike) fails the
//    guard, and one that rounds to infinity fails the store check.
//
// 5. An acceleration that the double sum gives exactly needs no guard: the
//    extended sum is exact too, and both round the same exact value.
//
// 6. The step length h, 1 or 1/N with N a power of two up to 64, scales the
//    velocity change and the drift: advance_star forms v + a*h and x + v*h,
//    the product exact in the extended format. Here the product is formed in
//    single and multiplied back by N, which is exact (a power of two, and the
//    result no larger than the single the product came from). Where that
//    gives the single again, the product was exact: a single, so the sum is
//    one of two singles and 1 holds for it. A product that fell below the
//    smallest normal single and lost bits there does not come back; its star
//    goes to the plain path, as does one whose value is not a number. At h =
//    1 the product is the single itself and the vector kernels skip it.
//
// A star whose guard or store check fails is recomputed by advance_star, in
// index order, which also raises "Overflow" exactly where the plain loop does.
// The store check looks at the three new positions alone, summed: their sum
// is finite when all of them are, and a sum that overflows merely sends a
// good star to the plain path. Every other stored single that is no finite
// single shows there: a difference that overflows (or a position that is
// infinite or not a number) makes s infinite or NaN, the pull 0 or NaN, and
// its product with the difference, so the acceleration, NaN; a pull or an
// acceleration that is NaN makes the new velocity and the new position NaN;
// an acceleration or a velocity that overflows makes the new velocity, and so
// the new position, infinite or NaN; and a pull cannot overflow (it is at
// most mass / softening^1.5). So the vector kernels' guards may let a NaN
// through: the store check catches it.
//
// The vector kernels compute each group of stars without storing anything
// and store the group only when every star in it passed; a group with a
// failure is taken again star by star with the one-star path, which keeps the
// index order of the plain loop for the stars that go to advance_star.
#include "sim/star_kernels.h"

// The eight-star kernel exists only where the processor family has AVX2;
// elsewhere (the browser's WebAssembly among them) the block kernel serves.
#if defined(__x86_64__) || defined(__i386__)
#define TORVAN_X86 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/bit_cast.h"
#include "base/processor.h"
#include "base/fatal_error.h"
#include "base/kernel_checks.h"
#include "sim/star_kernel_eight.h"
#include "sim/star_kernels_wasm.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"

namespace torvan {
namespace {

constexpr std::uint64_t below_single_mask = (std::uint64_t{1} << 29) - 1;
constexpr std::uint64_t halfway = std::uint64_t{1} << 28;
constexpr double smallest_normal_single = 0x1p-126;

// The softening must be positive for the error bound of the pulls (no
// cancellation in s), and at least 1 so that no pull exceeds its mass and
// every pull's single is finite; the model's is 2.0.
bool bounds_hold(float softening) { return softening >= 1.0f && std::isfinite(softening); }

// The lengths whose products the kernels scale back exactly: 1/N for N a power
// of two up to max_substeps. Any other goes to advance_star.
bool valid_step_length(float h) {
  if (!(h > 0.0f && h <= 1.0f)) return false;
  int exponent = 0;
  const bool power_of_two = std::frexp(h, &exponent) == 0.5f;
  return power_of_two && 1 - exponent < 16 && valid_substeps(1LL << (1 - exponent));
}

inline double pull_in_double(double mass, double dx, double dy, double dz, double softening) {
  const double s = ((dx * dx + dy * dy) + dz * dz) + softening;
  return mass / (s * std::sqrt(s));
}

// An acceleration that the double sum gives exactly is what the extended sum
// gives too, so it rounds alike whatever its distance from halfway; the error
// of the sum, found exactly as in Knuth's two-sum, tells.
inline bool sum_is_exact(double a, double b, double sum) {
  const double b_part = sum - a;
  const double a_part = sum - b_part;
  return (a - a_part) + (b - b_part) == 0.0;
}

// Star k in single and double precision; false when it had to be handed to
// advance_star instead.
bool advance_in_double(StarField& s, std::int16_t k, const PointMass& target, const PointMass& intruder,
                       float softening, float h, float inverse) {
  const float x = s.x[k], y = s.y[k], z = s.z[k];
  const float ttx = target.position.x - x, tty = target.position.y - y, ttz = target.position.z - z;
  const float tix = intruder.position.x - x, tiy = intruder.position.y - y, tiz = intruder.position.z - z;
  const double pt = pull_in_double(target.mass, ttx, tty, ttz, softening);
  const double pi = pull_in_double(intruder.mass, tix, tiy, tiz, softening);
  const double fpt = static_cast<float>(pt), fpi = static_cast<float>(pi);
  const double tx = fpt * ttx, ty = fpt * tty, tz = fpt * ttz;
  const double ix = fpi * tix, iy = fpi * tiy, iz = fpi * tiz;
  const double ax = tx + ix, ay = ty + iy, az = tz + iz;
  const float fax = static_cast<float>(ax), fay = static_cast<float>(ay), faz = static_cast<float>(az);
  const float hax = fax * h, hay = fay * h, haz = faz * h;
  const float vx = s.vx[k] + hax, vy = s.vy[k] + hay, vz = s.vz[k] + haz;
  const float hvx = vx * h, hvy = vy * h, hvz = vz * h;
  const float nx = x + hvx, ny = y + hvy, nz = z + hvz;
  const bool scaled_exactly = hax * inverse == fax && hay * inverse == fay && haz * inverse == faz &&
                              hvx * inverse == vx && hvy * inverse == vy && hvz * inverse == vz;
  if (!std::isfinite(nx + ny + nz) || !scaled_exactly || !guard_passes(pt) || !guard_passes(pi) ||
      !(guard_passes(ax) || sum_is_exact(tx, ix, ax)) || !(guard_passes(ay) || sum_is_exact(ty, iy, ay)) ||
      !(guard_passes(az) || sum_is_exact(tz, iz, az))) {
    advance_star(s, k, target, intruder, softening, h);
    return false;
  }
  s.vx[k] = vx, s.vy[k] = vy, s.vz[k] = vz;
  s.x[k] = nx, s.y[k] = ny, s.z[k] = nz;
  return true;
}

// The guard of the block kernel, as the eight-star kernel makes it (see
// guard_lanes there), on the two 32-bit halves of the double: nonzero when
// the value is within the window of halfway, or is nonzero yet below the
// smallest normal single.
inline std::uint32_t guard_fails(double value) {
  const std::uint64_t bits = bit_cast<std::uint64_t>(value);
  const std::uint32_t near = (static_cast<std::uint32_t>(bits) & static_cast<std::uint32_t>(below_single_mask)) -
                             static_cast<std::uint32_t>(halfway - guard_window_ulps);
  const std::uint32_t tiny = (static_cast<std::uint32_t>(bits >> 32) & 0x7fffffffu) - 1;
  return (near < 2 * guard_window_ulps + 1) | (tiny < 0x380fffffu);
}

constexpr int block_size = 256;

struct Centres {
  float tx, ty, tz, ix, iy, iz;
  double target_mass, intruder_mass, softening;
  float h, inverse;  // the step length and its inverse
};

// A block of stars in single and double precision, written to out and not
// to the stars, with failed[k] nonzero where star k must be taken again.
// Nothing here aliases and nothing branches, so the compiler vectorises it.
struct BlockOut {
  float vx[block_size], vy[block_size], vz[block_size], x[block_size], y[block_size], z[block_size];
  std::uint32_t failed[block_size];
};

template <bool scaled>
inline void block_in_double(const float* __restrict x, const float* __restrict y, const float* __restrict z,
                            const float* __restrict vx, const float* __restrict vy, const float* __restrict vz,
                            int n, const Centres c, BlockOut* __restrict out) {
  for (int k = 0; k < n; ++k) {
    const float ttx = c.tx - x[k], tty = c.ty - y[k], ttz = c.tz - z[k];
    const float tix = c.ix - x[k], tiy = c.iy - y[k], tiz = c.iz - z[k];
    const double pt = pull_in_double(c.target_mass, ttx, tty, ttz, c.softening);
    const double pi = pull_in_double(c.intruder_mass, tix, tiy, tiz, c.softening);
    const double fpt = static_cast<float>(pt), fpi = static_cast<float>(pi);
    const double ax = fpt * ttx + fpi * tix, ay = fpt * tty + fpi * tiy, az = fpt * ttz + fpi * tiz;
    const float fax = static_cast<float>(ax), fay = static_cast<float>(ay), faz = static_cast<float>(az);
    float nvx, nvy, nvz, nx, ny, nz;
    std::uint32_t inexact = 0;
    if constexpr (scaled) {
      const float hax = fax * c.h, hay = fay * c.h, haz = faz * c.h;
      nvx = vx[k] + hax, nvy = vy[k] + hay, nvz = vz[k] + haz;
      const float hvx = nvx * c.h, hvy = nvy * c.h, hvz = nvz * c.h;
      nx = x[k] + hvx, ny = y[k] + hvy, nz = z[k] + hvz;
      inexact = static_cast<std::uint32_t>(hax * c.inverse != fax) | (hay * c.inverse != fay) |
                (haz * c.inverse != faz) | (hvx * c.inverse != nvx) | (hvy * c.inverse != nvy) |
                (hvz * c.inverse != nvz);
    } else {
      nvx = vx[k] + fax, nvy = vy[k] + fay, nvz = vz[k] + faz;
      nx = x[k] + nvx, ny = y[k] + nvy, nz = z[k] + nvz;
    }
    const std::uint32_t finite = std::fabs(nx + ny + nz) <= FLT_MAX;
    out->vx[k] = nvx, out->vy[k] = nvy, out->vz[k] = nvz, out->x[k] = nx, out->y[k] = ny, out->z[k] = nz;
    out->failed[k] = guard_fails(pt) | guard_fails(pi) | guard_fails(ax) | guard_fails(ay) | guard_fails(az) |
                     (finite ^ 1) | inexact;
  }
}

// A block at a time; a star that failed is taken again on its own, in index
// order, where an exact sum may still pass and the rest go to advance_star.
std::uint32_t advance_portable(StarField& s, int first, int last, const PointMass& target,
                               const PointMass& intruder, float softening, float h) {
  const Centres c{target.position.x,   target.position.y,   target.position.z, intruder.position.x,
                  intruder.position.y, intruder.position.z, target.mass,       intruder.mass,
                  softening,           h,                   1.0f / h};
  BlockOut out;
  std::uint32_t fallbacks = 0;
  for (int from = first; from <= last; from += block_size) {
    const int n = std::min(block_size, last - from + 1);
    const auto k0 = static_cast<std::int16_t>(from);
    if (h == 1.0f) {
      block_in_double<false>(&s.x[k0], &s.y[k0], &s.z[k0], &s.vx[k0], &s.vy[k0], &s.vz[k0], n, c, &out);
    } else {
      block_in_double<true>(&s.x[k0], &s.y[k0], &s.z[k0], &s.vx[k0], &s.vy[k0], &s.vz[k0], n, c, &out);
    }
    std::uint32_t any_failed = 0;
    for (int k = 0; k < n; ++k) any_failed |= out.failed[k];
    if (__builtin_expect(any_failed == 0, 1)) {
      const auto bytes = static_cast<std::size_t>(n) * sizeof(float);
      std::memcpy(&s.vx[k0], out.vx, bytes), std::memcpy(&s.vy[k0], out.vy, bytes);
      std::memcpy(&s.vz[k0], out.vz, bytes), std::memcpy(&s.x[k0], out.x, bytes);
      std::memcpy(&s.y[k0], out.y, bytes), std::memcpy(&s.z[k0], out.z, bytes);
      continue;
    }
    for (int k = 0; k < n; ++k) {
      const auto star = static_cast<std::int16_t>(from + k);
      if (out.failed[k]) {
        fallbacks += !advance_in_double(s, star, target, intruder, softening, c.h, c.inverse);
        continue;
      }
      s.vx[star] = out.vx[k], s.vy[star] = out.vy[k], s.vz[star] = out.vz[k];
      s.x[star] = out.x[k], s.y[star] = out.y[k], s.z[star] = out.z[k];
    }
  }
  return fallbacks;
}

#ifdef TORVAN_X86
// With the fused multiply-add, which every AVX2 processor but a rare few has:
// the kernel is offered only where both are.
#define TORVAN_AVX2 __attribute__((target("avx2,fma")))

TORVAN_AVX2 inline __m256d pull_in_double(__m256d mass, __m256d dx, __m256d dy, __m256d dz, __m256d softening) {
  const __m256d s = _mm256_add_pd(
      _mm256_fmadd_pd(dz, dz, _mm256_fmadd_pd(dy, dy, _mm256_mul_pd(dx, dx))), softening);
  return _mm256_div_pd(mass, _mm256_mul_pd(s, _mm256_sqrt_pd(s)));
}

// A pull rounded to single and back, in two integer steps rather than two
// conversions: half a unit of the single added to the magnitude's bits and
// the bits below a single's cleared round to nearest, carry into the exponent
// included, wherever it matters, as a pull that passes the guard is zero or a
// normal single's magnitude away from halfway, and below 2^128 (it is at most
// |mass| * (1 + 8 x 2^-53), the softening being at least 1). A pull that does
// not pass is taken again whatever comes of it here.
TORVAN_AVX2 inline __m256d through_single(__m256d v) {
  const __m256i bits = _mm256_add_epi64(_mm256_castpd_si256(v), _mm256_set1_epi64x(static_cast<long long>(halfway)));
  return _mm256_castsi256_pd(_mm256_andnot_si256(_mm256_set1_epi64x(static_cast<long long>(below_single_mask)), bits));
}

// Rare, and kept out of the loop so that the loop keeps its values in
// registers: a group of stars of which some failed, taken again one by one, where
// those that passed give the same singles again (the same operations in
// scalar form), an exact sum may still pass, and the rest go to advance_star.
__attribute__((noinline)) std::uint32_t one_by_one(StarField& s, int first, int count, const PointMass& target,
                                                    const PointMass& intruder, float softening, float h) {
  std::uint32_t fallbacks = 0;
  for (int k = first; k < first + count; ++k) {
    fallbacks += !advance_in_double(s, static_cast<std::int16_t>(k), target, intruder, softening, h, 1.0f / h);
  }
  return fallbacks;
}

// The guard of the eight-star kernel, on the two halves of each double as
// 32-bit lanes so that one lane-wise minimum gathers it over every guarded
// value: after the mask and the offset, a low half falls below 129 when the
// bits below a single's lie within the window of halfway, and a high half
// below 0x380fffff when the value is not zero yet below the smallest normal
// single. The high half alone decides that because no guarded value is a
// nonzero double below 2^-298: a pull is at least 2^-149 / 2^386 unless it
// is zero, and an acceleration is a sum of products of singles, a multiple
// of 2^-298. A NaN or an infinity passes here; the store check takes it.
TORVAN_AVX2 inline __m256i guard_lanes(__m256d v) {
  const __m256i mask = _mm256_set1_epi64x(0x7fffffff'1fffffffLL);
  const __m256i offset = _mm256_set1_epi64x(
      static_cast<long long>(0xffffffff'00000000ULL | ((0ULL - (halfway - guard_window_ulps)) & 0xffffffffULL)));
  return _mm256_add_epi32(_mm256_and_si256(_mm256_castpd_si256(v), mask), offset);
}

// Whether any lane of the gathered guard failed: unsigned, below its threshold.
TORVAN_AVX2 inline int guard_lanes_fail(__m256i lanes) {
  const __m256i below = _mm256_set1_epi64x(0x380ffffe'00000000LL | static_cast<long long>(2 * guard_window_ulps));
  return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(lanes, below), lanes));
}

// The accelerations of four stars from their differences to the centres,
// rounded to single, and the guard's lanes gathered over their pulls and
// accelerations.
struct FourAccelerations {
  __m128 x, y, z;
  __m256i guard;
};

TORVAN_AVX2 inline FourAccelerations accelerations(__m128 ttx, __m128 tty, __m128 ttz, __m128 tix, __m128 tiy,
                                                   __m128 tiz, __m256d target_mass, __m256d intruder_mass,
                                                   __m256d soft) {
  const __m256d dtx = _mm256_cvtps_pd(ttx), dty = _mm256_cvtps_pd(tty), dtz = _mm256_cvtps_pd(ttz);
  const __m256d dix = _mm256_cvtps_pd(tix), diy = _mm256_cvtps_pd(tiy), diz = _mm256_cvtps_pd(tiz);
  const __m256d pt = pull_in_double(target_mass, dtx, dty, dtz, soft);
  const __m256d pi = pull_in_double(intruder_mass, dix, diy, diz, soft);
  const __m256d fpt = through_single(pt), fpi = through_single(pi);
  const __m256d ax = _mm256_fmadd_pd(fpt, dtx, _mm256_mul_pd(fpi, dix));
  const __m256d ay = _mm256_fmadd_pd(fpt, dty, _mm256_mul_pd(fpi, diy));
  const __m256d az = _mm256_fmadd_pd(fpt, dtz, _mm256_mul_pd(fpi, diz));
  const __m256i guard =
      _mm256_min_epu32(_mm256_min_epu32(guard_lanes(pt), guard_lanes(pi)),
                       _mm256_min_epu32(_mm256_min_epu32(guard_lanes(ax), guard_lanes(ay)), guard_lanes(az)));
  return {_mm256_cvtpd_ps(ax), _mm256_cvtpd_ps(ay), _mm256_cvtpd_ps(az), guard};
}

// A single times the step length, with the lanes where the product was not
// exact (it does not come back when multiplied by the inverse) marked in
// inexact.
TORVAN_AVX2 inline __m256 scaled_by(__m256 v, __m256 h, __m256 inverse, __m256& inexact) {
  const __m256 product = _mm256_mul_ps(v, h);
  inexact = _mm256_or_ps(inexact, _mm256_cmp_ps(_mm256_mul_ps(product, inverse), v, _CMP_NEQ_UQ));
  return product;
}

template <bool scaled>
TORVAN_AVX2 std::uint32_t advance_avx2(StarField& s, int first, int last, const PointMass& target,
                                       const PointMass& intruder, float softening, float step_length) {
  float* const px = &s.x[1];
  float* const py = &s.y[1];
  float* const pz = &s.z[1];
  float* const pvx = &s.vx[1];
  float* const pvy = &s.vy[1];
  float* const pvz = &s.vz[1];
  const __m256 t_x = _mm256_set1_ps(target.position.x), t_y = _mm256_set1_ps(target.position.y),
               t_z = _mm256_set1_ps(target.position.z);
  const __m256 i_x = _mm256_set1_ps(intruder.position.x), i_y = _mm256_set1_ps(intruder.position.y),
               i_z = _mm256_set1_ps(intruder.position.z);
  const __m256d target_mass = _mm256_set1_pd(target.mass), intruder_mass = _mm256_set1_pd(intruder.mass);
  const __m256d soft = _mm256_set1_pd(softening);
  const __m256 infinity = _mm256_set1_ps(INFINITY);
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 h = _mm256_set1_ps(step_length), inverse = _mm256_set1_ps(1.0f / step_length);
  const std::ptrdiff_t end = last;

  std::uint32_t fallbacks = 0;
  std::ptrdiff_t i = first - 1;  // 0-based from here on
  // Eight stars a turn, as two fours in double between the singles' steps.
  for (; i + 8 <= end; i += 8) {
    const __m256 x = _mm256_loadu_ps(px + i), y = _mm256_loadu_ps(py + i), z = _mm256_loadu_ps(pz + i);
    const __m256 ttx = _mm256_sub_ps(t_x, x), tty = _mm256_sub_ps(t_y, y), ttz = _mm256_sub_ps(t_z, z);
    const __m256 tix = _mm256_sub_ps(i_x, x), tiy = _mm256_sub_ps(i_y, y), tiz = _mm256_sub_ps(i_z, z);
    const FourAccelerations low = accelerations(
        _mm256_castps256_ps128(ttx), _mm256_castps256_ps128(tty), _mm256_castps256_ps128(ttz),
        _mm256_castps256_ps128(tix), _mm256_castps256_ps128(tiy), _mm256_castps256_ps128(tiz), target_mass,
        intruder_mass, soft);
    const FourAccelerations high = accelerations(
        _mm256_extractf128_ps(ttx, 1), _mm256_extractf128_ps(tty, 1), _mm256_extractf128_ps(ttz, 1),
        _mm256_extractf128_ps(tix, 1), _mm256_extractf128_ps(tiy, 1), _mm256_extractf128_ps(tiz, 1), target_mass,
        intruder_mass, soft);
    __m256 ax = _mm256_set_m128(high.x, low.x), ay = _mm256_set_m128(high.y, low.y),
           az = _mm256_set_m128(high.z, low.z);
    __m256 inexact = _mm256_setzero_ps();
    if constexpr (scaled) {
      ax = scaled_by(ax, h, inverse, inexact), ay = scaled_by(ay, h, inverse, inexact);
      az = scaled_by(az, h, inverse, inexact);
    }
    const __m256 vx = _mm256_add_ps(_mm256_loadu_ps(pvx + i), ax);
    const __m256 vy = _mm256_add_ps(_mm256_loadu_ps(pvy + i), ay);
    const __m256 vz = _mm256_add_ps(_mm256_loadu_ps(pvz + i), az);
    __m256 dx = vx, dy = vy, dz = vz;
    if constexpr (scaled) {
      dx = scaled_by(vx, h, inverse, inexact), dy = scaled_by(vy, h, inverse, inexact);
      dz = scaled_by(vz, h, inverse, inexact);
    }
    const __m256 nx = _mm256_add_ps(x, dx), ny = _mm256_add_ps(y, dy), nz = _mm256_add_ps(z, dz);

    const __m256 not_finite = _mm256_or_ps(
        inexact,
        _mm256_cmp_ps(_mm256_andnot_ps(sign, _mm256_add_ps(_mm256_add_ps(nx, ny), nz)), infinity, _CMP_NLT_UQ));
    const int failed = _mm256_movemask_ps(not_finite) | guard_lanes_fail(_mm256_min_epu32(low.guard, high.guard));

    if (__builtin_expect(failed != 0, 0)) {
      fallbacks += one_by_one(s, static_cast<int>(i) + 1, 8, target, intruder, softening, step_length);
      continue;
    }
    _mm256_storeu_ps(pvx + i, vx), _mm256_storeu_ps(pvy + i, vy), _mm256_storeu_ps(pvz + i, vz);
    _mm256_storeu_ps(px + i, nx), _mm256_storeu_ps(py + i, ny), _mm256_storeu_ps(pz + i, nz);
  }
  return fallbacks + advance_portable(s, static_cast<int>(i) + 1, last, target, intruder, softening, step_length);
}

// Whether values[0] to values[count - 1] (count a multiple of eight) all
// have bits no higher than limit_bits once their signs are cleared, eight
// at a time.
TORVAN_AVX2 bool all_within_avx2(const float* values, int count, std::int32_t limit_bits) {
  const __m256i magnitude = _mm256_set1_epi32(0x7FFFFFFF), limit = _mm256_set1_epi32(limit_bits);
  __m256i far = _mm256_setzero_si256();
  for (int k = 0; k < count; k += 8) {
    const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + k));
    far = _mm256_or_si256(far, _mm256_cmpgt_epi32(_mm256_and_si256(bits, magnitude), limit));
  }
  return _mm256_testz_si256(far, far) != 0;
}
#endif

// Whether every value of the three arrays, stars first to last, is within limit.
bool all_within(const StarArray& a, const StarArray& b, const StarArray& c, int first, int last, float limit) {
  // On the bit patterns without their signs, four at a time in the
  // compiler's vectors (the width every vector unit has): a NaN's lies above
  // an infinity's, above the limit's, and without the sign they are
  // non-negative integers, which every vector unit compares.
  using Four = std::int32_t __attribute__((vector_size(16)));
  const std::int32_t limit_bits = bit_cast<std::int32_t>(std::fabs(limit));
  const int n = last - first + 1;
  bool near = true;
  for (const StarArray* array : {&a, &b, &c}) {
    if (n < 1) break;
    const float* const values = array->data() + (first - 1);
    Four far{};
    int k = 0;
#ifdef TORVAN_X86
    static const bool avx2 = processor_has_avx2();
    if (avx2) k = n / 8 * 8, near = near && all_within_avx2(values, k, limit_bits);
#endif
    for (; k + 4 <= n; k += 4) {
      Four bits;
      std::memcpy(&bits, values + k, sizeof bits);
      far |= (bits & 0x7FFFFFFF) > limit_bits;
    }
    for (; k < n; ++k) near = near && std::fabs(values[k]) <= limit;
    near = near && (far[0] | far[1] | far[2] | far[3]) == 0;
  }
  return near;
}

}  // namespace

bool positions_within(const StarField& stars, int first, int last, float limit) {
  return all_within(stars.x, stars.y, stars.z, first, last, limit);
}

bool velocities_within(const StarField& stars, int first, int last, float limit) {
  return all_within(stars.vx, stars.vy, stars.vz, first, last, limit);
}

bool guard_passes(double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= smallest_normal_single)) return value == 0.0;
  const std::uint64_t shifted = (bit_cast<std::uint64_t>(value) + halfway + guard_window_ulps) & below_single_mask;
  return shifted > 2 * guard_window_ulps;
}

#ifdef TORVAN_X86
TORVAN_AVX2 unsigned avx2_guard_failures(const double (&values)[4]) {
  const __m256i lanes = guard_lanes(_mm256_loadu_pd(values));
  const __m256i below = _mm256_set1_epi64x(0x380ffffe'00000000LL | static_cast<long long>(2 * guard_window_ulps));
  const __m256i failed = _mm256_cmpeq_epi32(_mm256_min_epu32(lanes, below), lanes);
  return static_cast<unsigned>(
      _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_or_si256(failed, _mm256_slli_epi64(failed, 32)))));
}
#else
unsigned avx2_guard_failures(const double (&values)[4]) {
  unsigned failures = 0;
  for (unsigned i = 0; i < 4; ++i) failures |= guard_passes(values[i]) ? 0u : 1u << i;
  return failures;
}
#endif

bool star_kernel_available(StarKernel kernel) {
  switch (kernel) {
    case StarKernel::reference: [[fallthrough]];
    case StarKernel::portable: return true;
    case StarKernel::eight:
#ifdef __wasm__
      // Built for WebAssembly its generic vectors fail the self-check, where
      // the same source passes it built for x86 in generic vectors and in
      // AVX-512: the page's four-lane kernel serves there instead.
      return false;
#else
      return true;
#endif
    case StarKernel::avx2: return processor_has_avx2() && processor_has_fma();
    case StarKernel::avx512: return processor_has_avx512();
    case StarKernel::simd128:
#ifdef TORVAN_SIMD128
      return true;
#else
      return false;
#endif
  }
  return false;
}

const char* star_kernel_name(StarKernel kernel) {
  switch (kernel) {
    case StarKernel::reference: return "plain";
    case StarKernel::portable: return "portable";
    case StarKernel::avx2: return "avx2";
    case StarKernel::simd128: return "simd128";
    case StarKernel::eight: return "eight";
    case StarKernel::avx512: return "avx512";
  }
  return "plain";
}

namespace {

constexpr StarKernel all_kernels[] = {StarKernel::reference, StarKernel::portable, StarKernel::avx2,
                                      StarKernel::simd128,   StarKernel::eight,    StarKernel::avx512};

// Fastest first; the plain path closes the list.
constexpr StarKernel by_speed[] = {StarKernel::simd128,  StarKernel::avx512, StarKernel::avx2,
                                   StarKernel::portable, StarKernel::reference};

std::atomic<int> broken_kernel{-1};

// Stars that reach every branch of the guard: an ordinary field, stars whose
// accelerations are exactly halfway between two singles with a massless
// intruder (the exact sum) and nearly so with a faint one (the window), stars
// so far out that their pulls are subnormal or zero, stars just off the axis
// whose accelerations and velocities lie just above the smallest normal
// single (the step length's products), and a star amid the others whose
// position overflows beside the centres (the store check, and the plain
// path's "Overflow").
struct CheckCase {
  SimulationState start;
  float step_length;
};

// One galaxy, set up once (the set-up is most of the check's cost), and
// each case a copy with its stars and intruder moved.
std::vector<CheckCase> check_cases() {
  SimulationState ordinary;
  ordinary.parameters = {5, 13, 0.25f, {-30, 30, 0}, {0, -0.34f, 0.34f}, 0};
  create_star_field(ordinary);
  build_target_galaxy(ordinary);
  const std::int16_t n = ordinary.star_count;
  std::vector<CheckCase> cases;
  for (const float h : {1.0f, 0.125f}) cases.push_back({ordinary, h});
  for (const float intruder_mass : {0.0f, 1e-20f * ordinary.target.mass}) {
    SimulationState halfway_field = ordinary;
    halfway_field.intruder.mass = intruder_mass;
    halfway_field.intruder.position = {1000, 0, 0};
    StarField& s = halfway_field.stars;
    for (std::int16_t k = 1; k <= n; ++k) {
      s.x[k] = -1.5f, s.y[k] = -0.25f * static_cast<float>(k);
      s.z[k] = s.vx[k] = s.vy[k] = s.vz[k] = 0.0f;
    }
    cases.push_back({halfway_field, 1.0f});
  }
  SimulationState distant = ordinary;
  for (std::int16_t k = 1; k <= n; ++k) {
    const float r = std::pow(10.0f, 0.35f * static_cast<float>(k));
    distant.stars.x[k] = r, distant.stars.y[k] = -0.5f * r, distant.stars.z[k] = k % 2 ? 0.25f * r : 0.0f;
  }
  cases.push_back({distant, 1.0f});
  // Stars 33 to 48 (two groups of eight, four of four) on the axis, where
  // the across-axis acceleration is 0
  // and its velocity times 1/64 lies exactly halfway between two subnormal
  // singles: a product rounded there and then added to its position, an odd
  // number of the smallest subnormals off the axis, rounds the other way.
  SimulationState off_axis = ordinary;
  const float axis = 0x1p-126f + 0x1p-149f;
  off_axis.target.position = {axis, 0, 0};
  off_axis.intruder.mass = 0.0f;
  off_axis.intruder.position = {axis, 0, 30};
  for (std::int16_t k = 1; k <= n; ++k) {
    StarField& s = off_axis.stars;
    s.y[k] = 1.0f + 0.5f * static_cast<float>(k);
    s.z[k] = s.vy[k] = s.vz[k] = 0.0f;
    if (k >= 33 && k <= 48) {
      s.x[k] = axis;
      s.vx[k] = 0x1p-126f + static_cast<float>(2 * (k % 7) + 1) * 0x1p-144f;
      continue;
    }
    s.x[k] = std::ldexp(1.0f + static_cast<float>(k) / 128, -116 - k % 8);
    s.vx[k] = k % 3 ? 0.0f : std::ldexp(1.0f + static_cast<float>(k) / 128, -122 - k % 5);
  }
  cases.push_back({off_axis, 0.015625f});
  // Stars 33 to 48 beside both centres, far out, and one of them moving so
  // fast that its new position overflows while its pulls and accelerations
  // pass the guard: only the store check sees it.
  SimulationState runaway = ordinary;
  runaway.target.position = {2e38f, 0, 0};
  runaway.intruder.position = {2e38f, 10, 0};
  for (std::int16_t k = 33; k <= 48; ++k) {
    // Offsets of many bits, so that no acceleration falls near halfway.
    runaway.stars.x[k] = 2e38f, runaway.stars.y[k] = 5.0f + 0.3713f * static_cast<float>(k - 33);
    runaway.stars.z[k] = 0.2917f * static_cast<float>(k % 5);
    runaway.stars.vx[k] = runaway.stars.vy[k] = runaway.stars.vz[k] = 0.0f;
  }
  runaway.stars.vx[37] = 2e38f;
  cases.push_back({runaway, 1.0f});
  return cases;
}

bool same_singles(const StarArray& a, const StarArray& b, int count) {
  for (int k = 1; k <= count; ++k) {
    if (bit_cast<std::uint32_t>(a[static_cast<std::int16_t>(k)]) !=
        bit_cast<std::uint32_t>(b[static_cast<std::int16_t>(k)])) {
      return false;
    }
  }
  return true;
}

// Two steps of each case by the kernel and by the plain path.
bool passes_self_check(StarKernel kernel) {
  static const std::vector<CheckCase> cases = check_cases();
  for (const CheckCase& c : cases) {
    SimulationState plain = c.start, fast = c.start;
    const int n = c.start.star_count;
    for (int step = 0; step < 2; ++step) {
      std::optional<std::int16_t> plain_error, fast_error;
      try {
        for (int k = 1; k <= n; ++k) {
          advance_star(plain.stars, static_cast<std::int16_t>(k), plain.target, plain.intruder, plain.softening,
                       c.step_length);
        }
      } catch (const FatalError& error) {
        plain_error = error.number;
      }
      try {
        advance_star_range(kernel, fast.stars, 1, n, fast.target, fast.intruder, fast.softening, c.step_length);
      } catch (const FatalError& error) {
        fast_error = error.number;
      }
      if (plain_error != fast_error) return false;
      const StarArray StarField::*arrays[] = {&StarField::x,  &StarField::y,  &StarField::z,
                                              &StarField::vx, &StarField::vy, &StarField::vz};
      for (const auto array : arrays) {
        if (!same_singles(plain.stars.*array, fast.stars.*array, n)) return false;
      }
      if (plain_error) break;
    }
  }
  return true;
}

KernelChecks<std::size(all_kernels)> checks;

bool kernel_checks_out(StarKernel kernel) {
  if (kernel == StarKernel::reference) return true;
  return checks.passes(static_cast<std::size_t>(kernel), [kernel] { return passes_self_check(kernel); },
                       std::string("torvan: the ") + star_kernel_name(kernel) +
                           " step kernel does not store the plain step's singles on its self-check; it is not used");
}

std::optional<StarKernel> kernel_named(std::string_view name) {
  for (const StarKernel kernel : all_kernels) {
    if (name == star_kernel_name(kernel)) return kernel;
  }
  return std::nullopt;
}

}  // namespace

StarKernel checked_star_kernel(StarKernel kernel) {
  if (star_kernel_available(kernel) && kernel_checks_out(kernel)) return kernel;
  for (const StarKernel next : by_speed) {
    if (star_kernel_available(next) && kernel_checks_out(next)) return next;
  }
  return StarKernel::reference;
}

std::optional<StarKernel> kernel_forced_by_environment() {
  const char* forced = std::getenv("TORVAN_KERNEL");
  return forced != nullptr ? kernel_named(forced) : std::nullopt;
}

StarKernel best_star_kernel() {
  static const StarKernel chosen = [] {
    const char* forced = std::getenv("TORVAN_KERNEL");
    if (forced != nullptr && *forced != '\0') {
      const std::optional<StarKernel> kernel = kernel_named(forced);
      if (kernel && star_kernel_available(*kernel)) return checked_star_kernel(*kernel);
      std::fprintf(stderr, "torvan: TORVAN_KERNEL=%s: %s; the fastest kernel is used\n", forced,
                   kernel ? "this processor has no such kernel" : "no such kernel (plain, portable, avx2, avx512)");
    }
    for (const StarKernel kernel : by_speed) {
      if (star_kernel_available(kernel)) return checked_star_kernel(kernel);
    }
    return StarKernel::reference;
  }();
  return chosen;
}

void break_star_kernel_for_tests(StarKernel kernel) {
  broken_kernel = static_cast<int>(kernel);
  checks.forget();
}

std::uint32_t advance_star_range(StarKernel kernel, StarField& stars, int first, int last,
                                 const PointMass& target, const PointMass& intruder, float softening,
                                 float step_length) {
  if (kernel == StarKernel::reference || !bounds_hold(softening) || !valid_step_length(step_length)) {
    kernel = StarKernel::reference;
  }
  const float h = step_length;
  if (__builtin_expect(broken_kernel.load(std::memory_order_relaxed) == static_cast<int>(kernel), 0) &&
      first <= last) {
    const std::uint32_t fallbacks = advance_star_range(StarKernel::reference, stars, first, last, target, intruder,
                                                       softening, step_length);
    stars.x[first] = std::nextafter(stars.x[first], INFINITY);
    return fallbacks;
  }
  switch (kernel) {
    case StarKernel::eight: return advance_eight_generic(stars, first, last, target, intruder, softening, h);
    case StarKernel::avx512:
      return processor_has_avx512() ? advance_eight_avx512(stars, first, last, target, intruder, softening, h)
                                    : advance_eight_generic(stars, first, last, target, intruder, softening, h);
#ifdef TORVAN_X86
    case StarKernel::avx2:
      return h == 1.0f ? advance_avx2<false>(stars, first, last, target, intruder, softening, h)
                       : advance_avx2<true>(stars, first, last, target, intruder, softening, h);
#else
    case StarKernel::avx2: [[fallthrough]];
#endif
#ifdef TORVAN_SIMD128
    case StarKernel::simd128: return advance_simd128(stars, first, last, target, intruder, softening, h);
#else
    case StarKernel::simd128: [[fallthrough]];
#endif
    case StarKernel::portable: return advance_portable(stars, first, last, target, intruder, softening, h);
    case StarKernel::reference: break;
  }
  for (int k = first; k <= last; ++k) {
    advance_star(stars, static_cast<std::int16_t>(k), target, intruder, softening, step_length);
  }
  return 0;
}

}  // namespace torvan
