// The shortest text that reads back as exactly the given single, in the form
// std::to_chars gives it without a format: the fixed or the scientific
// notation, whichever is shorter (fixed on a tie). Where the C++ library has
// no floating-point to_chars (the page's), the same text is found through
// printf and strtof: the fewest significant digits that read back as the
// same bits, the closest such digits to the value.
#pragma once

namespace torvan {

// Writes at `out` (room for 32 characters) and returns the end.
char* write_shortest_float(char* out, float value);

// The printf and strtof way alone, for the library that lacks to_chars and
// for testing it against the library's.
char* write_shortest_float_portable(char* out, float value);

}  // namespace torvan
