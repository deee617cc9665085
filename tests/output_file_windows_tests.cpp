// The output module's Windows calls, under Wine: an existing file is
// replaced (rename there would refuse), names are UTF-8, and what is not a
// plain file, or cannot be replaced, is left as it was with a reason.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "capture/output_file.h"

namespace torvan {
namespace {

namespace fs = std::filesystem;

class WindowsOutputFileTest : public ::testing::Test {
 protected:
  WindowsOutputFileTest() {
    folder_ = fs::temp_directory_path() / ("torvan-out-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directory(folder_);
  }
  ~WindowsOutputFileTest() override { fs::remove_all(folder_); }

  std::string at(const std::string& name) const { return folder_.string() + "\\" + name; }

  static std::string content_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static bool write(const std::string& path, const std::string& text, std::string& why) {
    return write_output_file(path, [&](std::FILE* f) { return std::fputs(text.c_str(), f) >= 0; }, why);
  }

  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }

  fs::path folder_;
};

TEST_F(WindowsOutputFileTest, ReplacesAnExistingFileUnderAUtf8Name) {
  const std::string name = "\xC3\xA9toiles-\xE2\x98\x85.png";  // "étoiles-★.png"
  std::string why;
  ASSERT_TRUE(write(at(name), "one\n", why)) << why;
  ASSERT_TRUE(write(at(name), "two\n", why)) << why;
  const fs::path wide = folder_ / fs::path(std::u8string(name.begin(), name.end()));
  EXPECT_EQ(content_of(wide), "two\n");  // and no line ends changed
  EXPECT_EQ(entries(), 1u);
}

TEST_F(WindowsOutputFileTest, RefusesWhatCannotBeReplacedAndChangesNothing) {
  fs::create_directory(at("folder"));
  const struct {
    std::string path;
    std::string reason;  // empty: the system's words, whatever they are
  } cases[] = {
      {at("folder"), "it is a folder"},
      {"NUL", "it is not a regular file"},
      {at("missing\\file.png"), ""},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(write(c.path, "new", why)) << c.path;
    EXPECT_FALSE(why.empty()) << c.path;
    if (!c.reason.empty()) {
      EXPECT_EQ(why, c.reason) << c.path;
    }
  }
  EXPECT_EQ(entries(), 1u);  // no temporary file left
}

TEST_F(WindowsOutputFileTest, AnOutputNotCommittedLeavesTheOldFile) {
  std::ofstream(at("kept.png"), std::ios::binary) << "old";
  {
    OutputFile file;
    std::string why;
    ASSERT_TRUE(file.open(at("kept.png"), why)) << why;
    std::fputs("half", file.stream());
  }
  EXPECT_EQ(content_of(at("kept.png")), "old");
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace torvan
