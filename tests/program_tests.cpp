/*
 * Runs the whole simulation against a scripted device and checks what it leaves behind. A test
 * first scripts the answers, as whole lines or as single keys, and may add keys or a window
 * closing for later on. It then calls run(), which returns once the program has ended by its exit
 * exception. Afterwards it reads the screen's rows, the simulation state and the device's records
 * of reports, frames, polls and screen modes. The script must be complete before run(), since
 * nothing can be added while the program is running.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/program_end.h"
#include "run/run_driver.h"
#include "tests/support/screen_fixture.h"

namespace torvan {
namespace {

using testing::row_text;

// The whole program on a scripted device, from the title to its end.
class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() : screen_(std::make_unique<DisplaySurface>(testing::console_font(), device_)) {}

  // Switches the device to whole lines and marks it as not interactive, as with redirected input.
  // When the lines run out, the next question meets the end of input, so a short list also chooses
  // where the program stops.
  void answer_lines(std::vector<std::string> lines) {
    device_.lines_mode = true;
    device_.is_interactive = false;
    device_.lines.assign(lines.begin(), lines.end());
  }

  // Errors, Break, a closed window and a normal finish all have to arrive here as ProgramExit.
  // Screen and state belong to the fixture, so they can still be read after the exception.
  void run() { EXPECT_THROW(run_simulation(*screen_, state_), ProgramExit); }

  const DisplaySurface& screen() const { return *screen_; }

  // The device must stay declared before the screen: members are built in this order and destroyed
  // in reverse, so the device exists whenever the screen does.
  testing::ScriptedDevice device_;
  std::unique_ptr<DisplaySurface> screen_;
  SimulationState state_;
};

TEST_F(ProgramTest, TitleScreenWhileTheFirstQuestionWaits) {
  device_.lines_mode = true;  // no answer at all: the first question meets the end of input
  device_.is_interactive = false;
  // There are 31 entries so that a screen row is its own index; entry 0 is not used.
  std::array<std::string, 31> expected;
  expected[2] = std::string(28, ' ') + "TORVAN";
  expected[4] = std::string(80, '\xCD');
  expected[20] = expected[4];
  expected[21] = "                 SAMPLE INITIAL CONDITIONS FOR INTRUDER GALAXY";
  expected[22] = std::string(80, '\xC4');
  expected[23] = "             TYPE         mt/mi   x0    y0    z0   vx0   vy0   vz0              ";
  expected[24] = expected[22];
  expected[25] = "             Ring         1.00   7.5   0.0  35.0   0.0   0.0  -1.0              ";
  expected[26] = "             Bridge       0.25  40.0  10.0  10.0  -1.0   0.0   0.0              ";
  expected[27] = "             Whirlpool    0.25 -30.0  30.0   0.0   0.0 -0.34  0.34              ";
  expected[28] = expected[22];
  // A \x escape takes in every hex digit that follows it. These end properly because a space, t or
  // P comes next; a letter from a to f there would become part of the number.
  expected[29] = "        G = 1 \xFE \xEBt = 1.2 x 10^6 yr \xFE \xEBP = 500 parsec \xFE m = 2 x 10^10 sun        ";
  // The title screen is what the first question is asked on; stop it there.
  device_.lines.clear();
  run();
  for (int row : {2, 4, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}) {
    std::string want = expected[static_cast<std::size_t>(row)];
    // Padding to 80 makes the comparison cover the blanks to the right of the text as well.
    want.resize(80, ' ');
    EXPECT_EQ(row_text(screen(), row), want) << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      int colour = 0;
      if (testing::cell_character(screen(), row, column, &colour) != ' ') {
        EXPECT_EQ(colour, 9) << row << "," << column;
      }
    }
  }
  // Rows 7 and 8 are left out because the question and the error report stand there.
  for (int row : {1, 3, 5, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
    EXPECT_TRUE(testing::row_blank(screen(), row)) << "row " << row;
  }
  EXPECT_EQ(row_text(screen(), 7, 23, 53), "No. of Rings in Target Galaxy: ");
  // The report begins with a line end from the question's row.
  EXPECT_EQ(row_text(screen(), 8, 1, 62), "Input past end of file in module TORVAN   at address 0002:0004");
  EXPECT_TRUE(testing::row_blank(screen(), 30));
}

TEST_F(ProgramTest, QuestionsAtTheirPlacesAndTheWaitingNotice) {
  answer_lines({"3", "4", "0.25", "40, 10, 10", "-1, 0, 0"});  // the step count never comes
  run();
  EXPECT_EQ(row_text(screen(), 7, 23, 55), "No. of Rings in Target Galaxy: 3 ");
  EXPECT_EQ(row_text(screen(), 8, 23, 47), "No. of Stars per Ring: 4 ");
  EXPECT_EQ(row_text(screen(), 10, 23, 50), "m(Target)/m(Intruder): 0.25 ");
  EXPECT_EQ(row_text(screen(), 12, 23, 61), "Initial Conditions of Intruder Galaxy: ");
  EXPECT_EQ(row_text(screen(), 14, 25, 65), "Relative Position (x0,y0,z0): 40, 10, 10 ");
  EXPECT_EQ(row_text(screen(), 15, 25, 66), "Relative Velocity (vx0,vy0,vz0): -1, 0, 0 ");
  EXPECT_EQ(row_text(screen(), 17, 23, 41), "No. of Time Steps: ");
  int colour = 0;
  testing::cell_character(screen(), 14, 25, &colour);
  EXPECT_EQ(colour, 11);
  // The question starts in column 25 and is 30 characters long, so column 55 holds the first
  // character of the answer, which has its own colour.
  testing::cell_character(screen(), 14, 55, &colour);
  EXPECT_EQ(colour, 14);
  EXPECT_EQ(state_.parameters.mass_ratio, 0.25f);
  EXPECT_EQ(state_.parameters.initial_velocity.x, -1.0f);
  // 3 rings of 4 stars make 12.
  EXPECT_EQ(state_.star_count, 12) << "the field was created between the second and third answers";
}

TEST_F(ProgramTest, RingCountOneIsReportedRightAfterTheSecondAnswer) {
  // These are typed keys, not lines, and each \r is the Enter that ends an answer. The device
  // stays interactive, so the closing prompt appears and waits once.
  device_.type("1\r5\r");
  run();
  // The second answer's Enter left the cursor on row 9; the report starts with a line end.
  EXPECT_TRUE(testing::row_blank(screen(), 9)) << "the mass ratio is never asked";
  EXPECT_EQ(row_text(screen(), 10, 1, 80),
            std::string("Division by zero in module TORVAN   at address 0001:0001") + std::string(24, ' '));
  EXPECT_TRUE(testing::row_blank(screen(), 11)) << "one empty row before the prompt";
  EXPECT_EQ(row_text(screen(), 12, 1, 32), "Hit any key to return to system ");
  EXPECT_EQ(device_.prompt_pauses, 1);
  EXPECT_EQ(device_.reports, std::vector<std::string>{"Division by zero in module TORVAN   at address 0001:0001"});
  ASSERT_FALSE(device_.modes.empty());
  EXPECT_EQ(device_.modes.back(), ScreenMode::text) << "the start-up screen returns";
}

TEST_F(ProgramTest, StarCountsOutOfRangeAreReportedTheSameWay) {
  device_.type("2\r0\r");
  run();
  EXPECT_EQ(row_text(screen(), 10, 1, 62), "Subscript out of range in module TORVAN   at address 0001:0001");
  EXPECT_EQ(row_text(screen(), 12, 1, 31), "Hit any key to return to system");
}

TEST_F(ProgramTest, BreakAtTheFirstQuestion) {
  device_.type("12");
  // Character 3 is what Ctrl+C makes. It comes before any Enter, so 12 is still being typed when
  // the break arrives.
  device_.press(KeyText::character(3));
  run();
  EXPECT_EQ(row_text(screen(), 7, 23, 62), "No. of Rings in Target Galaxy: 12*Break*");
  // After a break the prompt follows on the very next row, without the empty row that an error
  // report leaves before it.
  EXPECT_EQ(row_text(screen(), 8, 1, 31), "Hit any key to return to system");
}

TEST_F(ProgramTest, InputEndingAfterTheSecondAnswer) {
  answer_lines({"3", "4"});
  run();
  EXPECT_EQ(row_text(screen(), 10, 23, 45), "m(Target)/m(Intruder): ");
  EXPECT_EQ(row_text(screen(), 11, 1, 62), "Input past end of file in module TORVAN   at address 0002:0004");
  EXPECT_TRUE(testing::row_blank(screen(), 13)) << "no closing prompt on redirected input";
  EXPECT_EQ(device_.prompt_pauses, 0);
  EXPECT_EQ(device_.reports.size(), 1u);
}

TEST_F(ProgramTest, ZeroTotalMassEndsTheFirstFrame) {
  // A mass ratio of -1 makes the two masses equal and opposite, so their sum is zero. The program
  // accepts the answer, and the error comes only once the sum is used.
  answer_lines({"2", "2", "-1", "5, 0, 0", "0, 0, 0", "10"});
  run();
  EXPECT_EQ(state_.step, 0);
  ASSERT_EQ(device_.reports.size(), 1u);
  EXPECT_EQ(device_.reports[0], "Division by zero in module TORVAN   at address 0004:0002");
}

TEST_F(ProgramTest, AnIntruderMassBeyondTheSingleRangeEndsTheSetUp) {
  // 1E38 still fits a single, whose limit is about 3.4E38, so the answer itself is taken. The
  // overflow arises later, in what is calculated from it.
  answer_lines({"2", "2", "1E38", "5, 0, 0", "0, 0, 0", "10"});
  run();
  ASSERT_EQ(device_.reports.size(), 1u);
  EXPECT_EQ(device_.reports[0], "Overflow in module TORVAN   at address 0001:0002");
  EXPECT_EQ(device_.frames, 0) << "before the run screen is drawn";
}

// The frame at step 0 is always drawn, so a positive count of n gives n + 1 frames, and zero or a
// negative count gives one. frames is an int because 32768 is past the range of std::int16_t.
struct LoopCase {
  std::int16_t step_count;
  std::int16_t last_step;
  int frames;
  const char* shown;  // the step number on the last frame
};

class StepLoopTest : public ProgramTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(StepLoopTest, TakesExactlyTheStepsAskedFor) {
  const LoopCase c = GetParam();
  answer_lines({"-1", "-1", "1", "20, 0, 0", "0, 0.1, 0", std::to_string(c.step_count)});
  run();
  EXPECT_EQ(state_.step, c.last_step);
  EXPECT_EQ(device_.frames, c.frames);
  EXPECT_EQ(device_.polls, c.frames - 1) << "one poll after each step's frame";
  EXPECT_TRUE(device_.reports.empty());
  EXPECT_EQ(screen().colour(), 7);
  // The driver leaves the graphics screen on; the end sequence returns to text.
  ASSERT_EQ(device_.modes.size(), 2u);
  EXPECT_EQ(device_.modes.back(), ScreenMode::text);
  // The number's field is 4 wide and column 47 is normally blank. 32767 doesn't fit and is written
  // as %32767, of which these five columns show %3276.
  EXPECT_EQ(row_text(screen(), 21, 43, 47), c.shown);
}

// 32767 is the largest 16-bit step count: a 16-bit counter has no room for one step more, so the
// loop must end without counting past it.
INSTANTIATE_TEST_SUITE_P(Bounds, StepLoopTest,
                         ::testing::Values(LoopCase{0, 0, 1, "   0 "}, LoopCase{-5, 0, 1, "   0 "},
                                           LoopCase{1, 1, 2, "   1 "}, LoopCase{7, 7, 8, "   7 "},
                                           LoopCase{32767, 32767, 32768, "%3276"}),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the minus sign is spelled out: -5 becomes minus_5_steps.
                           const int n = info.param.step_count;
                           return (n < 0 ? "minus_" : "") + std::to_string(n < 0 ? -n : n) + "_steps";
                         });

TEST_F(ProgramTest, AKeyDuringTheRunEndsItAfterThatStepsFrame) {
  answer_lines({"2", "3", "0.25", "40, 10, 10", "-1, 0, 0", "300"});
  // An empty KeyText means no key at that poll. The polls after steps 1 and 2 find nothing and the
  // third finds q, so the run ends at step 3 with 4 frames, counting the one for step 0.
  device_.poll_keys = {KeyText{}, KeyText{}, KeyText::character('q')};
  run();
  EXPECT_EQ(state_.step, 3);
  EXPECT_EQ(device_.frames, 4);
  EXPECT_EQ(screen().mode(), ScreenMode::text);
  EXPECT_EQ(screen().colour(), 7);
  EXPECT_TRUE(device_.reports.empty());
}

TEST_F(ProgramTest, AKeyWaitingBeforeTheLoopEndsItAfterStepOne) {
  answer_lines({"2", "3", "0.25", "40, 10, 10", "-1, 0, 0", "300"});
  // The key is already queued before the run starts, but the first poll comes after step 1's
  // frame. One step is therefore still taken, which makes two frames.
  device_.keys.push_back(KeyText::extended(scan::ctrl_break));
  run();
  EXPECT_EQ(state_.step, 1);
  EXPECT_EQ(device_.frames, 2);
  EXPECT_EQ(screen().mode(), ScreenMode::text);
}

TEST_F(ProgramTest, RefusedAnswersAreAskedAgainInPlace) {
  // Rings take 2.5. Stars refuse x and take 3.5, a tie that rounds to the even 4. The mass ratio
  // takes 1. The position refuses the empty line and the two numbers, then takes 1,2,3. The
  // velocity takes 0,0,0, and the step count refuses an empty line before taking 0.
  answer_lines({"2.5", "x", "3.5", "1", "", "1, 2", "1,2,3", "0,0,0", "", "0"});
  run();
  EXPECT_EQ(state_.parameters.ring_count, 2) << "2.5 rounds to the even 2";
  EXPECT_EQ(state_.parameters.stars_per_ring, 4);
  EXPECT_EQ(state_.parameters.mass_ratio, 1.0f);
  EXPECT_EQ(state_.parameters.initial_position.z, 3.0f);
  EXPECT_EQ(state_.parameters.step_count, 0);
}

// Closing the window is a result the keyboard returns, wherever the program
// waits: it ends through the normal end, back in the start-up mode, with no
// report and nothing more asked.
TEST_F(ProgramTest, ClosingTheWindowAtAQuestionEndsTheProgram) {
  device_.type("12");
  device_.closed_when_keys_run_out = true;
  run();
  EXPECT_EQ(row_text(screen(), 7, 54, 55), "12");
  // The typed 12 is on the screen but was never ended by Enter, so the state keeps its starting
  // value of 0.
  EXPECT_EQ(state_.parameters.ring_count, 0) << "the half-typed answer is not taken";
  EXPECT_EQ(screen().mode(), ScreenMode::text);
  EXPECT_TRUE(device_.reports.empty());
}

TEST_F(ProgramTest, ClosingTheWindowDuringTheRunEndsItAsAKeyDoes) {
  answer_lines({"2", "3", "0.25", "40, 10, 10", "-1, 0, 0", "300"});
  // Two polls pass before the closing shows, so the third one, after step 3, ends the run, at the
  // same step as a key found there would.
  device_.closed_after_polls = 2;
  run();
  EXPECT_EQ(state_.step, 3);
  EXPECT_EQ(screen().mode(), ScreenMode::text);
  EXPECT_TRUE(device_.reports.empty());
}

TEST_F(ProgramTest, ClosingTheWindowAtTheClosingPromptEndsIt) {
  answer_lines({"1", "5"});  // one ring: "Division by zero"
  // This must come after answer_lines, which turns interactive off; without it the closing prompt
  // would not be shown.
  device_.is_interactive = true;
  // No key answers the prompt, so only the closed window can end the wait.
  device_.key_after_prompt = KeyText{};
  device_.closed_when_keys_run_out = true;
  run();
  ASSERT_EQ(device_.reports.size(), 1u);
  EXPECT_EQ(device_.prompt_pauses, 1);
  EXPECT_EQ(screen().mode(), ScreenMode::text);
}

}  // namespace
}  // namespace torvan
