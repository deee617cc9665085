#pragma once

#include <string_view>

namespace torvan {

class DisplaySurface;

// The units line, shared with the run screen: G = 1, one step 1.2 x 10^6
// years, one length unit 500 parsec, one mass unit 2 x 10^10 solar masses.
// Byte 254 is the square separator and byte 235 the Greek delta.
inline constexpr std::string_view units_line =
    "        G = 1 \xFE \xEBt = 1.2 x 10^6 yr \xFE \xEBP = 500 parsec \xFE m = 2 x 10^10 sun        ";

// Switches to the graphics screen and prints the title, the double rule and,
// at the bottom, the table of sample conditions and the units line. Leaves
// the colour 9 and the cursor past column 80 of row 29.
void show_title_screen(DisplaySurface& screen);

}  // namespace torvan
