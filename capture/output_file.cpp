#include "capture/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace torvan {
namespace {

std::string system_reason(int error) { return std::strerror(error); }

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The path with symbolic links at its end followed, so that writing through
// a link replaces the file it points to rather than the link. A link to
// nothing yet names the file to create.
bool follow_links(const std::string& path, std::string& target, std::string& why) {
  target = path;
  for (int depth = 0;; ++depth) {
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        why = system_reason(errno);
        return false;
      }
      // A link that the system follows where its text names nothing, as
      // /dev/stdout reaches a pipe through /proc/self/fd/1 -> "pipe:[n]":
      // what it reaches is there, and is no file to replace.
      struct stat reached {};
      if (depth > 0 && stat(path.c_str(), &reached) == 0) {
        why = S_ISDIR(reached.st_mode) ? "it is a folder" : "it is not a regular file";
        return false;
      }
      return true;
    }
    if (!S_ISLNK(info.st_mode)) return true;
    if (depth == 40) {
      why = system_reason(ELOOP);
      return false;
    }
    std::vector<char> link(static_cast<std::size_t>(PATH_MAX) + 1);
    const ssize_t length = readlink(target.c_str(), link.data(), link.size() - 1);
    if (length < 0) {
      why = system_reason(errno);
      return false;
    }
    const std::string next(link.data(), static_cast<std::size_t>(length));
    target = (!next.empty() && next[0] == '/') ? next : folder_of(target) + "/" + next;
  }
}

// Refuses what is there and is not a regular file; nothing there is fine.
bool replaceable(const std::string& target, mode_t& mode, bool& exists, std::string& why) {
  struct stat info {};
  exists = false;
  if (stat(target.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    why = system_reason(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    why = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
    return false;
  }
  exists = true;
  mode = info.st_mode & 07777;
  return true;
}

// A temporary file beside `target` with a name no other writer has, made
// with `mode` through the umask as the system applies it, so that no thread
// ever changes the process's umask to learn it (mkstemp would make the file
// private, and finding the mode a new file should get would take exactly
// that).
int create_temporary(const std::string& target, mode_t mode, std::string& name, std::string& why) {
  static std::atomic<unsigned> made{0};
  // Drawn once: the process and the count already tell its own names apart,
  // and making a random device asks the processor what it offers, which in a
  // virtual machine traps to the host (some 20 us, once for each of a
  // sweep's files).
  static const unsigned salt = std::random_device{}();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[48];
    std::snprintf(unique, sizeof unique, "/.torvan-%ld-%u-%08x", static_cast<long>(getpid()), made++, salt);
    name = folder_of(target) + unique;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  why = system_reason(errno);
  name.clear();
  return -1;
}

}  // namespace

FileIdentity identify_output(const std::string& path) {
  FileIdentity identity;
  std::string target;
  std::string why;
  if (!follow_links(path, target, why)) target = path;
  struct stat info {};
  if (stat(target.c_str(), &info) == 0) {
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
  }
  // Not there yet: two names of it differ only in how they reach its folder.
  const std::string folder = folder_of(target);
  const std::size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  std::vector<char> resolved(static_cast<std::size_t>(PATH_MAX) + 1);
  if (realpath(folder.c_str(), resolved.data()) != nullptr) {
    identity.resolved = std::string(resolved.data()) + "/" + name;
  } else {
    // No folder either: the file cannot be written, and only its spelling is left to compare.
    std::error_code failed;
    identity.resolved = (std::filesystem::absolute(folder, failed).lexically_normal() / name).string();
  }
  return identity;
}

bool identify_open_file(int descriptor, FileIdentity& identity) {
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity = {true, info.st_dev, info.st_ino, {}};
  return true;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string& why) {
  discard();
  path_ = path;
  if (path.empty()) {
    why = "no file name";
    return false;
  }
  mode_t mode = 0;
  bool exists = false;
  if (!follow_links(path, target_, why) || !replaceable(target_, mode, exists, why)) return false;

  // The temporary file is the finished file: it gets the mode the old one
  // had, or the mode a new file gets.
  const int fd = create_temporary(target_, exists ? 0600 : 0666, temporary_, why);
  if (fd < 0) return false;
#ifdef __EMSCRIPTEN__
  // The page's files live in its memory, where the umask reads as every bit
  // masked: the file would be unreadable even to the page that offers it.
  fchmod(fd, 0666);
#else
  if (exists) fchmod(fd, mode);
#endif
  stream_ = fdopen(fd, "wb");
  if (stream_ == nullptr) {
    why = system_reason(errno);
    ::close(fd);
    discard();
    return false;
  }
  return true;
}

int OutputFile::descriptor() const { return stream_ != nullptr ? fileno(stream_) : -1; }

std::string OutputFile::finish_writing(Durability durability) {
  int error = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) error = errno != 0 ? errno : EIO;
  if (error == 0 && durability == Durability::on_disk && fsync(fileno(stream_)) != 0 && errno != EINVAL) error = errno;
  if (std::fclose(stream_) != 0 && error == 0) error = errno;
  stream_ = nullptr;
  return error != 0 ? system_reason(error) : std::string();
}

bool OutputFile::commit(std::string& why, Durability durability) {
  if (stream_ == nullptr) {
    why = "the file was not opened";
    return false;
  }
  std::string failure = finish_writing(durability);
  // What is at the name may have changed while the file was written.
  mode_t mode = 0;
  bool exists = false;
  if (failure.empty() && !replaceable(target_, mode, exists, why)) {
    discard();
    return false;
  }
  if (failure.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) failure = system_reason(errno);
  if (!failure.empty()) {
    why = failure;
    discard();
    return false;
  }
  temporary_.clear();
  return true;
}

bool OutputFile::commit_new(bool& taken, std::string& why) {
  taken = false;
  if (stream_ == nullptr) {
    why = "the file was not opened";
    return false;
  }
  std::string failure = finish_writing(Durability::on_disk);
  // A link is made only where the name is free, in one step.
  if (failure.empty() && link(temporary_.c_str(), target_.c_str()) != 0) {
    taken = errno == EEXIST;
    failure = taken ? "it is there already" : system_reason(errno);
  }
  if (!failure.empty()) {
    why = failure;
    discard();
    return false;
  }
  discard();
  return true;
}

void OutputFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

bool name_taken(const std::string& path) {
  struct stat seen;
  return lstat(path.c_str(), &seen) == 0;
}

LineJournal::~LineJournal() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool LineJournal::open(const std::string& path, std::size_t keep, std::string& why) {
  std::string target;
  mode_t mode = 0;
  bool exists = false;
  if (!follow_links(path, target, why) || !replaceable(target, mode, exists, why)) return false;
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = system_reason(errno);
    return false;
  }
  const off_t end = ftruncate(fd, static_cast<off_t>(keep)) == 0 ? lseek(fd, 0, SEEK_END) : -1;
  if (end < 0) {
    why = system_reason(errno);
    ::close(fd);
    return false;
  }
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = fd;
  size_ = static_cast<std::uint64_t>(end);
  return true;
}

bool LineJournal::append(const std::string& line, std::string& why) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(descriptor_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = system_reason(n < 0 ? errno : EIO);
      // A full disk or a size limit takes part of a line: the table then
      // ends at its last whole line, and a later line starts there. Where
      // even that fails, the torn end is dropped when the table is opened
      // again.
      if (done > 0 && ftruncate(descriptor_, static_cast<off_t>(size_)) == 0) {
        lseek(descriptor_, static_cast<off_t>(size_), SEEK_SET);
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += line.size();
  return true;
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool FolderLock::take(const std::string& path, Kind kind, bool& busy, std::string& why) {
  busy = false;
  // Without blocking, so that a FIFO at the name cannot hold the program up.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd < 0) {
    why = errno == ELOOP ? "it is a symbolic link" : system_reason(errno);
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = "it is not a regular file";
    ::close(fd);
    return false;
  }
  if (flock(fd, (kind == Kind::alone ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    busy = errno == EWOULDBLOCK;
    why = system_reason(errno);
    ::close(fd);
    return false;
  }
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = fd;
  return true;
}

bool make_folder(const std::string& path, std::string& why) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  const int error = errno;
  struct stat info {};
  if (error == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  why = error == EEXIST ? "it is not a folder" : system_reason(error);
  return false;
}

}  // namespace torvan
