// Print Screen, as the platform handles it for the program: the screen as it
// is now, as a PNG in a folder, under a name no earlier print has taken, so
// that a user can press the key again and again and keep every picture.
#pragma once

#include <ctime>
#include <string>

#include "screen/screen_device.h"

namespace torvan {

// torvan-YYYYMMDD-HHMMSS.png in local time, or with -2, -3 ... before the
// .png when that name is taken in `folder`.
std::string free_print_name(const std::string& folder, std::time_t now);

// Writes the raster under a free name in `folder`, which `name` receives;
// false, with the reason in `why`, when it cannot be written.
bool print_screen_png(const Raster& raster, const std::string& folder, std::string& name, std::string& why);

// Prints into `folder` and says on standard error which file was written,
// or why none could be; returns the same in a few words for a title
// ("wrote torvan-....png"). The run goes on either way.
std::string print_screen_and_say(const Raster& raster, const std::string& folder);

// The desktop's folder for pictures (`xdg-user-dir PICTURES`; on Windows the
// profile's Pictures) where it is a folder, else the home folder, else the
// current folder.
std::string desktop_pictures_folder();

}  // namespace torvan
