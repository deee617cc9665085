// What a user keeps of a run: the firmware's keys (Pause, Print Screen), the
// end of a run that a window may hold, answer lines typed out, the print
// names and the headless summary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "capture/screen_print.h"
#include "console/program_end.h"
#include "frontend/headless/headless_report.h"
#include "keyboard/keymap.h"
#include "run/run_driver.h"
#include "tests/support/key_presses.h"
#include "tests/support/png_reader.h"
#include "tests/support/screen_fixture.h"

namespace torvan {
namespace {

namespace fs = std::filesystem;
using Action = KeyboardFirmware::Action;

using test_keys::function;
using test_keys::letter;
using test_keys::press;
// The flags after the key are Shift, Ctrl and Alt, in that order, as the named cases below use
// them; Ctrl with Pause is therefore the break key.
const KeyPress pause_key = press(PhysicalKey::pause);
const KeyPress ctrl_break = press(PhysicalKey::pause, false, true);
const KeyPress print_key = press(PhysicalKey::print_screen);
const KeyPress escape = press(PhysicalKey::escape);

// Each row is one key press against a known pause state. Action::pass is the result that hands the
// key to the program; a key that resumes a paused run is used up by doing so, except Ctrl+Break,
// which ends the pause and is still passed on.
TEST(KeyboardFirmware, EveryStateAndKey) {
  struct Case {
    const char* name;
    bool paused_before;
    KeyPress press;
    // True for the presses a keyboard sends by itself while a key is held down. They neither start
    // nor end a pause, and they print nothing.
    bool repeat;
    Action action;
    bool paused_after;
  };
  const Case cases[] = {
      {"Pause pauses", false, pause_key, false, Action::pause, true},
      {"Shift+Pause pauses", false, press(PhysicalKey::pause, true), false, Action::pause, true},
      {"Ctrl+Pause is the break key", false, ctrl_break, false, Action::pass, false},
      {"a held Pause pauses once", false, pause_key, true, Action::ignore, false},
      {"Print Screen", false, print_key, false, Action::print_screen, false},
      {"Shift+Print Screen", false, press(PhysicalKey::print_screen, true), false, Action::print_screen, false},
      {"Alt+Print Screen is SysRq", false, press(PhysicalKey::print_screen, false, false, true), false,
       Action::pass, false},
      {"Ctrl+Print Screen", false, press(PhysicalKey::print_screen, false, true), false, Action::pass, false},
      {"a letter", false, letter('q'), false, Action::pass, false},
      {"Esc", false, escape, false, Action::pass, false},
      {"a letter ends a pause", true, letter('q'), false, Action::resume, false},
      {"Esc ends a pause", true, escape, false, Action::resume, false},
      {"Pause again ends a pause", true, pause_key, false, Action::resume, false},
      {"Pause's own repeat does not", true, pause_key, true, Action::ignore, true},
      {"a key's repeat does not", true, letter('q'), true, Action::ignore, true},
      {"a modifier alone does not", true, press(PhysicalKey::modifier), false, Action::ignore, true},
      {"Print Screen prints while paused", true, print_key, false, Action::print_screen, true},
      {"F12 prints", false, function(12), false, Action::print_screen, false},
      {"F12 prints while paused", true, function(12), false, Action::print_screen, true},
      {"a held F12 prints once", false, function(12), true, Action::ignore, false},
      {"Shift+F12 is the program's", false, function(12, true), false, Action::pass, false},
      {"Ctrl+F12 is the program's", false, function(12, false, true), false, Action::pass, false},
      {"Alt+F12 is the program's", false, function(12, false, false, true), false, Action::pass, false},
      {"F11 is the program's", false, function(11), false, Action::pass, false},
      {"Ctrl+Break ends a pause and breaks", true, ctrl_break, false, Action::pass, false},
  };
  for (const Case& c : cases) {
    // A new firmware for each row, so that a pause left by one row cannot change the next.
    KeyboardFirmware firmware;
    if (c.paused_before) {
      // The paused state is reached by a real key press. If that fails the whole test stops, since
      // the rows that need a pause would then mean nothing.
      ASSERT_EQ(firmware.key_down(pause_key), Action::pause);
    }
    EXPECT_EQ(firmware.key_down(c.press, c.repeat), c.action) << c.name;
    // The action alone does not tell the state: Print Screen gives the same action in both states
    // and must leave a pause standing, while Ctrl+Break is passed on and must end it.
    EXPECT_EQ(firmware.paused(), c.paused_after) << c.name;
  }
}

// A folder of its own for one test, deleted with its contents when the object goes. Keep it in a
// named variable for as long as its paths are used.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp writes the chosen name over the six X's in place, so it needs a string it may
    // change, not a constant.
    std::string pattern = (fs::temp_directory_path() / "torvan-view-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string at(const std::string& name) const { return (path_ / name).string(); }
  std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

TEST(PrintNames, SuccessivePrintsNeverTakeANameThatIsThere) {
  // The expected names spell the moment in UTC, so the zone is fixed first; tzset makes the C
  // library take up the changed variable.
  setenv("TZ", "UTC0", 1);
  tzset();
  const TempFolder folder;
  // One day is 86400 seconds, and 3723 is 3600 + 2 * 60 + 3.
  const std::time_t moment = 86400 + 3723;  // 1970-01-02 01:02:03
  EXPECT_EQ(free_print_name(folder.str(), moment), folder.at("torvan-19700102-010203.png"));
  // The unnamed stream closes at the end of the statement, so the file is there before the next
  // name is asked for.
  std::ofstream(folder.at("torvan-19700102-010203.png")) << "taken";
  EXPECT_EQ(free_print_name(folder.str(), moment), folder.at("torvan-19700102-010203-2.png"));
  // A link to nowhere is something at the name too.
  fs::create_symlink(folder.at("nowhere"), folder.at("torvan-19700102-010203-2.png"));
  // A check that follows links would find nothing behind the -2 name and hand it out again; the
  // name itself has to be looked at.
  EXPECT_EQ(free_print_name(folder.str(), moment), folder.at("torvan-19700102-010203-3.png"));
  EXPECT_EQ(free_print_name(".", moment), "torvan-19700102-010203.png") << "the current folder, unprefixed";
}

// The desktop's pictures folder where it names a folder; the home folder
// where it names none, or one that is not there.
TEST(PrintFolder, ThePicturesFolderElseHome) {
  if (std::system("command -v xdg-user-dir >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xdg-user-dir here";
  const TempFolder home;
  fs::create_directories(home.at(".config"));
  fs::create_directory(home.at("Bilder"));
  // Copied into a string before HOME is changed, because the pointer from getenv may not outlive a
  // setenv of the same variable.
  const std::string saved_home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  // The value is copied for the same reason; the pointer serves later only to tell a variable that
  // was unset from one that was empty.
  const std::string config = saved_config != nullptr ? saved_config : "";
  setenv("HOME", home.str().c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.at(".config").c_str(), 1);
  struct Case {
    const char* settings;  // the user-dirs.dirs file, or none
    std::string folder;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home.at("Bilder")},
      {"XDG_PICTURES_DIR=\"$HOME/Gone\"\n", home.str()},
      {nullptr, home.str()},
  };
  for (const Case& c : cases) {
    // Clears the settings of the row before, without which the row with no settings would still
    // find them. In the first row there is nothing to remove, which is no error.
    fs::remove(home.at(".config/user-dirs.dirs"));
    if (c.settings != nullptr) std::ofstream(home.at(".config/user-dirs.dirs")) << c.settings;
    // An expectation, not an assertion: a row that fails must still reach the lines below that put
    // the environment back for the other tests in this process.
    EXPECT_EQ(desktop_pictures_folder(), c.folder) << (c.settings != nullptr ? c.settings : "no settings");
  }
  setenv("HOME", saved_home.c_str(), 1);
  if (saved_config != nullptr) {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

// The whole program on the scripted device, with physical keys pressed
// during the run.
class FirmwareRunTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the surface goes before the device it was built on.
  // The surface is held by pointer because it is made only once the device has its script.
  struct Run {
    testing::ScriptedDevice device;
    std::unique_ptr<DisplaySurface> screen;
    SimulationState state;
  };

  // Plays a run of the given number of steps to its end and returns what is left of it. The map's
  // keys count polls from 0: key 5 means before the sixth poll, when the frame of step 6 is on the
  // screen. The result lives on the heap so that the device keeps its address when it is returned.
  static std::unique_ptr<Run> run(int steps, std::map<int, std::vector<KeyPress>> presses = {},
                                  const std::string& print_folder = ".") {
    auto r = std::make_unique<Run>();
    r->device.lines_mode = true;
    r->device.is_interactive = false;
    // Three rings of eight stars, the mass ratio, the intruder's position and velocity, then the
    // number of steps.
    r->device.lines = {"3", "8", "0.5", "12, 4, 3", "-0.4, 0.3, 0.2", std::to_string(steps)};
    r->device.presses_before_poll = std::move(presses);
    // The folder is captured by value: the device keeps this function, while the parameter is only
    // a reference and may name a temporary.
    r->device.printer = [print_folder](const Raster& raster, std::string& name) {
      std::string why;
      return print_screen_png(raster, print_folder, name, why);
    };
    r->screen = std::make_unique<DisplaySurface>(testing::console_font(), r->device);
    // Every run leaves by this exception, whether it took its last step or a key ended it; the
    // state lies outside the call and can still be read.
    EXPECT_THROW(run_simulation(*r->screen, r->state), ProgramExit);
    return r;
  }
};

// The last step shows who got the key. Esc alone reaches the program and stops it at step 6; after
// Pause the same Esc only resumes, and the run goes on to step 20.
TEST_F(FirmwareRunTest, PauseAndPrintScreenNeverReachTheProgram) {
  struct Case {
    const char* name;
    std::vector<KeyPress> presses;  // before the sixth poll, after the frame of step 6
    int last_step;
  };
  const Case cases[] = {
      {"Esc alone ends the run", {escape}, 6},
      {"Pause, then Esc to go on", {pause_key, escape}, 20},
      {"Pause, Shift alone, Pause again", {pause_key, press(PhysicalKey::modifier), pause_key}, 20},
      {"Print Screen", {print_key}, 20},
      {"Ctrl+Break", {ctrl_break}, 6},
      {"Pause, then Ctrl+Break", {pause_key, ctrl_break}, 6},
  };
  const auto plain = run(20);
  const TempFolder folder;
  for (const Case& c : cases) {
    const auto r = run(20, {{5, c.presses}}, folder.str());
    EXPECT_EQ(r->state.step, c.last_step) << c.name;
    if (c.last_step == 20) {
      // Comparing with a run without keys shows that neither a pause nor a print left a mark on
      // the picture.
      EXPECT_EQ(r->screen->raster(), plain->screen->raster()) << c.name << ": the same last picture";
      EXPECT_EQ(r->device.runs_finished, 1) << c.name;
    } else {
      EXPECT_EQ(r->device.runs_finished, 0) << c.name << ": a key ends no finished run";
    }
  }
}

TEST_F(FirmwareRunTest, PrintScreenWritesTheSurfaceOfThatMoment) {
  const TempFolder folder;
  // Before the tenth poll the screen shows the frame of step 10, which is
  // the last picture of a run of 10 steps.
  const auto printed = run(20, {{9, {print_key}}, {14, {pause_key, print_key, letter('x')}}}, folder.str());
  const auto ten = run(10);
  const auto fifteen = run(15);
  // Must hold before the two names are read by index.
  ASSERT_EQ(printed->device.printed_files.size(), 2u);
  // Both prints may fall within the same second, where only the number added to a taken name keeps
  // them apart.
  EXPECT_NE(printed->device.printed_files[0], printed->device.printed_files[1]);
  const std::optional<Raster> first = testing::read_vga_png(printed->device.printed_files[0]);
  const std::optional<Raster> second = testing::read_vga_png(printed->device.printed_files[1]);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, ten->screen->raster());
  EXPECT_EQ(*second, fifteen->screen->raster());
  EXPECT_EQ(printed->state.step, 20);
}

TEST_F(FirmwareRunTest, PrintScreenIntoAFolderThatCannotTakeItGoesOn) {
  const auto r = run(8, {{2, {print_key}}}, "/nonexistent/folder");
  EXPECT_TRUE(r->device.printed_files.empty());
  EXPECT_EQ(r->state.step, 8);
}

TEST(RunFinished, OnlyTheLastStepFinishesARun) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    // One entry for each poll, an empty KeyText being no key: here the q arrives at the second
    // poll, before the five steps are done.
    std::vector<KeyText> poll_keys;
    int finished;
  };
  const Case cases[] = {
      {"the last step", {"2", "3", "1", "20, 0, 0", "0, 0.1, 0", "5"}, {}, 1},
      {"no step at all", {"2", "3", "1", "20, 0, 0", "0, 0.1, 0", "0"}, {}, 1},
      {"a key during the run", {"2", "3", "1", "20, 0, 0", "0, 0.1, 0", "5"}, {KeyText{}, KeyText::character('q')}, 0},
      {"a fatal error", {"1", "3"}, {}, 0},
  };
  for (const Case& c : cases) {
    testing::ScriptedDevice device;
    device.lines_mode = true;
    device.is_interactive = false;
    device.lines.assign(c.lines.begin(), c.lines.end());
    device.poll_keys = c.poll_keys;
    DisplaySurface screen(testing::console_font(), device);
    EXPECT_THROW(run_simulation(screen), ProgramExit);
    EXPECT_EQ(device.runs_finished, c.finished) << c.name;
  }
}

TEST(TypedOutAnswers, EachCharacterIsShownAndCtrlCBreaksOffBehindIt) {
  testing::ScriptedDevice device;
  device.lines_mode = true;
  device.is_interactive = false;
  device.lines = {"12", "345"};
  // Characters are counted from 1 across the answers: 1 and 2 make up the first, 3 and 4 begin the
  // second, and the 5 is never typed.
  device.break_at_character = 4;  // the second character of the second answer
  DisplaySurface screen(testing::console_font(), device);
  EXPECT_THROW(run_simulation(screen), ProgramExit);
  EXPECT_EQ(device.characters_shown, 4);
  // Columns 23 to 56 are 34 cells, so the expected text carries the blanks behind the answer as
  // well.
  EXPECT_EQ(testing::row_text(screen, 7, 23, 56), "No. of Rings in Target Galaxy: 12 ");
  EXPECT_EQ(testing::row_text(screen, 8, 23, 56), "No. of Stars per Ring: 34*Break*  ");
  EXPECT_EQ(device.reports, std::vector<std::string>{"*Break*"});
}

TEST(HeadlessSummary, StepsStarsTimeAndFiles) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    // The 1200 turns up in the summary as the stars; the 300 must not appear there as the steps
    // taken. The block ends the device before its output is read back.
    ReportingDevice device([] { return RunFigures{300, 1200}; }, out);
    Raster raster{};
    // Eight frames, 0 to 7, make seven steps: the first shows the set-up before any step.
    for (int frame = 0; frame <= 7; ++frame) device.frame_complete(raster);
    device.finish({"a.png", "b dir/c.png"});
    device.finish({});
  }
  std::rewind(out);
  char buffer[512] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
  std::fclose(out);
  const std::string text(buffer, n);
  // The time varies, so any seconds with two decimals will do. The match covers the whole text, so
  // one extra line would fail it.
  const std::regex expected(
      "torvan: 7 steps, 1200 stars, [0-9]+\\.[0-9]{2} s; wrote a\\.png, b dir/c\\.png\n"
      "torvan: 7 steps, 1200 stars, [0-9]+\\.[0-9]{2} s; no files written\n");
  EXPECT_TRUE(std::regex_match(text, expected)) << "no progress line in a run's first second:\n" << text;
}

}  // namespace
}  // namespace torvan
