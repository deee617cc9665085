// Reading the screen back: each character cell is matched against the font's
// glyphs, so a test can say what a row reads without trusting the code that
// drew it.
#pragma once

#include <string>

#include "screen/display_surface.h"

namespace torvan::testing {

// The font the program uses, loaded once.
const Font& console_font();

// The byte whose glyph the cell shows (blank cells read as 32), or '?' when
// the cell matches no glyph; colour is the colour of its set pixels (0 if none).
char cell_character(const DisplaySurface& screen, int row, int column, int* colour = nullptr);

// Columns first to last of a row as text; trailing blanks kept.
std::string row_text(const DisplaySurface& screen, int row, int first = 1, int last = 80);

// Whether a row shows no set pixel at all.
bool row_blank(const DisplaySurface& screen, int row);

}  // namespace torvan::testing
