// The eight-star kernel: eight stars a turn, their doubles in one vector of
// eight. One source, built twice: for AVX-512 (F, DQ, VL) where the processor
// family has it, and in the compiler's generic vectors for every processor,
// so that the same algorithm is tested where AVX-512 is absent.
#pragma once

#include <cstdint>

#include "sim/simulation_state.h"

namespace torvan {

// advance_star_range's contract, with the same stored singles and fallbacks;
// step_length is 1 or 1/N as there.
std::uint32_t advance_eight_generic(StarField& stars, int first, int last, const PointMass& target,
                                    const PointMass& intruder, float softening, float step_length);

// The AVX-512 build: only where processor_has_avx512(), and elsewhere the
// generic one.
std::uint32_t advance_eight_avx512(StarField& stars, int first, int last, const PointMass& target,
                                   const PointMass& intruder, float softening, float step_length);

}  // namespace torvan
