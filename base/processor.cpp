/*
 * Answers which vector instructions the processor runs and sets the calling thread's
 * floating-point state. Each processor query keeps its answer in a function-local static, so
 * detection runs once even with several threads asking. The control word functions act on the
 * calling thread alone, and use_extended_precision builds on them.
 */
#include "base/processor.h"

#if defined(__x86_64__) || defined(__i386__)
#define TORVAN_X86 1
#include <immintrin.h>
#endif

namespace torvan {

bool processor_has_avx2() {
#ifdef TORVAN_X86
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

bool processor_has_fma() {
#ifdef TORVAN_X86
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
  }();
  return has;
#else
  return false;
#endif
}

bool processor_has_avx512() {
#ifdef TORVAN_X86
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl");
  }();
  return has;
#else
  return false;
#endif
}

std::uint16_t x87_control_word() {
#ifdef TORVAN_X86
  std::uint16_t word = 0;
  // Volatile makes each call read the register afresh, since its value can change between calls.
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
#else
  return 0;
#endif
}

void set_x87_control_word([[maybe_unused]] std::uint16_t word) {
#ifdef TORVAN_X86
  asm volatile("fldcw %0" : : "m"(word));
#endif
}

void use_extended_precision() {
#ifdef TORVAN_X86
  const std::uint16_t word = x87_control_word();
  // Replaces just the precision and rounding fields: 0x027F becomes 0x037F, with the exception
  // masks in the low bits kept.
  const auto wanted =
      static_cast<std::uint16_t>((word & ~x87_precision_and_rounding_mask) | x87_extended_to_nearest);
  if (wanted != word) set_x87_control_word(wanted);
#if defined(__SSE__) || defined(__x86_64__)
  // Rounding control (bits 13-14) to nearest, flush-to-zero (15) and
  // denormals-are-zero (6) off.
  constexpr unsigned sse_rounding_and_flushing = 0x6000u | 0x8000u | 0x0040u;
  const unsigned csr = _mm_getcsr();
  if ((csr & sse_rounding_and_flushing) != 0) _mm_setcsr(csr & ~sse_rounding_and_flushing);
#endif
#endif
}

}  // namespace torvan
