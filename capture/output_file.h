// Every file the program writes goes through here, so that every file is
// written the same careful way: what is at the name and is not a regular
// file (a device, a FIFO, a folder) is never replaced; a symbolic link to a
// file is written through, as any program would; the content goes to a
// temporary file with a unique name in the same folder, which replaces the
// file only when it is complete, so nothing half-written is ever left under
// the name; and a failure says why, in the system's words.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace torvan {

// Whether a committed file is on the disk before its name is: always, but
// for a file the program makes again when it finds it lost or spoilt (a
// sweep's screens), whose wait for the disk would cost more than its
// making. Either way nothing half-written is left under the name while the
// system runs.
enum class Durability { on_disk, made_again };

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // An output not committed is discarded: the temporary file goes.
  ~OutputFile();

  // Starts writing the file at `path`; false, with the reason in `why`, when
  // it cannot be written (nothing is changed then).
  bool open(const std::string& path, std::string& why);

  // Where the content goes while the output is open.
  std::FILE* stream() const { return stream_; }
  int descriptor() const;

  // Puts the complete content in place under the name; false, with the
  // reason, when it cannot (the old file, if any, is then left as it was).
  bool commit(std::string& why, Durability durability = Durability::on_disk);

  // The same, only where nothing is at the name yet, so that of writers
  // racing to make one file the first one's stays: `taken` (and false) when
  // something was there, the output then discarded.
  bool commit_new(bool& taken, std::string& why);

  // Drops what was written; the file under the name stays as it was.
  void discard();

  // The name given to open.
  const std::string& path() const { return path_; }

 private:
  // Flushes the stream, waits for the disk if asked, and closes it; the
  // reason of the first failure, or nothing.
  std::string finish_writing(Durability durability);

  std::string path_;       // as given, for messages
  std::string target_;     // the file that will be replaced: path_ with its links followed
  std::string temporary_;  // the unique temporary file beside target_
  std::FILE* stream_ = nullptr;
};

// The file that writing `path` would replace, so that two names of one file
// are seen to be one: the device and inode of what is there after following
// links, or, where nothing is there yet, the path with its folder resolved.
struct FileIdentity {
  bool exists = false;
  std::uint64_t device = 0;  // on Windows, the volume's serial number
  std::uint64_t inode = 0;   // on Windows, the file's index on its volume
  std::string resolved;  // when it does not exist

  bool operator==(const FileIdentity&) const = default;
};
FileIdentity identify_output(const std::string& path);

// The identity of an open file (standard input, say); nothing when it is
// not a regular file, which no output could replace.
bool identify_open_file(int descriptor, FileIdentity& identity);

// Writes a whole file at once: `write` puts the content on the stream and
// says whether it could. False, with the reason in `why`, on any failure.
bool write_output_file(const std::string& path, const std::function<bool(std::FILE*)>& write,
                       std::string& why);
// The same, for a writer that knows why it could not make the content (a
// library's own message): its reason is told when the system has none.
bool write_output_file(const std::string& path, const std::function<bool(std::FILE*, std::string&)>& write,
                       std::string& why, Durability durability = Durability::on_disk);

// Whether anything is at the name, a dangling link as well.
bool name_taken(const std::string& path);

// A table that grows a whole line at a time and must survive the program
// being killed between any two lines: each line goes to the file in one
// write, at its end. What is at the name and is not a regular file is
// refused, as above.
class LineJournal {
 public:
  LineJournal() = default;
  LineJournal(const LineJournal&) = delete;
  LineJournal& operator=(const LineJournal&) = delete;
  ~LineJournal();

  // Opens `path`, created when missing, keeping its first `keep` bytes and
  // dropping the rest (the torn end of a line a killed run left). False,
  // with the reason in `why`.
  bool open(const std::string& path, std::size_t keep, std::string& why);

  // Adds `line`, which ends with its line end. False, with the reason; the
  // part of the line that was written is taken off again, so that what
  // reads the table meanwhile finds whole lines only.
  bool append(const std::string& line, std::string& why);

 private:
  int descriptor_ = -1;
  std::uint64_t size_ = 0;  // the bytes of the whole lines in the file
};

// A hold on a folder, kept on the file `path` in it (made when missing):
// one process alone, or any number sharing it. The system lets go when the
// process ends, killed or not, so no hold outlives its holder.
class FolderLock {
 public:
  enum class Kind { alone, shared };
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  // Takes the hold without waiting. False with `busy` when another process
  // holds it in a way that excludes this one; false with the reason in
  // `why` when the file cannot be had.
  bool take(const std::string& path, Kind kind, bool& busy, std::string& why);

 private:
  std::intptr_t handle_ = -1;
};

// Makes the folder `path` when it is not there yet; true when it is a folder
// afterwards, else false with the reason.
bool make_folder(const std::string& path, std::string& why);

}  // namespace torvan
