#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "screen/font_file.h"
#include "screen/palette.h"
#include "console/program_end.h"
#include "run/run_driver.h"
#include "run/run_observer.h"
#include "screen/display_surface.h"
#include "sim/star_fate.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"
#include "sweep/cell_run.h"
#include "sweep/sweep_description.h"
#include "sweep/sweep_pictures.h"
#include "sweep/sweep_plot.h"
#include "sweep/sweep_run.h"
#include "tests/support/scripted_device.h"

namespace torvan {
namespace {

std::vector<std::string> fields_of(const std::string& row) {
  std::vector<std::string> fields(1);
  for (const char c : row) {
    if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

SweepDescription parsed(const std::string& text) {
  SweepDescription d;
  std::string error;
  EXPECT_TRUE(parse_sweep_description(text, "s.txt", TORVAN_EXAMPLES_DIR, d, error)) << error;
  return d;
}

TEST(SweepDescription, CellsInOrderWithTheirAnswers) {
  const SweepDescription d = parsed(
      "# a comment\n"
      "\n"
      "orbit = pericentre=25,rings=2,stars=3\n"
      "vary inclination = 0:180:3\n"
      "  vary mass-ratio = 0.5, 1  \n"
      "map = pair\n");
  ASSERT_EQ(d.quantities.size(), 2u);
  EXPECT_EQ(d.quantities[0].values, (std::vector<std::string>{"0", "90", "180"}));
  EXPECT_EQ(d.quantities[1].values, (std::vector<std::string>{"0.5", "1"}));
  EXPECT_EQ(d.map_share, "pair");
  ASSERT_EQ(d.cells.size(), 6u);
  // The first quantity changes slowest.
  EXPECT_EQ(d.cells[1].values, (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(d.cells[2].values, (std::vector<std::string>{"90", "0.5"}));
  // Each cell's answers are the orbit's: here inclination 180 (against the
  // disc) with mass ratio 1, 60 out towards a pericentre of 25 on +x: the
  // start acos(-1/6) before it, at (-10, -sqrt(3500)) turned over to +y,
  // moving at sqrt(0.2) (sqrt(35/36), -5/6), as long again past it.
  EXPECT_EQ(d.cells[5].answers, "2\n3\n1\n-10.00, 59.16, 0.00\n0.4410, -0.3727, 0.0000\n194\n");
  // Inclination 90 with mass ratio 0.5: the same start turned up into x-z,
  // at sqrt(7.5 / 50) times the same directions; Barker's time to the
  // pericentre is sqrt(2 25^3 / 7.5) (D + D^3 / 3) = 112.02, D = sqrt(1.4).
  EXPECT_EQ(d.cells[2].answers, "2\n3\n0.5\n-10.00, 0.00, -59.16\n0.3819, 0.0000, 0.3227\n224\n");
}

// A range's values read back as the numbers the range makes, so that values
// that differ only in the seventh digit stay three cells.
TEST(SweepDescription, RangeValuesReadBackExactly) {
  const SweepDescription d = parsed("base = whirlpool.txt\nvary vx0 = 0.1:0.1000001:3\n");
  ASSERT_EQ(d.quantities[0].values.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const double made = 0.1 + (0.1000001 - 0.1) * k / 2;
    EXPECT_EQ(std::strtod(d.quantities[0].values[static_cast<std::size_t>(k)].c_str(), nullptr), made) << k;
  }
  EXPECT_NE(d.cells[0].answers, d.cells[1].answers);
  EXPECT_NE(d.cells[1].answers, d.cells[2].answers);
}

TEST(SweepDescription, AnAnswerFileBaseKeepsItsOtherLinesAsTyped) {
  const SweepDescription d = parsed("base = whirlpool.txt\nvary vy0 = -0.3, -0.4\nvary steps = 10:30:3\n");
  ASSERT_EQ(d.cells.size(), 6u);
  EXPECT_EQ(d.cells[0].answers, "20\n60\n0.25\n-30.0, 30.0, 0.0\n0.0, -0.3, 0.34\n10\n");
  EXPECT_EQ(d.cells[5].answers, "20\n60\n0.25\n-30.0, 30.0, 0.0\n0.0, -0.4, 0.34\n30\n");
  EXPECT_NE(d.record.find("-0.34"), std::string::npos) << "the base is part of what a folder remembers";
}

// The substeps are how a cell's run takes its steps, not one of its answers:
// set or varied, they leave the answers as they are and give the table its
// step columns; without them the table is as before.
TEST(SweepDescription, SubstepsAreSetOrVariedBesideTheAnswers) {
  const std::string orbit = "orbit = pericentre=25,rings=2,stars=3\nvary inclination = 0, 180\n";
  const SweepDescription plain = parsed(orbit), set = parsed(orbit + "substeps = 4\n");
  EXPECT_FALSE(plain.step_columns);
  EXPECT_TRUE(set.step_columns);
  ASSERT_EQ(set.cells.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(plain.cells[k].substeps, 1);
    EXPECT_EQ(set.cells[k].substeps, 4);
    EXPECT_EQ(set.cells[k].answers, plain.cells[k].answers);
  }
  const SweepDescription varied = parsed("base = whirlpool.txt\nvary substeps = 1, 8\nvary steps = 10, 20\n");
  ASSERT_EQ(varied.cells.size(), 4u);
  EXPECT_TRUE(varied.step_columns);
  EXPECT_EQ(varied.cells[1].substeps, 1);
  EXPECT_EQ(varied.cells[2].substeps, 8);
  EXPECT_EQ(varied.cells[2].values, (std::vector<std::string>{"8", "10"}));
  EXPECT_EQ(varied.cells[2].answers, "20\n60\n0.25\n-30.0, 30.0, 0.0\n0.0, -0.34, 0.34\n10\n");
}

TEST(SweepDescription, BadDescriptionsNameTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "s.txt: no base encounter (base = ANSWER-FILE or orbit = LIST)"},
      {"orbit = pericentre=25\n", "s.txt: nothing varied"},
      {"orbit = pericentre=25\nvary inclination 0:180:3\n", "s.txt:2: a line is 'base = FILE'"},
      {"orbit = pericentre=25\norbit = pericentre=30\n", "s.txt:2: one base encounter only"},
      {"orbit = pericentre=25,colour=red\n", "s.txt:1: unknown orbit element 'colour'"},
      {"base = nowhere.txt\nvary x0 = 1, 2\n", "s.txt:1: the answer file nowhere.txt cannot be read"},
      {"# first\norbit = pericentre=25\nvary inclination = 0:180\n", "s.txt:3: a range is FROM:TO:COUNT"},
      {"orbit = pericentre=25\nvary inclination = 0:180:0\n", "s.txt:2: a range is FROM:TO:COUNT, two numbers and a count"},
      {"orbit = pericentre=25\nvary inclination = 0, ninety\n", "s.txt:2: inclination takes numbers, not 'ninety'"},
      {"orbit = pericentre=25\nvary rings = 2:5:3\n", "s.txt:2: rings takes whole numbers, not 3.5"},
      {"orbit = pericentre=25\nvary x0 = 1, 2\n", "s.txt:2: unknown orbit element 'x0'"},
      {"base = whirlpool.txt\nvary pericentre = 1, 2\n", "s.txt:2: an answer-file base varies rings"},
      {"orbit = pericentre=25\nvary argument = 1\nvary argument = 2\n", "s.txt:3: argument is varied twice"},
      {"orbit = pericentre=25\nvary a = 1\nvary b = 2\nvary c = 3\n", "s.txt:4: two varied quantities at most"},
      {"orbit = pericentre=25\nvary argument = 1\nmap = fate\n", "s.txt:3: the map shows bound, captured, pair"},
      {"orbit = pericentre=25\nvary argument = 0\nwobble = 1\n", "s.txt:3: unknown line 'wobble'"},
      {"orbit = rings=2\nvary inclination = 0, 90\n", "s.txt:2: the cell inclination=0 has no orbit: the orbit needs its pericentre"},
      {"orbit = eccentricity=0.2\nvary pericentre = 20, 40\n",
       "s.txt:2: the cell pericentre=20 has no orbit: the distance 60 is beyond the orbit's apocentre 30"},
      {"orbit = pericentre=25\nvary inclination = 0:180:3\nvary stars = 60, 0\n",
       "s.txt:3: stars takes a whole number from 1 to 16384, not '0'"},
      {"orbit = pericentre=25\nvary inclination = 0\nsubsteps = 3\n", "s.txt:3: substeps is a power of two from 1 to 64, not '3'"},
      {"orbit = pericentre=25\nvary inclination = 0\nsubsteps = 0\n", "s.txt:3: substeps is a power of two from 1 to 64, not '0'"},
      {"orbit = pericentre=25\nsubsteps = x\nvary inclination = 0\n", "s.txt:2: substeps is a power of two from 1 to 64, not 'x'"},
      {"orbit = pericentre=25\nvary substeps = 1, 2, 128\n", "s.txt:2: substeps is a power of two from 1 to 64, not '128'"},
      {"orbit = pericentre=25\nvary substeps = 1, -1\n", "s.txt:2: substeps is a power of two from 1 to 64, not '-1'"},
      {"orbit = pericentre=25\nvary substeps = 1, 1.5\n", "s.txt:2: substeps takes whole numbers, not 1.5"},
      {"orbit = pericentre=25\nvary inclination = 0\nphases = 1\n", "s.txt:3: phases is a whole number from 2 to 64, not '1'"},
      {"orbit = pericentre=25\nvary inclination = 0\nphases = 65\n", "s.txt:3: phases is a whole number from 2 to 64, not '65'"},
      {"orbit = pericentre=25\nvary inclination = 0\nphases = 0.5\n", "s.txt:3: phases is a whole number from 2 to 64, not '0.5'"},
      {"orbit = pericentre=25\nvary steps = 1:2469135:3\n",
       "s.txt:2: steps takes a whole number from 1 to 32767, not '1234568'"},
      {"orbit = pericentre=25,rings=200,stars=100\nvary inclination = 0, 90\n",
       "s.txt:1: 200 rings of 100 stars are more than 16384 stars"},
      // An answer-file base's cells are read as a run reads its answers.
      {"base = whirlpool.txt\nvary stars = 1000000000, 60\n",
       "s.txt:2: the cell stars=1000000000 has no answers a run takes: answer 2 '1000000000' is refused: Overflow"},
      {"base = whirlpool.txt\nvary steps = 5\nvary rings = 1e9\n",
       "s.txt:3: the cell steps=5,rings=1e9 has no answers a run takes: answer 1 '1e9' is refused: Overflow"},
      {"base = whirlpool.txt\nvary x0 = 1e300\n",
       "s.txt:2: the cell x0=1e300 has no answers a run takes: answer 4 '1e300, 30.0, 0.0' is refused: Overflow"},
      {"base = /etc/passwd\nvary steps = 1, 2\n", "s.txt:1: the answer file's answer 1 'root:"},
  };
  for (const auto& c : cases) {
    SweepDescription d;
    std::string error;
    EXPECT_FALSE(parse_sweep_description(c.text, "s.txt", TORVAN_EXAMPLES_DIR, d, error)) << c.text;
    EXPECT_TRUE(error.starts_with(c.error)) << c.text << "\ngave: " << error;
  }
}

// A cell at 4 substeps counts the stars of a plain run of the time step at
// a quarter of the step, and names the step the centres came closest at.
TEST(SweepCell, SubstepsAreTheRunsAndTheRowSaysWhenItWasClosest) {
  const std::optional<Font> font = read_font_file(default_font_path);
  if (!font) GTEST_SKIP() << "no console font";
  SimulationState plain;
  plain.parameters = {3, 8, 1.0f, {30.0f, 0.0f, 0.0f}, {-0.5f, 0.25f, 0.0f}, 90};
  plain.substeps = 4;
  create_star_field(plain);
  build_target_galaxy(plain);
  double closest = 1e30;
  int closest_step = -1;
  for (int step = 0; step <= 90; ++step) {
    for (int n = 0; step > 0 && n < 4; ++n) advance_one_step(plain, 0.25f);
    const double dx = double{plain.intruder.position.x} - double{plain.target.position.x};
    const double dy = double{plain.intruder.position.y} - double{plain.target.position.y};
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (distance < closest) closest = distance, closest_step = step;
  }
  const StarFateCounts expected = count_star_fates(plain);
  const CellResult result = run_cell("3\n8\n1\n30, 0, 0\n-0.5, 0.25, 0\n90\n", *font, 4);
  ASSERT_EQ(result.status, "ok");
  EXPECT_EQ(result.fates.bound_to_target, expected.bound_to_target);
  EXPECT_EQ(result.fates.captured_by_intruder, expected.captured_by_intruder);
  EXPECT_EQ(result.fates.escaping, expected.escaping);
  EXPECT_GT(closest_step, 0);
  EXPECT_LT(closest_step, 90);
  EXPECT_EQ(result.closest_step, closest_step);
  char with_steps[48], without[48];
  std::snprintf(with_steps, sizeof with_steps, ",%.4f,%d,4,", closest, closest_step);
  std::snprintf(without, sizeof without, ",%.4f,ok", closest);
  const std::string row = cell_row_fields(result, true);
  EXPECT_NE(row.find(with_steps), std::string::npos) << row;
  EXPECT_TRUE(row.ends_with(",binomial,ok")) << row;
  EXPECT_TRUE(cell_row_fields(result).ends_with(without)) << cell_row_fields(result);
}

// A share's error: binomial for one run (3 of 4 stars: sqrt(3/4 1/4 / 4));
// over K phases, the mean of the K runs of the rings turned by k/K and its
// standard error, against the same runs made here from the time step.
TEST(SweepCell, ErrorsAreBinomialOrOverThePhases) {
  const ShareEstimate one = binomial_estimate({3, 1, 0, 0}, 4);
  EXPECT_DOUBLE_EQ(one.share[0], 0.75);
  EXPECT_DOUBLE_EQ(one.error[0], std::sqrt(0.75 * 0.25 / 4));
  EXPECT_DOUBLE_EQ(one.error[1], std::sqrt(0.25 * 0.75 / 4));
  EXPECT_DOUBLE_EQ(one.error[2], 0.0);
  EXPECT_STREQ(one.kind, "binomial");

  const std::optional<Font> font = read_font_file(default_font_path);
  if (!font) GTEST_SKIP() << "no console font";
  constexpr int phases = 4;
  double share[phases][4];
  for (int k = 0; k < phases; ++k) {
    SimulationState s;
    s.parameters = {6, 10, 1.0f, {30.0f, 0.0f, 0.0f}, {-0.5f, 0.25f, 0.0f}, 90};
    s.phase = static_cast<float>(k) / phases;
    create_star_field(s);
    build_target_galaxy(s);
    for (int step = 1; step <= 90; ++step) advance_one_step(s);
    const StarFateCounts c = count_star_fates(s);
    const int counts[4] = {c.bound_to_target, c.captured_by_intruder, c.bound_to_pair, c.escaping};
    for (int i = 0; i < 4; ++i) share[k][i] = counts[i] / 60.0;
  }
  const CellResult result = run_cell("6\n10\n1\n30, 0, 0\n-0.5, 0.25, 0\n90\n", *font, 1, phases);
  ASSERT_EQ(result.status, "ok");
  EXPECT_STREQ(result.estimate.kind, "phases");
  bool spread = false;
  for (int i = 0; i < 4; ++i) {
    const double mean = (share[0][i] + share[1][i] + share[2][i] + share[3][i]) / 4;
    double squares = 0;
    for (int k = 0; k < phases; ++k) squares += (share[k][i] - mean) * (share[k][i] - mean);
    EXPECT_NEAR(result.estimate.share[i], mean, 1e-12) << i;
    EXPECT_NEAR(result.estimate.error[i], std::sqrt(squares / 3 / 4), 1e-12) << i;
    spread = spread || squares > 0;
  }
  EXPECT_TRUE(spread) << "the phases should move some star to another fate";
}

// A cell draws only the frames that could end its run, and the last; yet it
// leaves the screen that the run drawing every frame leaves: for a run that
// ends, one that fails in a step long after frames it did not draw (the
// frame before under the report: the cell is run again drawing them), and
// one that fails in its first frame.
TEST(SweepCell, ItsScreenIsTheScreenOfTheRunDrawingEveryFrame) {
  const std::optional<Font> font = read_font_file(default_font_path);
  if (!font) GTEST_SKIP() << "no console font";
  struct Ended : RunObserver {
    void run_ended(const Raster& raster, const SimulationState& state) override {
      screen = raster;
      step = state.step;
    }
    Raster screen{};
    int step = -1;
  };
  const struct {
    const char* answers;
    const char* status;
    int last_step;
  } cases[] = {
      {"4\n16\n0.25\n-30, 30, 0\n0, -0.34, 0.34\n120\n", "ok", 120},
      // The centres fly apart until their distance squared is no single.
      {"4\n16\n0.25\n-30, 30, 0\n3e10, -0.34, 0.34\n400\n", "Overflow", 234},
      // The same with an intruder too light to move the centre of mass off
      // the target: the frame under the report shows its stars turning.
      {"4\n16\n1e-20\n-30, 30, 0\n3e10, -0.34, 0.34\n400\n", "Overflow", 234},
      // A mass of -4.95 against the target's 5 puts the centre of mass at
      // -4.95 x 1e37 / 0.05, beyond the singles: the first frame fails.
      {"4\n16\n-0.99\n1e37, 30, 0\n0, 0, 0\n400\n", "Overflow", 0},
  };
  for (const auto& c : cases) {
    const CellResult cell = run_cell(c.answers, *font);
    testing::ScriptedDevice device;
    device.lines_mode = true;
    device.is_interactive = false;
    std::istringstream lines(c.answers);
    for (std::string line; std::getline(lines, line);) device.lines.push_back(line);
    DisplaySurface screen(*font, device);
    SimulationState state;
    Ended ended;
    EXPECT_THROW(run_simulation(screen, state, RunSettings{1, &ended, {}}), ProgramExit);
    EXPECT_EQ(cell.status, c.status) << c.answers;
    EXPECT_EQ(ended.step, c.last_step) << c.answers;
    EXPECT_TRUE(*cell.screen == ended.screen) << c.answers;
  }
}

// A failure ends a cell's run, not the sweep: its row says what ended it.
TEST(SweepCell, AFailureIsARow) {
  const std::optional<Font> font = read_font_file(default_font_path);
  if (!font) GTEST_SKIP() << "no console font";
  const struct {
    const char* answers;
    const char* status;
    bool started;
    const char* row_end;
  } cases[] = {
      // Two rings of two stars at rest far from the intruder: all four stay.
      {"2\n2\n1\n1000, 0, 0\n0, 0, 0\n3\n", "ok", true, ",3,1.000000,0.000000,0.000000,0.000000,1000.0000,ok"},
      // 5 x 1e38 is beyond the single range: the set-up fails.
      {"2\n2\n1e38\n60, 0, 0\n0, 0, 0\n3\n", "Overflow", false, ",3,,,,,,Overflow"},
      // A ring count of 1 divides by zero when the star field is made.
      {"1\n2\n1\n60, 0, 0\n0, 0, 0\n3\n", "Division by zero", false, ",Division by zero"},
  };
  for (const auto& c : cases) {
    const CellResult result = run_cell(c.answers, *font);
    EXPECT_EQ(result.status, c.status) << c.answers;
    EXPECT_EQ(result.started, c.started) << c.answers;
    EXPECT_TRUE(cell_row_fields(result).ends_with(c.row_end)) << c.answers << "\n" << cell_row_fields(result);
    // What the row's writer wrote, its reader takes, for these answers only.
    std::vector<std::string> fields = fields_of(cell_row_fields(result));
    std::string why;
    EXPECT_TRUE(check_cell_row_fields(fields, c.answers, why)) << c.answers << why;
    EXPECT_FALSE(check_cell_row_fields(fields, "2\n2\n1\n1000, 0, 0\n0, 0, 0\n4\n", why)) << c.answers;
  }
}

// A row is refused at its first field that no run could write.
TEST(SweepCell, ARowIsCheckedInEveryField) {
  const std::string answers = "2\n2\n1\n1000, 0, 0\n0, 0, 0\n3\n";
  const std::string good = "2,2,1,1000,0,0,0,0,0,3,1.000000,0.000000,0.000000,0.000000,1000.0000,ok";
  std::string why;
  ASSERT_TRUE(check_cell_row_fields(fields_of(good), answers, why)) << why;
  const struct {
    const char* row;
    const char* why;
  } cases[] = {
      {"2,2,1,1000,0,0,0,0,0,3,1.000000,0.000000,0.000000,0.000000,1000.0000", "15 fields where a row has 16"},
      {"2,2,1,1000,0,0,0,0,0,x,1.000000,0.000000,0.000000,0.000000,1000.0000,ok", "its steps is 'x'"},
      {"2,2,1,1000,0,0,0,0,0,3,1.5,0.000000,0.000000,0.000000,1000.0000,ok", "its bound is '1.5'"},
      {"2,2,1,1000,0,0,0,0,0,3,1.000000,,0.000000,0.000000,1000.0000,ok", "its captured is ''"},
      {"2,2,1,1000,0,0,0,0,0,3,1.000000,0.000000,0.000000,0.000000,-1,ok", "its closest is '-1'"},
      {"2,2,1,1000,0,0,0,0,0,3,,,,,,ok", "its bound is ''"},
      {"2,2,1,1000,0,0,0,0,0,3,1.000000,0.000000,0.000000,0.000000,1000.0000,", "its status is ''"},
      {"2,2,1,1000,0,0,0,0,0,3,1.000000,0.000000,0.000000,0.000000,1000.0000,o\x01k", "its status is 'o\x01k'"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(check_cell_row_fields(fields_of(c.row), answers, why)) << c.row;
    EXPECT_EQ(why, c.why) << c.row;
  }
  // A run that never started has no shares and no distance.
  EXPECT_TRUE(check_cell_row_fields(fields_of("2,2,1e+38,60,0,0,0,0,0,3,,,,,,Overflow"),
                                    "2\n2\n1e38\n60, 0, 0\n0, 0, 0\n3\n", why)) << why;
}

// A table with step columns (substeps, phases) is checked in those columns
// too, and a row of the other kind of table is not one of it.
TEST(SweepCell, ARowWithStepColumnsIsCheckedInThemToo) {
  const std::optional<Font> font = read_font_file(default_font_path);
  if (!font) GTEST_SKIP() << "no console font";
  const std::string answers = "2\n4\n1\n30, 0, 0\n0, 0.4, 0\n6\n";
  const CellResult result = run_cell(answers, *font, 2, 2);
  std::string why;
  const std::vector<std::string> fields = fields_of(cell_row_fields(result, true));
  ASSERT_EQ(fields.size(), cell_row_field_count(true));
  EXPECT_TRUE(check_cell_row_fields(fields, answers, why, true)) << why;
  EXPECT_FALSE(check_cell_row_fields(fields, answers, why, false));
  EXPECT_FALSE(check_cell_row_fields(fields_of(cell_row_fields(result)), answers, why, true));
  const std::size_t first_step_column = cell_row_field_count(false) - 1;  // closest_step, before status
  const struct {
    std::size_t column;
    const char* text;
  } spoilt[] = {{first_step_column, "x"}, {first_step_column + 1, "3"}, {first_step_column + 2, "2"},
                {cell_row_field_count(true) - 2, "guess"}};
  for (const auto& c : spoilt) {
    std::vector<std::string> bad = fields;
    bad[c.column] = c.text;
    EXPECT_FALSE(check_cell_row_fields(bad, answers, why, true)) << c.column << " " << c.text;
  }
}

TEST(SweepPictures, TheMapsCellsAreColouredByTheirShareAndGrowUpwards) {
  const SweepDescription d = parsed("orbit = pericentre=25\nvary inclination = 0, 180\nvary mass-ratio = 0.5, 1\n");
  Font blank;  // no glyphs: only the cells' colours show
  // Cells in order: (0, 0.5), (0, 1), (180, 0.5), (180, 1).
  const IndexedPicture map = draw_sweep_map(d, {0.05, 0.30, std::nan(""), 0.99}, blank);
  ASSERT_GT(map.width, 0);
  // Find the grid by its first coloured cell's top left, then step by cells.
  auto at = [&](int x, int y) { return map.pixels[static_cast<std::size_t>(y * map.width + x)]; };
  int left = -1, top = -1;
  for (int y = 0; y < map.height && top < 0; ++y) {
    for (int x = 0; x < map.width; ++x) {
      if (at(x, y) == map_colour(0.30)) {
        left = x;
        top = y;
        break;
      }
    }
  }
  ASSERT_GE(top, 0) << "no cell of 30%";
  // The 30% cell is (inclination 0, mass ratio 1): left column, upper row.
  int cell_width = 0, cell_height = 0;
  while (at(left + cell_width, top) == map_colour(0.30)) ++cell_width;
  while (at(left, top + cell_height) == map_colour(0.30)) ++cell_height;
  EXPECT_EQ(at(left, top + cell_height), map_colour(0.05)) << "mass ratio 0.5 below 1";
  EXPECT_EQ(at(left + cell_width, top), map_colour(0.99)) << "inclination 180 right of 0";
  EXPECT_EQ(at(left + cell_width, top + cell_height), 8) << "a failed cell is grey";
  // Five colours from dark to light, each a fifth of the range, each one
  // lighter than the last by at least 7 units of CIE lightness (computed
  // here from the palette's levels), so that the key reads without its numbers.
  EXPECT_EQ(map_colour(0.0), 1);
  EXPECT_EQ(map_colour(0.199), 1);
  EXPECT_EQ(map_colour(0.2), 9);
  EXPECT_EQ(map_colour(1.0), 15);
  const auto lightness = [](std::uint8_t colour) {
    const Rgb c = vga_palette[colour];
    const auto linear = [](std::uint8_t v) {
      const double s = v / 255.0;
      return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    const double y = 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
    return 116 * std::cbrt(y) - 16;
  };
  for (int k = 1; k < 5; ++k) {
    EXPECT_GE(lightness(map_colour(k / 5.0)), lightness(map_colour((k - 1) / 5.0)) + 7) << k;
  }
  // Small shares spread over the key: its top is the least power-of-two
  // fraction above them, from an eighth up.
  EXPECT_EQ(map_top({0.01, 0.1}), 0.125);
  EXPECT_EQ(map_top({0.01, 0.126}), 0.25);
  EXPECT_EQ(map_top({0.3, std::nan("")}), 0.5);
  EXPECT_EQ(map_top({1.0}), 1.0);
  EXPECT_EQ(map_colour(0.2, 0.25), 15);
}

// The plot puts each cell's share at its value on the axes, its error bar
// above and below it, joins a line's points in its colour and leaves a gap
// at a failed cell.
TEST(SweepPictures, ThePlotPutsEachShareWhereItsValuesAre) {
  const SweepDescription d = parsed("orbit = pericentre=25,rings=2,stars=3\nvary inclination = 0, 90, 180\nvary mass-ratio = 0.5, 1\n");
  // Cells in order: (0, 0.5), (0, 1), (90, 0.5), (90, 1), (180, 0.5), (180, 1).
  const std::vector<PlotPoint> points = {{0.10, 0.02, true}, {0.20, 0.01, true}, {0.05, 0.0, true},
                                         {0.0, 0.0, false},  {0.0, 0.0, true},   {0.15, 0.03, true}};
  Font blank;  // no glyphs: only the lines show
  const IndexedPicture plot = draw_sweep_plot(d, points, blank);
  const PlotFrame f = sweep_plot_frame(d, points);
  EXPECT_EQ(f.top_share, 0.25) << "the least of 1/8, 1/4, ... above every share and its error";
  const auto at = [&](int x, int y) { return plot.pixels[static_cast<std::size_t>(y * plot.width + x)]; };
  const std::uint8_t half = plot_line_colour(0), one = plot_line_colour(1);
  ASSERT_NE(half, one);
  EXPECT_EQ(f.x_of(0), f.left);
  EXPECT_EQ(f.x_of(180), f.left + f.width);
  EXPECT_EQ(f.y_of(0.25), f.top);
  EXPECT_EQ(at(f.x_of(0), f.y_of(0.10)), half);
  EXPECT_EQ(at(f.x_of(0), f.y_of(0.12)), half) << "the top of the error bar";
  EXPECT_EQ(at(f.x_of(0), f.y_of(0.08)), half) << "its foot";
  EXPECT_EQ(at(f.x_of(90), f.y_of(0.05)), half);
  EXPECT_EQ(at(f.x_of(0), f.y_of(0.20)), one);
  EXPECT_EQ(at(f.x_of(180), f.y_of(0.15)), one);
  // Half-way between 0 and 90 the line of 0.5 passes 0.075; the line of 1
  // has no point at 90, so nothing of its colour lies between 0 and 180.
  const int mid_x = f.x_of(45), mid_y = f.y_of(0.075);  // to the nearest pixel: the line may pass one beside
  EXPECT_TRUE(at(mid_x, mid_y - 1) == half || at(mid_x, mid_y) == half || at(mid_x, mid_y + 1) == half);
  for (int x = f.x_of(0) + 3; x < f.x_of(180) - 3; ++x) {
    for (int y = f.top; y < f.top + f.height; ++y) ASSERT_NE(at(x, y), one) << x << "," << y;
  }
}

// A large sweep's atlas comes in pages that each fit the bound and between
// them show every cell once (a small one is one page, as before); its map
// fits the bound as well.
TEST(SweepPictures, ALargeSweepsPicturesFit) {
  Font blank;
  const SweepDescription small = parsed("orbit = pericentre=25\nvary inclination = 0:180:4\nvary mass-ratio = 0.5, 1\n");
  EXPECT_EQ(atlas_pages(small).size(), 1u);
  const SweepDescription d = parsed("orbit = pericentre=25\nvary inclination = 0:180:300\nvary mass-ratio = 0.1:1:100\n");
  const std::vector<AtlasPage> pages = atlas_pages(d);
  ASSERT_GT(pages.size(), 1u);
  std::vector<int> shown(d.cells.size());
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const IndexedPicture page = draw_sweep_atlas(
        d, pages[k], static_cast<int>(k + 1), static_cast<int>(pages.size()),
        [&](std::size_t cell, std::vector<std::uint8_t>&) -> const std::uint8_t* {
          ++shown[cell];
          return nullptr;
        },
        blank);
    EXPECT_LE(page.width, most_picture_side);
    EXPECT_LE(page.height, most_picture_side);
  }
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 1), static_cast<long>(d.cells.size())) << "each cell once";
  // Its map fits too, every cell still in its colour.
  std::vector<double> shares(d.cells.size(), 0.3);
  shares[0] = 0.99;
  const IndexedPicture map = draw_sweep_map(d, shares, blank);
  EXPECT_LE(map.width, most_picture_side);
  EXPECT_LE(map.height, most_picture_side);
  EXPECT_GT(std::count(map.pixels.begin(), map.pixels.end(), map_colour(0.99, 1.0)), 0) << "the 99% cell";
}

// An atlas is drawn by threads, each clearing the blocks of the cells it
// draws (those at the edges their margins too) and the calling thread the
// title's rows, on memory nobody cleared: every pixel is a colour even where
// the memory held other bytes before, and any number of threads draws what
// one does.
TEST(SweepPictures, ThreadsDrawTheAtlasThatOneDraws) {
  const std::optional<Font> font = read_font_file(default_font_path);
  if (!font) GTEST_SKIP() << "no console font";
  const std::size_t thumbnail_bytes = static_cast<std::size_t>(thumbnail_width) * thumbnail_height;
  keep_buffers_in_the_heap();  // so that a freed picture's memory comes back
  // Pages of many cells, of one row (one quantity) and of one column.
  for (const char* text : {"orbit = pericentre=25\nvary inclination = 0:180:7\nvary mass-ratio = 0.5, 1, 2\n",
                           "orbit = pericentre=25\nvary inclination = 0:180:5\n",
                           "orbit = pericentre=25\nvary inclination = 90\nvary mass-ratio = 0.5, 1, 2, 3\n"}) {
    const SweepDescription d = parsed(text);
    const AtlasPage page = atlas_pages(d).front();
    std::vector<std::vector<std::uint8_t>> thumbnails(d.cells.size());
    for (std::size_t k = 0; k < d.cells.size(); ++k) {
      thumbnails[k].assign(thumbnail_bytes, 0);
      for (std::size_t i = k; i < thumbnail_bytes; i += 97 + k) thumbnails[k][i] = static_cast<std::uint8_t>(1 + k % 15);
    }
    const auto of = [&](std::size_t cell, std::vector<std::uint8_t>& room) -> const std::uint8_t* {
      if (cell == 1) return nullptr;  // a cell without a screen
      room = thumbnails[cell];        // as a screen read back is given
      return cell % 2 == 0 ? thumbnails[cell].data() : room.data();
    };
    const std::size_t size = draw_sweep_atlas(d, page, 1, 1, of, *font).pixels.size();
    std::vector<IndexedPicture> drawn;
    for (const int threads : {1, 2, 7, 40}) {
      {
        std::vector<std::uint8_t> junk(size, 0xA5);
#if defined(__GNUC__)
        asm volatile("" : : "r"(junk.data()) : "memory");  // the junk is written, not left out as unread
#endif
      }
      drawn.push_back(draw_sweep_atlas(d, page, 1, 1, of, *font, threads));
      const IndexedPicture& atlas = drawn.back();
      ASSERT_EQ(atlas.pixels.size(), static_cast<std::size_t>(atlas.width) * static_cast<std::size_t>(atlas.height));
      const auto at = [&](int x, int y) { return atlas.pixels[static_cast<std::size_t>(y * atlas.width + x)]; };
      const auto not_a_colour = std::find_if(atlas.pixels.begin(), atlas.pixels.end(), [](std::uint8_t p) { return p > 15; });
      EXPECT_EQ(not_a_colour, atlas.pixels.end())
          << threads << " threads left pixel " << (not_a_colour - atlas.pixels.begin()) << " unwritten";
      // The margins: left of the first frame, right of the last column's
      // block, and the foot.
      for (int y = 0; y < atlas.height; ++y) {
        for (const int x : {0, glyph_width - 2, atlas.width - 1}) EXPECT_EQ(at(x, y), 0) << threads << " threads, " << x << "," << y;
      }
      for (int x = 0; x < atlas.width; ++x) EXPECT_EQ(at(x, atlas.height - 1), 0) << threads << " threads, foot " << x;
      EXPECT_GE(std::count(atlas.pixels.begin(), atlas.pixels.end(), 8), static_cast<long>(thumbnail_bytes))
          << "the cell without a screen, dark grey";
      EXPECT_TRUE(std::equal(atlas.pixels.begin(), atlas.pixels.end(), drawn.front().pixels.begin(),
                             drawn.front().pixels.end()))
          << threads << " threads against one";
    }
  }
}

// A thumbnail is the panels at half size: one star stays, the commonest
// colour other than black wins a block (the lower index of equally common
// ones), and nothing outside the panels' frame (the values above it, the
// frame itself) is shown.
TEST(SweepPictures, ThumbnailsShowThePanelsWithSingleStars) {
  Raster screen{};
  auto put = [&](int x, int y, std::uint8_t colour) {
    screen[static_cast<std::size_t>(y * screen_width + x)] = colour;
  };
  put(21 + 2 * 5 + 1, 21 + 2 * 3, 14);  // one star in block (5, 3)
  put(21, 21, 1);                       // two blue and one yellow in block (0, 0)
  put(22, 21, 1);
  put(21, 22, 14);
  put(23, 21, 12);                      // two red and two blue in block (1, 0): the lower index, blue
  put(24, 21, 9);
  put(23, 22, 9);
  put(24, 22, 12);
  put(25, 21, 12);                      // one red, one blue and black in block (2, 0)
  put(26, 22, 9);
  put(100, 8, 14);                      // the values line above the panels
  for (int x = 20; x <= 620; ++x) put(x, 20, 1);  // the frame's top
  const std::vector<std::uint8_t> small = thumbnail(screen);
  ASSERT_EQ(small.size(), 299u * 139u) << "the 599 x 279 pixels inside the frame, halved";
  EXPECT_EQ(small[static_cast<std::size_t>(3 * thumbnail_width + 5)], 14);
  EXPECT_EQ(small[0], 1) << "the commonest colour other than black";
  EXPECT_EQ(small[1], 9) << "of equally many, the lower index";
  EXPECT_EQ(small[2], 9) << "of equally many, the lower index, black aside";
  EXPECT_EQ(small[3], 0);
  EXPECT_EQ(std::count(small.begin(), small.end(), 14), 1) << "nothing from outside the panels";
  EXPECT_EQ(std::count(small.begin(), small.end(), 1), 1) << "not the frame";
}

// Every block of four colours, against the rule counted out colour by colour.
TEST(SweepPictures, AThumbnailsBlockTakesTheCommonestColourOtherThanBlack) {
  // Sixteen blocks side by side take one path and a row's last eleven
  // another: the blocks are laid out twice, the second time eleven further
  // on, so that every block goes through both.
  for (const int shift : {0, 11}) {
    const int blocks = thumbnail_width * thumbnail_height - shift;
    for (int first = 0; first < 65536; first += blocks) {
      Raster screen{};
      for (int i = first; i < std::min(65536, first + blocks); ++i) {
        const int b = i - first + shift, x = thumbnail_left + 2 * (b % thumbnail_width),
                  y = thumbnail_top + 2 * (b / thumbnail_width);
        screen[static_cast<std::size_t>(y * screen_width + x)] = static_cast<std::uint8_t>(i & 15);
        screen[static_cast<std::size_t>(y * screen_width + x + 1)] = static_cast<std::uint8_t>(i >> 4 & 15);
        screen[static_cast<std::size_t>((y + 1) * screen_width + x)] = static_cast<std::uint8_t>(i >> 8 & 15);
        screen[static_cast<std::size_t>((y + 1) * screen_width + x + 1)] = static_cast<std::uint8_t>(i >> 12 & 15);
      }
      const std::vector<std::uint8_t> small = thumbnail(screen);
      for (int i = first; i < std::min(65536, first + blocks); ++i) {
        int count[16] = {};
        for (int nibble = 0; nibble < 16; nibble += 4) ++count[i >> nibble & 15];
        int best = 0;
        for (int c = 1; c < 16; ++c) {
          if (count[c] > 0 && (best == 0 || count[c] > count[best])) best = c;
        }
        ASSERT_EQ(small[static_cast<std::size_t>(i - first + shift)], best)
            << "the block of colours " << std::hex << i << ", laid out " << std::dec << shift << " further on";
      }
    }
  }
}

}  // namespace
}  // namespace torvan
