/*
 * Turns away a folder, then opens the file as a binary stream by the platform's kind of name, and
 * leaves the failure's text in `why` for the caller to print.
 */
#include "app/answer_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <filesystem>

#include "base/wide_path.h"
#endif

namespace torvan {

bool open_answer_file(const std::string& path, std::ifstream& in, std::string& why) {
#ifdef _WIN32
  // The name is UTF-8; Windows opens it by its wide characters.
  const std::wstring wide = wide_path(path);
  std::error_code unknown;
  if (std::filesystem::is_directory(wide, unknown)) {
    why = std::strerror(EISDIR);
    return false;
  }
  errno = 0;
  in.open(wide.c_str(), std::ios::binary);
#else
  struct stat seen;
  if (stat(path.c_str(), &seen) == 0 && S_ISDIR(seen.st_mode)) {
    why = std::strerror(EISDIR);
    return false;
  }
  errno = 0;
  in.open(path, std::ios::binary);
#endif
  if (!in.is_open()) {
    // Opening a stream need not set errno, so it was cleared beforehand; a failure that leaves it
    // 0 is told as a missing file.
    why = std::strerror(errno != 0 ? errno : ENOENT);
    return false;
  }
  return true;
}

}  // namespace torvan
