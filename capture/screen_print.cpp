/*
 * Saves the screen as a PNG under a name made from the local time, and finds a folder to put it
 * in. print_screen_and_say is the outer call: it goes through print_screen_png, which picks the
 * name with free_print_name and then writes the picture. desktop_pictures_folder stands apart and
 * gives a folder that a caller can pass in.
 */
#include "capture/screen_print.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "capture/output_file.h"
#include "capture/snapshot.h"

namespace torvan {

std::string free_print_name(const std::string& folder, std::time_t now) {
  std::tm local{};
#ifdef _WIN32
  // The two systems' functions take the same arguments in opposite order.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // The stamp takes 22 characters and its closing null, so 32 is enough.
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "torvan-%Y%m%d-%H%M%S", &local);
  // The current folder adds no prefix, which keeps the name short in the messages.
  const std::string base = (folder.empty() || folder == "." ? std::string() : folder + "/") + stamp;
  std::string name = base + ".png";
  // Anything at the name counts as taken, a dangling link as well: a print
  // never replaces what is there.
  for (int n = 2; name_taken(name); ++n) name = base + "-" + std::to_string(n) + ".png";
  return name;
}

bool print_screen_png(const Raster& raster, const std::string& folder, std::string& name, std::string& why) {
  // Set before the write, so that `name` is filled in on failure too and the message can say which
  // file was tried.
  name = free_print_name(folder, std::time(nullptr));
  return write_snapshot_png(raster, name, why);
}

std::string print_screen_and_say(const Raster& raster, const std::string& folder) {
  std::string name;
  std::string why;
  if (print_screen_png(raster, folder, name, why)) {
    std::fprintf(stderr, "torvan: Print Screen wrote %s\n", name.c_str());
    return "wrote " + name;
  }
  std::fprintf(stderr, "torvan: Print Screen could not write %s: %s\n", name.c_str(), why.c_str());
  return "could not write " + name + ": " + why;
}

namespace {

// The error_code form does not throw: a path that cannot be examined is simply not a folder.
bool is_folder(const std::string& path) {
  std::error_code failed;
  return !path.empty() && std::filesystem::is_directory(path, failed);
}

}  // namespace

std::string desktop_pictures_folder() {
#ifdef _WIN32
  // The user's own Pictures folder, where Windows keeps it by default.
  const char* profile = std::getenv("USERPROFILE");
  if (profile != nullptr && is_folder(std::string(profile) + "\\Pictures")) return std::string(profile) + "\\Pictures";
  if (profile != nullptr && is_folder(profile)) return profile;
#else
  // A fixed command: nothing of the user's reaches the shell.
  if (std::FILE* pipe = popen("xdg-user-dir PICTURES 2>/dev/null", "r")) {
    char line[4096];
    std::string folder;
    // If the command is missing or prints nothing, `folder` stays empty, is_folder refuses it and
    // the home folder is tried next.
    if (std::fgets(line, sizeof line, pipe) != nullptr) folder = line;
    pclose(pipe);
    while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r')) folder.pop_back();
    if (is_folder(folder)) return folder;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && is_folder(home)) return home;
#endif
  return ".";
}

}  // namespace torvan
