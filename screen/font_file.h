// The system's console font file, read when the screen is set up.
#pragma once

#include <optional>
#include <string>

#include "screen/font.h"

namespace torvan {

// The 8 x 16 code-page-437 font of Debian's console-data package.
// A build that carries the font itself (the browser's tests) names its own copy.
#ifdef TORVAN_FONT_FILE
inline constexpr const char* default_font_path = TORVAN_FONT_FILE;
#else
inline constexpr const char* default_font_path = "/usr/share/consolefonts/default8x16.psf.gz";
#endif

// Where the program reads its font: default_font_path, or on Windows the file
// of that name beside the program.
inline constexpr const wchar_t* font_file_name = L"default8x16.psf.gz";
std::string program_font_path();

// Reads a PSF1 font file, gzip-compressed or not. Nothing on failure.
std::optional<Font> read_font_file(const std::string& path);

}  // namespace torvan
