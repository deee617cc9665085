#pragma once

namespace torvan {

class DisplaySurface;

// Switches to the graphics screen and prints the title, the double rule and,
// at the bottom, the table of sample conditions and the units line. Leaves
// the colour 9 and the cursor past column 80 of row 29.
void show_title_screen(DisplaySurface& screen);

}  // namespace torvan
