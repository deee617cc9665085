#pragma once

namespace torvan {

// Whether this processor runs AVX2 instructions, asked once at run time so
// that one build serves every x86-64 processor; false on other families.
bool processor_has_avx2();

}  // namespace torvan
