// Text that more than one screen shows: the question screens print it and
// the run screen prints or erases it in the same place.
#pragma once

#include <string_view>

namespace torvan {

// The model's units, on the title screen's last row and the run screen's:
// G = 1, one step 1.2 x 10^6 years, one length unit 500 parsec, one mass unit
// 2 x 10^10 solar masses. Byte 254 is the square separator and byte 235 the
// Greek delta.
inline constexpr std::string_view units_line =
    "        G = 1 \xFE \xEBt = 1.2 x 10^6 yr \xFE \xEBP = 500 parsec \xFE m = 2 x 10^10 sun        ";

// The notice that stays on the cleared screen while the galaxy is set up,
// until the run screen's layout blanks it.
namespace waiting_notice {
inline constexpr int row = 15;
inline constexpr int column = 26;
inline constexpr std::string_view text = "Initializing ... Please Wait";
}  // namespace waiting_notice

}  // namespace torvan
