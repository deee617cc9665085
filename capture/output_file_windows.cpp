// The output module on Windows: the same contract as on POSIX systems, with
// Windows' own calls. Names are UTF-8 in the program and wide characters for
// the system; the finished file replaces the old one through MoveFileExW,
// which, unlike rename there, replaces an existing file, and the content is
// on the disk (FlushFileBuffers, MOVEFILE_WRITE_THROUGH) before the name
// points to it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/output_file.h"
#include "base/wide_path.h"

namespace torvan {
namespace {

// Passing 0 as the size with FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and
// store its address through `&text`, hence the cast and the LocalFree. IGNORE_INSERTS leaves
// placeholders such as %1 alone, since no arguments are passed for them.
std::string system_reason(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length != 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and a line break; "Access is denied.\r\n" becomes "Access
  // is denied", which fits inside a longer message.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.' ||
                             reason.back() == ' '))
    reason.pop_back();
  return reason;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  // "C:a.png" lies in the current folder of drive C, so its folder is "C:" and not ".".
  if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
  // The separator stays for a root: "C:\a.png" gives "C:\", because "C:" alone would mean the
  // drive's current folder.
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

// Refuses what is there and is not a plain file on a disk (a folder, a
// device such as NUL or CON, a pipe); nothing there is fine.
bool replaceable(const std::wstring& target, std::string& why) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // A missing folder passes here too; the failure then comes from creating a file in it.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    why = system_reason(error);
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    why = "it is a folder";
    return false;
  }
  // Access 0 asks only about the file, and sharing everything keeps this brief look from getting
  // in the way of others who have it open.
  const HANDLE file = CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = system_reason(GetLastError());
    return false;
  }
  const DWORD type = GetFileType(file);
  CloseHandle(file);
  if (type != FILE_TYPE_DISK) {
    why = "it is not a regular file";
    return false;
  }
  return true;
}

}  // namespace

namespace {

// Leaves `identity` untouched when it returns false. The index comes in two 32-bit halves: high 1
// and low 2 make 0x100000002.
bool identity_of(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || GetFileInformationByHandle(file, &info) == 0) return false;
  identity = {true, info.dwVolumeSerialNumber,
              (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, {}};
  return true;
}

}  // namespace

FileIdentity identify_output(const std::string& path) {
  FileIdentity identity;
  const std::wstring wide = wide_path(path);
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, so a folder at the name
  // gets an identity as well.
  const HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    const bool known = identity_of(file, identity);
    CloseHandle(file);
    if (known) return identity;
  }
  // Not there yet: two names of it differ only in how they are spelled, and
  // Windows' names are the same in either case.
  std::wstring full(32768, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // On success the length excludes the closing null and is below the buffer's size; when the
  // buffer is too small it is the size needed. Both that and 0 empty the string, and the path as
  // given is used instead.
  full.resize(length != 0 && length < full.size() ? length : 0);
  if (full.empty()) full = wide;
  CharLowerBuffW(full.data(), static_cast<DWORD>(full.size()));
  identity = {};
  identity.resolved = utf8_path(full);
  return identity;
}

// The handle still belongs to the descriptor, so it is not closed here.
bool identify_open_file(int descriptor, FileIdentity& identity) {
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  return file != INVALID_HANDLE_VALUE && identity_of(file, identity);
}

bool name_taken(const std::string& path) {
  // The attributes are those of the name itself, not of what a link there points to, which is how
  // a dangling link counts as taken.
  return GetFileAttributesW(wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string& why) {
  discard();
  path_ = path;
  target_ = path;
  if (path.empty()) {
    why = "no file name";
    return false;
  }
  // Checked before anything is created, so a refused name leaves no temporary file; commit()
  // checks again.
  if (!replaceable(wide_path(target_), why)) return false;

  // A short name of its own beside the file, made only if nothing has it.
  const std::string folder = folder_of(target_);
  // The temporary file must share the target's folder: MoveFileExW is not told it may copy, so it
  // could not move the file to another volume. "C:\out\a.png" gives "C:\out\", and "C:a.png" gives
  // "C:" with no separator added.
  const std::string stem = folder + (folder.back() == '/' || folder.back() == '\\' || folder.back() == ':' ? "" : "\\");
  static std::atomic<unsigned> counter{0};  // the sweep's threads make files at once
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    char unique[32];
    // Process 0x1a2b at count 5 gives ".torvan-00001a2b0005". The count repeats after 65536 files;
    // CREATE_NEW then refuses a name still in use and the loop tries the next.
    std::snprintf(unique, sizeof unique, ".torvan-%08lx%04x", GetCurrentProcessId(), ++counter & 0xFFFF);
    temporary_ = stem + unique;
    file = CreateFileW(wide_path(temporary_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    // Another name only helps against a collision; any other error ends the loop at once.
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    why = system_reason(GetLastError());
    // discard() deletes whatever temporary_ names, and after a hundred collisions that would be
    // another writer's file.
    temporary_.clear();
    return false;
  }
  // Ownership moves along here: the descriptor takes over the handle, then the stream takes over
  // the descriptor. Each failure path closes only the current owner, and does so before discard(),
  // because a file opened without sharing cannot be deleted while it is open.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
  if (fd < 0) {
    why = std::strerror(errno);
    CloseHandle(file);
    discard();
    return false;
  }
  stream_ = _fdopen(fd, "wb");
  if (stream_ == nullptr) {
    why = std::strerror(errno);
    _close(fd);
    discard();
    return false;
  }
  return true;
}

int OutputFile::descriptor() const { return stream_ != nullptr ? _fileno(stream_) : -1; }

// Needs an open stream, which both callers check. The order matters: fflush hands the C library's
// buffer to the system, and only then can FlushFileBuffers put it on the disk. The stream is
// closed and cleared even after a failure, so the file can then be moved or deleted.
std::string OutputFile::finish_writing(Durability durability) {
  std::string failure;
  // ferror also reports a write that failed earlier, when errno may no longer say why; EIO stands
  // in for a zero.
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) failure = std::strerror(errno != 0 ? errno : EIO);
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream_)));
  if (failure.empty() && durability == Durability::on_disk && FlushFileBuffers(file) == 0) {
    failure = system_reason(GetLastError());
  }
  if (std::fclose(stream_) != 0 && failure.empty()) failure = std::strerror(errno);
  stream_ = nullptr;
  return failure;
}

bool OutputFile::commit(std::string& why, Durability durability) {
  if (stream_ == nullptr) {
    why = "the file was not opened";
    return false;
  }
  std::string failure = finish_writing(durability);
  // What is at the name may have changed while the file was written.
  if (failure.empty() && !replaceable(wide_path(target_), why)) {
    discard();
    return false;
  }
  // With MOVEFILE_WRITE_THROUGH the call returns only once the move itself is on the disk; a file
  // that can be made again skips this wait as well as the flush.
  const DWORD through = durability == Durability::on_disk ? MOVEFILE_WRITE_THROUGH : 0;
  if (failure.empty() && MoveFileExW(wide_path(temporary_).c_str(), wide_path(target_).c_str(),
                                     MOVEFILE_REPLACE_EXISTING | through) == 0)
    failure = system_reason(GetLastError());
  if (!failure.empty()) {
    why = failure;
    discard();
    return false;
  }
  // The temporary name is gone after the move; clearing it leaves the destructor nothing to
  // delete.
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
  // Without MOVEFILE_REPLACE_EXISTING the move is refused where the name is taken.
  if (failure.empty() &&
      MoveFileExW(wide_path(temporary_).c_str(), wide_path(target_).c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
    const DWORD error = GetLastError();
    // Only a taken name sets `taken`; any other failure returns false with `taken` still false, so
    // a caller can tell a lost race from an error.
    taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    failure = taken ? "it is there already" : system_reason(error);
  }
  if (!failure.empty()) {
    why = failure;
    discard();
    return false;
  }
  temporary_.clear();
  return true;
}

// Closes before deleting, as the open file is not shared for deletion. Both members are cleared,
// so repeated calls do nothing, and open(), the destructor and the failing commits can all call
// it.
void OutputFile::discard() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (!temporary_.empty()) {
    DeleteFileW(wide_path(temporary_).c_str());
    temporary_.clear();
  }
}

LineJournal::~LineJournal() {
  if (descriptor_ >= 0) _close(descriptor_);
}

bool LineJournal::open(const std::string& path, std::size_t keep, std::string& why) {
  const std::wstring target = wide_path(path);
  if (path.empty()) {
    why = "no file name";
    return false;
  }
  if (!replaceable(target, why)) return false;
  // Others may read the table while it is open here, but cannot open it for writing.
  const HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = system_reason(GetLastError());
    return false;
  }
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(keep);
  // The file ends where the pointer stands: with `keep` 120, a file of 134 bytes loses its last
  // 14. A `keep` beyond the end would lengthen the file instead, so it must not exceed the file's
  // size.
  if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(file) == 0) {
    why = system_reason(GetLastError());
    CloseHandle(file);
    return false;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY | _O_APPEND);
  if (fd < 0) {
    why = std::strerror(errno);
    CloseHandle(file);
    return false;
  }
  // The earlier table is closed only once the new one is ready, so a failed open leaves the
  // journal as it was.
  if (descriptor_ >= 0) _close(descriptor_);
  descriptor_ = fd;
  size_ = keep;
  return true;
}

bool LineJournal::append(const std::string& line, std::string& why) {
  std::size_t done = 0;
  while (done < line.size()) {
    const int n = _write(descriptor_, line.data() + done, static_cast<unsigned>(line.size() - done));
    // A write of nothing counts as a failure, since retrying it could loop for ever.
    if (n <= 0) {
      why = std::strerror(n < 0 ? errno : EIO);
      // As on other systems: the table ends at its last whole line; the
      // descriptor appends, so the next line starts there. Whatever was
      // said written: a C run time may report a write that took part of
      // the line as one that took nothing (Wine's does).
      _chsize_s(descriptor_, static_cast<long long>(size_));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Advanced only after the whole line is written, so it marks where to cut: at 120, a line of 30
  // bytes that fails after 10 is cut back to 120.
  size_ += line.size();
  return true;
}

FolderLock::~FolderLock() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Every contender can open the file, as it is shared in full; LockFileEx alone decides who holds
// it. Closing the handle releases the lock.
bool FolderLock::take(const std::string& path, Kind kind, bool& busy, std::string& why) {
  busy = false;
  const HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why = system_reason(GetLastError());
    return false;
  }
  OVERLAPPED whole{};
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (kind == Kind::alone ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  // The zeroed OVERLAPPED starts the range at byte 0, and the two MAXDWORD halves of its length
  // reach far past the end, so even an empty file can be locked.
  if (LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole) == 0) {
    const DWORD error = GetLastError();
    busy = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
    why = system_reason(error);
    CloseHandle(file);
    return false;
  }
  // The old hold goes only after the new one is had, so a failed take keeps it. Locks belong to
  // handles: taking the same file again while holding it alone reports busy, even within one
  // process.
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

bool make_folder(const std::string& path, std::string& why) {
  const std::wstring folder = wide_path(path);
  // Creating first and asking afterwards lets two programs make the same folder at once and both
  // succeed. Only the last part of the path is made; a missing parent is a failure.
  if (CreateDirectoryW(folder.c_str(), nullptr) != 0) return true;
  // Read before GetFileAttributesW, which may overwrite the error.
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return true;
  why = error == ERROR_ALREADY_EXISTS ? "it is not a folder" : system_reason(error);
  return false;
}

}  // namespace torvan
