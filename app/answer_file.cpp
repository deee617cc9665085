#include "app/answer_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace torvan {

bool open_answer_file(const std::string& path, std::ifstream& in, std::string& why) {
  struct stat seen;
  if (stat(path.c_str(), &seen) == 0 && S_ISDIR(seen.st_mode)) {
    why = std::strerror(EISDIR);
    return false;
  }
  errno = 0;
  in.open(path, std::ios::binary);
  if (!in.is_open()) {
    why = std::strerror(errno != 0 ? errno : ENOENT);
    return false;
  }
  return true;
}

}  // namespace torvan
