/*
 * Checks that an output file is put in place whole or not at all, and that a line journal can be
 * taken up again after a broken end. Each test works in a temporary folder of its own, made and
 * removed by the fixture. Contents are supplied through a callback whose result decides whether
 * the new file replaces the old one. Many tests finish by counting the folder's entries, because a
 * temporary file left behind would show there and nowhere else.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "capture/output_file.h"

namespace torvan {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  OutputFileTest() {
    // mkdtemp writes the chosen name over the six X's, so it needs a string it may change.
    std::string pattern = (fs::temp_directory_path() / "torvan-out-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  // Removes symbolic links themselves and not what they point to, so a link to /dev/null does no
  // harm here.
  ~OutputFileTest() override { fs::remove_all(folder_); }

  std::string at(const std::string& name) const { return (folder_ / name).string(); }

  static std::string content_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // before the next call looks at it.
  static void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // fputs returns a negative number on failure, which makes the callback return false and the
  // write fail.
  bool write(const std::string& path, const std::string& text, std::string& why,
             Durability durability = Durability::on_disk) {
    return write_output_file(
        path, [&](std::FILE* f, std::string&) { return std::fputs(text.c_str(), f) >= 0; }, why, durability);
  }

  // Only what the test made: no temporary file left behind.
  std::size_t entries() const {
    // Counts one level: links, pipes and folders are one entry each, and what a subfolder holds is
    // not counted.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }

  fs::path folder_;
};

// Whether or not the file waits for the disk (a screen the sweep would make
// again does not), it is put in place whole.
TEST_F(OutputFileTest, WritesNewAndReplacesRegularFilesKeepingTheirMode) {
  for (const Durability durability : {Durability::on_disk, Durability::made_again}) {
    // Empties the folder between the two rounds; otherwise the first write would not be to a new
    // name in the second.
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove(entry.path());
    std::string why;
    ASSERT_TRUE(write(at("new.png"), "one", why, durability)) << why;
    EXPECT_EQ(content_of(at("new.png")), "one");

    put(at("old.png"), "old");
    chmod(at("old.png").c_str(), 0640);
    // A likely name for a temporary file, already taken by somebody else: the write must neither
    // use it nor remove it.
    put(at("old.png.part"), "unrelated");
    ASSERT_TRUE(write(at("old.png"), "two", why, durability)) << why;
    EXPECT_EQ(content_of(at("old.png")), "two");
    struct stat info {};
    stat(at("old.png").c_str(), &info);
    // A new file under the common umask 022 would get 0644, so 0640 shows that the mode was taken
    // over from the old file.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(content_of(at("old.png.part")), "unrelated");
    EXPECT_EQ(entries(), 3u);
  }
}

TEST_F(OutputFileTest, WritesThroughASymbolicLink) {
  put(at("real.png"), "old");
  // The target is relative, so it has to be resolved from the link's folder and not from the
  // working directory.
  fs::create_symlink("real.png", at("link.png"));
  fs::create_symlink(at("missing.png"), at("dangling.png"));
  std::string why;
  ASSERT_TRUE(write(at("link.png"), "new", why)) << why;
  // Renaming a finished file onto the link's own path would have replaced the link and left
  // real.png with its old content.
  EXPECT_TRUE(fs::is_symlink(at("link.png")));
  EXPECT_EQ(content_of(at("real.png")), "new");
  ASSERT_TRUE(write(at("dangling.png"), "made", why)) << why;
  EXPECT_EQ(content_of(at("missing.png")), "made");
}

TEST_F(OutputFileTest, RefusesWhatIsNotARegularFileAndChangesNothing) {
  // Opening a pipe for writing normally blocks until there is a reader, and here there is none, so
  // the kind of file must be known before such an open.
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
  fs::create_directory(at("folder"));
  fs::create_symlink("/dev/null", at("to-null"));
  // A pipe as /dev/stdout reaches one: through a link whose text ("pipe:[n]")
  // names nothing.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const std::string pipe_path = "/proc/self/fd/" + std::to_string(pipe_ends[1]);
  struct Case {
    std::string path;
    std::string why;
  };
  for (const Case& c : {Case{at("fifo"), "it is not a regular file"}, Case{at("folder"), "it is a folder"},
                        Case{"/dev/null", "it is not a regular file"},
                        Case{at("to-null"), "it is not a regular file"}, Case{pipe_path, "it is not a regular file"},
                        Case{at("no/such/folder.png"), "No such file or directory"}}) {
    std::string why;
    EXPECT_FALSE(write(c.path, "x", why)) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
  }
  struct stat info {};
  ASSERT_EQ(stat("/dev/null", &info), 0);
  // With enough rights, a rename would have put a regular file in the device's place.
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_TRUE(fs::is_fifo(at("fifo")));
  EXPECT_EQ(entries(), 3u) << "no temporary file is left";
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

TEST_F(OutputFileTest, AFailedWriteLeavesTheOldFile) {
  put(at("keep.png"), "old");
  std::string why;
  // The callback writes part of the text and then reports failure, so a half-written file exists
  // at the moment of refusal.
  EXPECT_FALSE(write_output_file(at("keep.png"), [](std::FILE* f) { std::fputs("half", f); return false; }, why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(content_of(at("keep.png")), "old");
  EXPECT_EQ(entries(), 1u);
}

// Many threads writing at once under a umask: none may make a file with a
// bit the umask excludes, as a thread learning the umask by changing it
// would make another thread's file while it reads as 0.
TEST_F(OutputFileTest, ThreadsWritingAtOnceKeepTheUmask) {
  // In memory, where a file costs no disk time, the threads meet at each
  // file's creation.
  std::string pattern = fs::exists("/dev/shm") ? "/dev/shm/torvan-umask-XXXXXX" : at("umask-XXXXXX");
  const fs::path folder = mkdtemp(pattern.data());
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    // The umask belongs to the whole process, so it is set before the threads start and put back
    // after they have all joined.
    const mode_t before = umask(mask);
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int t = 0; t < 16; ++t) {
      threads.emplace_back([&, t] {
        std::string why;
        for (int k = 0; k < 100; ++k) {
          // Mask, thread and count make each name unique, so no two threads write the same file.
          // Failures go to an atomic counter shared by the threads.
          if (!write((folder / (std::to_string(mask) + "-" + std::to_string(t) + "-" + std::to_string(k))).string(), "x", why)) ++failed;
        }
      });
    }
    for (std::thread& t : threads) t.join();
    umask(before);
    EXPECT_EQ(failed, 0);
    int other_mode = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      struct stat info {};
      stat(e.path().c_str(), &info);
      // Names carry the mask in decimal: 022 gives "18-" and 077 gives "63-". The prefix keeps the
      // first round's files out of the second round's check. Expected modes are 0644 and 0600.
      if (e.path().filename().string().starts_with(std::to_string(mask) + "-") && (info.st_mode & 0777) != (0666 & ~mask)) {
        ++other_mode;
      }
    }
    EXPECT_EQ(other_mode, 0) << "files not 0666 less the umask " << std::oct << mask;
  }
  const auto made = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  fs::remove_all(folder);
  EXPECT_EQ(made, 2 * 16 * 100) << "a temporary file was left";
}

TEST_F(OutputFileTest, TheLongestFileNameFits) {
  // 255 bytes is the usual limit for a name on Linux, so a temporary name made by adding to this
  // one would be too long.
  const std::string name(255, 'n');
  std::string why;
  ASSERT_TRUE(write(at(name), "long", why)) << why;
  EXPECT_EQ(content_of(at(name)), "long");
}

}  // namespace
}  // namespace torvan

namespace torvan {
namespace {

TEST_F(OutputFileTest, AJournalKeepsWholeLinesAndDropsATornEnd) {
  std::string why;
  {
    LineJournal journal;
    ASSERT_TRUE(journal.open(at("cells.csv"), 0, why)) << why;
    ASSERT_TRUE(journal.append("a,b\n", why) && journal.append("1,2\n", why)) << why;
  }
  EXPECT_EQ(content_of(at("cells.csv")), "a,b\n1,2\n");
  // What a killed writer leaves: a line without its end.
  put(at("cells.csv"), "a,b\n1,2\n3,");
  {
    LineJournal journal;
    // The 8 is the length of the two whole lines, 4 bytes each. Opening keeps that many bytes and
    // cuts the torn "3,", so the next line starts cleanly; 0 starts the journal empty.
    ASSERT_TRUE(journal.open(at("cells.csv"), 8, why)) << why;
    ASSERT_TRUE(journal.append("3,4\n", why)) << why;
  }
  EXPECT_EQ(content_of(at("cells.csv")), "a,b\n1,2\n3,4\n");

  fs::create_directory(at("folder"));
  LineJournal refused;
  EXPECT_FALSE(refused.open(at("folder"), 0, why));
  EXPECT_EQ(why, "it is a folder");
  EXPECT_TRUE(make_folder(at("folder"), why)) << "a folder that is there is fine";
  EXPECT_FALSE(make_folder(at("cells.csv"), why));
  EXPECT_EQ(why, "it is not a folder");
  // The parent does not exist, and make_folder creates no more than the last folder of a path.
  EXPECT_FALSE(make_folder(at("missing/inner"), why));
  EXPECT_EQ(why, "No such file or directory");
}

}  // namespace
}  // namespace torvan
