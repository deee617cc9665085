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
//    overflow in double: s lies between 2 and about 4e77.
//
// 3. The accelerations, pull_t * d_t + pull_i * d_i of four singles. The
//    products are exact in double and in extended; the one rounded sum puts
//    the double within half a unit in its last place of the exact value, the
//    extended one within 2^-64 relative: less than 2 units apart.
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
// A star whose guard or store check fails is recomputed by advance_star, in
// index order, which also raises "Overflow" exactly where the plain loop does.
// The store check looks at the three new positions alone, summed: their sum
// is finite when all of them are, and a sum that overflows merely sends a
// good star to the plain path. Every other stored single that is no finite
// single shows there or in the guard: a difference that overflows (or a
// position that is infinite or not a number) makes s infinite or NaN, the
// pull 0 or NaN, and its product with the difference, so the acceleration,
// NaN, which the guard rejects; an acceleration or a velocity that overflows
// makes the new velocity, and so the new position, infinite or NaN; and a
// pull cannot overflow (it is at most mass / 2^1.5).
#include "sim/star_kernels.h"

// The four-star kernel exists only where the processor family has AVX2;
// elsewhere (the browser's WebAssembly among them) the one-star kernel serves.
#if defined(__x86_64__) || defined(__i386__)
#define TORVAN_X86 1
#include <immintrin.h>
#endif

#include <cmath>

#include "base/bit_cast.h"
#include "base/processor.h"
#include "sim/star_kernels_wasm.h"
#include "sim/time_step.h"

namespace torvan {
namespace {

constexpr std::uint64_t below_single_mask = (std::uint64_t{1} << 29) - 1;
constexpr std::uint64_t halfway = std::uint64_t{1} << 28;
constexpr double smallest_normal_single = 0x1p-126;

// The softening must be positive for the error bound of the pulls (no
// cancellation in s); the model's is 2.0.
bool bounds_hold(float softening) { return softening > 0.0f && std::isfinite(softening); }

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
                       float softening) {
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
  const float vx = s.vx[k] + fax, vy = s.vy[k] + fay, vz = s.vz[k] + faz;
  const float nx = x + vx, ny = y + vy, nz = z + vz;
  if (!std::isfinite(nx + ny + nz) || !guard_passes(pt) || !guard_passes(pi) ||
      !(guard_passes(ax) || sum_is_exact(tx, ix, ax)) || !(guard_passes(ay) || sum_is_exact(ty, iy, ay)) ||
      !(guard_passes(az) || sum_is_exact(tz, iz, az))) {
    advance_star(s, k, target, intruder, softening);
    return false;
  }
  s.vx[k] = vx, s.vy[k] = vy, s.vz[k] = vz;
  s.x[k] = nx, s.y[k] = ny, s.z[k] = nz;
  return true;
}

std::uint32_t advance_portable(StarField& s, int first, int last, const PointMass& target,
                               const PointMass& intruder, float softening) {
  std::uint32_t fallbacks = 0;
  for (int k = first; k <= last; ++k) {
    fallbacks += !advance_in_double(s, static_cast<std::int16_t>(k), target, intruder, softening);
  }
  return fallbacks;
}

#ifdef TORVAN_X86
#define TORVAN_AVX2 __attribute__((target("avx2")))

TORVAN_AVX2 inline __m256i guard_failures_of(__m256d v) {
  const __m256i bits = _mm256_castpd_si256(v);
  const __m256i shifted = _mm256_and_si256(
      _mm256_add_epi64(bits, _mm256_set1_epi64x(static_cast<long long>(halfway + guard_window_ulps))),
      _mm256_set1_epi64x(static_cast<long long>(below_single_mask)));
  const __m256i near_halfway =
      _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<long long>(2 * guard_window_ulps + 1)), shifted);
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
  const __m256d tiny_or_nan = _mm256_cmp_pd(magnitude, _mm256_set1_pd(smallest_normal_single), _CMP_NGE_UQ);
  const __m256d zero = _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_EQ_OQ);
  return _mm256_or_si256(near_halfway, _mm256_castpd_si256(_mm256_andnot_pd(zero, tiny_or_nan)));
}

TORVAN_AVX2 inline __m256d pull_in_double(__m256d mass, __m256d dx, __m256d dy, __m256d dz, __m256d softening) {
  const __m256d s = _mm256_add_pd(
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)), _mm256_mul_pd(dz, dz)), softening);
  return _mm256_div_pd(mass, _mm256_mul_pd(s, _mm256_sqrt_pd(s)));
}

TORVAN_AVX2 inline __m256d through_single(__m256d v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }

// Rare, and kept out of the loop so that the loop keeps its values in
// registers: four stars of which some failed, taken again one by one, where
// those that passed give the same singles again (the same operations in
// scalar form), an exact sum may still pass, and the rest go to advance_star.
__attribute__((noinline)) std::uint32_t four_one_by_one(StarField& s, int first, const PointMass& target,
                                                         const PointMass& intruder, float softening) {
  std::uint32_t fallbacks = 0;
  for (int k = first; k < first + 4; ++k) {
    fallbacks += !advance_in_double(s, static_cast<std::int16_t>(k), target, intruder, softening);
  }
  return fallbacks;
}

TORVAN_AVX2 std::uint32_t advance_avx2(StarField& s, int first, int last, const PointMass& target,
                                       const PointMass& intruder, float softening) {
  float* const px = &s.x[1];
  float* const py = &s.y[1];
  float* const pz = &s.z[1];
  float* const pvx = &s.vx[1];
  float* const pvy = &s.vy[1];
  float* const pvz = &s.vz[1];
  const __m128 t_x = _mm_set1_ps(target.position.x), t_y = _mm_set1_ps(target.position.y),
               t_z = _mm_set1_ps(target.position.z);
  const __m128 i_x = _mm_set1_ps(intruder.position.x), i_y = _mm_set1_ps(intruder.position.y),
               i_z = _mm_set1_ps(intruder.position.z);
  const __m256d target_mass = _mm256_set1_pd(target.mass), intruder_mass = _mm256_set1_pd(intruder.mass);
  const __m256d soft = _mm256_set1_pd(softening);
  const __m128 infinity = _mm_set1_ps(INFINITY);
  const __m128 sign = _mm_set1_ps(-0.0f);
  const std::ptrdiff_t end = last;

  std::uint32_t fallbacks = 0;
  std::ptrdiff_t i = first - 1;  // 0-based from here on
  for (; i + 4 <= end; i += 4) {
    const __m128 x = _mm_loadu_ps(px + i), y = _mm_loadu_ps(py + i), z = _mm_loadu_ps(pz + i);
    const __m128 ttx = _mm_sub_ps(t_x, x), tty = _mm_sub_ps(t_y, y), ttz = _mm_sub_ps(t_z, z);
    const __m128 tix = _mm_sub_ps(i_x, x), tiy = _mm_sub_ps(i_y, y), tiz = _mm_sub_ps(i_z, z);
    const __m256d dtx = _mm256_cvtps_pd(ttx), dty = _mm256_cvtps_pd(tty), dtz = _mm256_cvtps_pd(ttz);
    const __m256d dix = _mm256_cvtps_pd(tix), diy = _mm256_cvtps_pd(tiy), diz = _mm256_cvtps_pd(tiz);
    const __m256d pt = pull_in_double(target_mass, dtx, dty, dtz, soft);
    const __m256d pi = pull_in_double(intruder_mass, dix, diy, diz, soft);
    const __m256d fpt = through_single(pt), fpi = through_single(pi);
    const __m256d ax = _mm256_add_pd(_mm256_mul_pd(fpt, dtx), _mm256_mul_pd(fpi, dix));
    const __m256d ay = _mm256_add_pd(_mm256_mul_pd(fpt, dty), _mm256_mul_pd(fpi, diy));
    const __m256d az = _mm256_add_pd(_mm256_mul_pd(fpt, dtz), _mm256_mul_pd(fpi, diz));
    const __m128 fax = _mm256_cvtpd_ps(ax), fay = _mm256_cvtpd_ps(ay), faz = _mm256_cvtpd_ps(az);
    const __m128 vx = _mm_add_ps(_mm_loadu_ps(pvx + i), fax), vy = _mm_add_ps(_mm_loadu_ps(pvy + i), fay),
                 vz = _mm_add_ps(_mm_loadu_ps(pvz + i), faz);
    const __m128 nx = _mm_add_ps(x, vx), ny = _mm_add_ps(y, vy), nz = _mm_add_ps(z, vz);

    const __m128 not_finite =
        _mm_cmp_ps(_mm_andnot_ps(sign, _mm_add_ps(_mm_add_ps(nx, ny), nz)), infinity, _CMP_NLT_UQ);
    const __m256i guard = _mm256_or_si256(
        _mm256_or_si256(guard_failures_of(pt), guard_failures_of(pi)),
        _mm256_or_si256(_mm256_or_si256(guard_failures_of(ax), guard_failures_of(ay)), guard_failures_of(az)));
    const int failed = _mm_movemask_ps(not_finite) | _mm256_movemask_pd(_mm256_castsi256_pd(guard));

    if (__builtin_expect(failed != 0, 0)) {
      fallbacks += four_one_by_one(s, static_cast<int>(i) + 1, target, intruder, softening);
      continue;
    }
    _mm_storeu_ps(pvx + i, vx), _mm_storeu_ps(pvy + i, vy), _mm_storeu_ps(pvz + i, vz);
    _mm_storeu_ps(px + i, nx), _mm_storeu_ps(py + i, ny), _mm_storeu_ps(pz + i, nz);
  }
  return fallbacks + advance_portable(s, static_cast<int>(i) + 1, last, target, intruder, softening);
}
#endif

}  // namespace

bool guard_passes(double value) {
  const double magnitude = std::fabs(value);
  if (!(magnitude >= smallest_normal_single)) return value == 0.0;
  const std::uint64_t shifted = (bit_cast<std::uint64_t>(value) + halfway + guard_window_ulps) & below_single_mask;
  return shifted > 2 * guard_window_ulps;
}

#ifdef TORVAN_X86
TORVAN_AVX2 unsigned avx2_guard_failures(const double (&values)[4]) {
  return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(guard_failures_of(_mm256_loadu_pd(values)))));
}
#else
unsigned avx2_guard_failures(const double (&values)[4]) {
  unsigned failures = 0;
  for (unsigned i = 0; i < 4; ++i) failures |= guard_passes(values[i]) ? 0u : 1u << i;
  return failures;
}
#endif

bool star_kernel_available(StarKernel kernel) {
  static const bool avx2 = processor_has_avx2();
#ifdef TORVAN_SIMD128
  if (kernel == StarKernel::simd128) return true;
#else
  if (kernel == StarKernel::simd128) return false;
#endif
  return kernel != StarKernel::avx2 || avx2;
}

StarKernel best_star_kernel() {
  if (star_kernel_available(StarKernel::simd128)) return StarKernel::simd128;
  return star_kernel_available(StarKernel::avx2) ? StarKernel::avx2 : StarKernel::portable;
}

std::uint32_t advance_star_range(StarKernel kernel, StarField& stars, int first, int last,
                                 const PointMass& target, const PointMass& intruder, float softening) {
  if (kernel == StarKernel::reference || !bounds_hold(softening)) kernel = StarKernel::reference;
  switch (kernel) {
#ifdef TORVAN_X86
    case StarKernel::avx2: return advance_avx2(stars, first, last, target, intruder, softening);
#else
    case StarKernel::avx2: [[fallthrough]];
#endif
#ifdef TORVAN_SIMD128
    case StarKernel::simd128: return advance_simd128(stars, first, last, target, intruder, softening);
#else
    case StarKernel::simd128: [[fallthrough]];
#endif
    case StarKernel::portable: return advance_portable(stars, first, last, target, intruder, softening);
    case StarKernel::reference: break;
  }
  for (int k = first; k <= last; ++k) advance_star(stars, static_cast<std::int16_t>(k), target, intruder, softening);
  return 0;
}

}  // namespace torvan
