// Eight stars a turn with the arithmetic and the guard of the AVX2 kernel in
// star_kernels.cpp, whose argument holds lane by lane: the same operations on
// the same values in the same order, rounded to nearest. The fused
// multiply-adds of the AVX-512 build add a product of two singles, which is
// exact in double, so they round the same sum once as the separate
// operations do. The body is star_kernel_eight.inc, built once in generic
// vectors for any processor and once for AVX-512 where the family has it.
#include "sim/star_kernel_eight.h"

#if defined(__x86_64__) || defined(__i386__)
#define TORVAN_X86 1
#include <immintrin.h>
#endif

#include <cmath>
#include <cstring>

#include "sim/star_kernels.h"

namespace torvan {
namespace {

constexpr std::uint64_t below_single_mask = (std::uint64_t{1} << 29) - 1;
constexpr std::uint64_t halfway = std::uint64_t{1} << 28;

namespace generic {
#define EIGHT_TARGET
#define EIGHT_INLINE inline __attribute__((always_inline))
#define EIGHT_AVX512 0
#include "sim/star_kernel_eight.inc"
#undef EIGHT_TARGET
#undef EIGHT_INLINE
#undef EIGHT_AVX512
}  // namespace generic

#ifdef TORVAN_X86
namespace wide {
#define EIGHT_TARGET __attribute__((target("avx512f,avx512dq,avx512vl")))
#define EIGHT_INLINE EIGHT_TARGET inline __attribute__((always_inline))
#define EIGHT_AVX512 1
#include "sim/star_kernel_eight.inc"
#undef EIGHT_TARGET
#undef EIGHT_INLINE
#undef EIGHT_AVX512
}  // namespace wide
#endif

}  // namespace

std::uint32_t advance_eight_generic(StarField& stars, int first, int last, const PointMass& target,
                                    const PointMass& intruder, float softening, float step_length) {
  return generic::advance(stars, first, last, target, intruder, softening, step_length);
}

std::uint32_t advance_eight_avx512(StarField& stars, int first, int last, const PointMass& target,
                                   const PointMass& intruder, float softening, float step_length) {
#ifdef TORVAN_X86
  return wide::advance(stars, first, last, target, intruder, softening, step_length);
#else
  return generic::advance(stars, first, last, target, intruder, softening, step_length);
#endif
}

}  // namespace torvan
