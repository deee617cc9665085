/*
 * Maps error numbers to fixed message texts and turns a failure into a thrown FatalError; the two
 * share only the number, so raising never looks up the text.
 */
#include "base/fatal_error.h"

namespace torvan {

// The views point at string literals, so they stay valid after unwinding.
std::string_view fatal_message(std::int16_t number) {
  switch (number) {
    case error_number::illegal_function_call: return "Illegal function call";
    case error_number::overflow: return "Overflow";
    case error_number::out_of_memory: return "Out of memory";
    case error_number::subscript_out_of_range: return "Subscript out of range";
    case error_number::division_by_zero: return "Division by zero";
    case error_number::type_mismatch: return "Type mismatch";
    case error_number::input_past_end: return "Input past end of file";
    // A new error_number constant without its own case lands here.
    default: return "Unprintable error";
  }
}

void raise_fatal_error(std::int16_t number, CodeLocation location) {
  throw FatalError{number, location};
}

}  // namespace torvan
