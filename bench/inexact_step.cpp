/*
 * Moves the stars under the softened pull of two point masses in plain double arithmetic, then
 * hands the state to advance_centres. inexact_step copies the centres into one value and picks a
 * function by width. Each of these inlines the same loop under its own target, so the widths
 * differ in instructions and not in the model.
 */
#include "bench/inexact_step.h"

#include <cmath>

#include "sim/time_step.h"

namespace torvan {
namespace {

// Passed by value, so writes to the star arrays cannot change the centres during the loop.
struct Centres {
  float tx, ty, tz, ix, iy, iz;
  double tm, im, softening;
};

// One body of the loop for both widths; the compiler vectorises it.
inline __attribute__((always_inline)) void stars(float* __restrict x, float* __restrict y, float* __restrict z,
                                                 float* __restrict vx, float* __restrict vy, float* __restrict vz,
                                                 int n, const Centres c) {
  for (int k = 0; k < n; ++k) {
    const double dtx = c.tx - x[k], dty = c.ty - y[k], dtz = c.tz - z[k];
    const double dix = c.ix - x[k], diy = c.iy - y[k], diz = c.iz - z[k];
    const double st = ((dtx * dtx + dty * dty) + dtz * dtz) + c.softening;
    const double si = ((dix * dix + diy * diy) + diz * diz) + c.softening;
    // Mass over distance cubed, narrowed to single and widened again before it scales the offsets.
    // A positive softening keeps the divisor above zero when a star sits on a centre.
    const double pt = static_cast<float>(c.tm / (st * std::sqrt(st)));
    const double pi = static_cast<float>(c.im / (si * std::sqrt(si)));
    const float nvx = vx[k] + static_cast<float>(pt * dtx + pi * dix);
    const float nvy = vy[k] + static_cast<float>(pt * dty + pi * diy);
    const float nvz = vz[k] + static_cast<float>(pt * dtz + pi * diz);
    vx[k] = nvx, vy[k] = nvy, vz[k] = nvz;
    // The position moves by the velocity just updated, not by the old one.
    x[k] += nvx, y[k] += nvy, z[k] += nvz;
  }
}

void stars_sse2(float* x, float* y, float* z, float* vx, float* vy, float* vz, int n, const Centres c) {
  stars(x, y, z, vx, vy, vz, n, c);
}

#if defined(__x86_64__) || defined(__i386__)
// The caller must know that the processor has AVX2; nothing here checks it.
__attribute__((target("avx2"))) void stars_avx2(float* x, float* y, float* z, float* vx, float* vy, float* vz, int n,
                                                const Centres c) {
  stars(x, y, z, vx, vy, vz, n, c);
}

// The width preference matters because compilers may otherwise choose 256-bit vectors even with
// AVX-512 enabled.
__attribute__((target("avx512f,avx512dq,avx512vl,prefer-vector-width=512"))) void stars_avx512(
    float* x, float* y, float* z, float* vx, float* vy, float* vz, int n, const Centres c) {
  stars(x, y, z, vx, vy, vz, n, c);
}
#endif

}  // namespace

void inexact_step(InexactWidth width, SimulationState& state) {
  StarField& s = state.stars;
  const PointMass& t = state.target;
  const PointMass& i = state.intruder;
  const Centres c{t.position.x, t.position.y, t.position.z, i.position.x, i.position.y,
                  i.position.z, t.mass,       i.mass,       state.softening};
  const int n = state.star_count;
  // Stars start at index 1, so without stars the address of element 1 is not taken.
  if (n > 0) {
#if defined(__x86_64__) || defined(__i386__)
    if (width == InexactWidth::avx512) {
      stars_avx512(&s.x[1], &s.y[1], &s.z[1], &s.vx[1], &s.vy[1], &s.vz[1], n, c);
    } else if (width == InexactWidth::avx2) {
      stars_avx2(&s.x[1], &s.y[1], &s.z[1], &s.vx[1], &s.vy[1], &s.vz[1], n, c);
    } else
#endif
    {
      stars_sse2(&s.x[1], &s.y[1], &s.z[1], &s.vx[1], &s.vy[1], &s.vz[1], n, c);
    }
  }
  advance_centres(state);
}

}  // namespace torvan
