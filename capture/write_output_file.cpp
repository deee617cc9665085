// Writing a whole file in one call, over OutputFile on either system: the
// content is made by the caller, and a failure names the system's reason
// where the stream failed, else the caller's.
#include "capture/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace torvan {

bool write_output_file(const std::string& path, const std::function<bool(std::FILE*)>& write,
                       std::string& why) {
  return write_output_file(path, [&](std::FILE* stream, std::string&) { return write(stream); }, why);
}

bool write_output_file(const std::string& path, const std::function<bool(std::FILE*, std::string&)>& write,
                       std::string& why, Durability durability) {
  OutputFile file;
  if (!file.open(path, why)) return false;
  std::string reason;
  errno = 0;
  if (!write(file.stream(), reason)) {
    const int error = errno;
    if (std::ferror(file.stream()) != 0 && error != 0) {
      why = std::strerror(error);
    } else {
      why = reason.empty() ? "the content could not be made" : reason;
    }
    return false;
  }
  return file.commit(why, durability);
}

}  // namespace torvan
