#pragma once

#include <cstdint>
#include <variant>

namespace torvan {

// A number of the conversation: a 16-bit signed integer or a single, as the
// numeric line reader returns them and picture output writes them.
using NumericValue = std::variant<std::int16_t, float>;

}  // namespace torvan
