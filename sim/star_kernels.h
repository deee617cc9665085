// Faster updates of a range of stars that store the same singles as
// advance_star, bit for bit, and fall back to it for any star they cannot
// vouch for. The arguments for that are in star_kernels.cpp.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/simulation_state.h"

namespace torvan {

enum class StarKernel {
  reference,  // advance_star itself, star by star
  portable,   // blocks of stars in double, in whatever vectors the compiler targets
  avx2,       // eight stars at a time in double, where the processor has AVX2 and FMA
  simd128,    // four stars at a time in WebAssembly's vectors, in a build for them (star_kernels_wasm.cpp)
  eight,      // eight stars a turn in the compiler's generic vectors, on any processor (star_kernel_eight.cpp)
  avx512,     // the same in 512-bit registers, where the processor has AVX-512 F, DQ and VL
};

bool star_kernel_available(StarKernel kernel);

// The name TORVAN_KERNEL and --version give it: plain, portable, avx2,
// simd128, eight or avx512.
const char* star_kernel_name(StarKernel kernel);

// The kernel a run uses: the one TORVAN_KERNEL names if this processor has
// it, else the fastest it offers, in either case only once it has passed its
// self-check (checked_star_kernel). Asked once; a name it does not know, or
// a kernel the processor lacks, is said once on standard error.
StarKernel best_star_kernel();

// The kernel TORVAN_KERNEL names (plain, portable, avx2, avx512, eight,
// simd128), whether or not this processor has it; nothing when it is unset
// or names none. For benchmarks and tests, and for the frame's choice.
std::optional<StarKernel> kernel_forced_by_environment();

// kernel itself if it gives the plain path's singles on the self-check's
// stars, which reach every branch of its guard; else, said once on standard
// error, the best kernel that passes (the plain path at the last). Each
// kernel is checked once, at its first use.
StarKernel checked_star_kernel(StarKernel kernel);

// For tests: makes kernel store a wrong single for its first star from now
// on, and forgets every self-check made so far.
void break_star_kernel_for_tests(StarKernel kernel);

// Moves stars first to last (1-based, inclusive) against the centres as they
// stand, exactly as advance_star does, and returns how many of them were
// handed to advance_star because the guard or the store check failed. A star
// that advance_star cannot store raises its error there, after every star
// before it in the range has been moved. step_length is 1 or 1/N for N a
// power of two up to max_substeps; any other is taken by advance_star alone,
// star by star.
std::uint32_t advance_star_range(StarKernel kernel, StarField& stars, int first, int last,
                                 const PointMass& target, const PointMass& intruder, float softening,
                                 float step_length = 1.0f);

// Whether every coordinate of the positions of stars first to last (1-based,
// inclusive) is within limit of the origin, at most limit in magnitude; an
// infinity beyond it and a NaN are not. None at all are.
bool positions_within(const StarField& stars, int first, int last, float limit);
// The same of their velocities.
bool velocities_within(const StarField& stars, int first, int last, float limit);

// The guard, in units in the last place of the double: a result closer than
// this to a point halfway between two singles is recomputed.
inline constexpr std::uint64_t guard_window_ulps = 64;

// Whether a double result, known to within a few units in its last place of
// the extended one, is sure to round to the same single.
bool guard_passes(double value);

// The same test as the AVX2 kernel makes it, four lanes at once: bit i of
// the result is set when lane i fails. It lets a NaN pass, for the store
// check to take. Only where AVX2 is available.
unsigned avx2_guard_failures(const double (&values)[4]);

}  // namespace torvan
