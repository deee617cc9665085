#pragma once

#include <cstdint>

namespace torvan {

// Whether this processor runs AVX2 instructions, asked once at run time so
// that one build serves every x86-64 processor; false on other families.
bool processor_has_avx2();

// The same for the fused multiply-add of the AVX2 generation (FMA3).
bool processor_has_fma();

// The same for AVX-512's foundation, its doubleword and quadword
// instructions and its shorter vector lengths (F, DQ and VL), all three.
bool processor_has_avx512();

// Puts the calling thread's arithmetic in the state every computation here
// assumes: on x86, the x87 precision control at 64 bits and its rounding to
// nearest (a system may start threads at 53 bits), and SSE rounding to
// nearest with no flushing of subnormals; the exception masks and every
// other bit stay as they are. Nothing elsewhere. Every thread that computes
// calls it before it starts.
void use_extended_precision();

// The x87 control word of the calling thread; 0 where there is no x87.
std::uint16_t x87_control_word();
// Sets it, for tests that start from a state a system might give a thread.
void set_x87_control_word(std::uint16_t word);

// The x87 control word's precision control (bits 8-9) and rounding control
// (bits 10-11) as use_extended_precision leaves them: 64 bits, to nearest.
inline constexpr std::uint16_t x87_precision_and_rounding_mask = 0x0F00;
inline constexpr std::uint16_t x87_extended_to_nearest = 0x0300;

}  // namespace torvan
