#include "capture/screen_print.h"

#include <cstdio>

#include "capture/output_file.h"
#include "capture/snapshot.h"

namespace torvan {

std::string free_print_name(const std::string& folder, std::time_t now) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "torvan-%Y%m%d-%H%M%S", &local);
  const std::string base = (folder.empty() || folder == "." ? std::string() : folder + "/") + stamp;
  std::string name = base + ".png";
  // Anything at the name counts as taken, a dangling link as well: a print
  // never replaces what is there.
  for (int n = 2; name_taken(name); ++n) name = base + "-" + std::to_string(n) + ".png";
  return name;
}

bool print_screen_png(const Raster& raster, const std::string& folder, std::string& name, std::string& why) {
  name = free_print_name(folder, std::time(nullptr));
  return write_snapshot_png(raster, name, why);
}

void print_screen_to_current_folder(const Raster& raster) {
  std::string name;
  std::string why;
  if (print_screen_png(raster, ".", name, why)) {
    std::fprintf(stderr, "torvan: Print Screen wrote %s\n", name.c_str());
  } else {
    std::fprintf(stderr, "torvan: Print Screen could not write %s: %s\n", name.c_str(), why.c_str());
  }
}

}  // namespace torvan
