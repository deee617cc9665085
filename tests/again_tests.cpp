// A finished run looked at again: the kept states that replay any of its
// steps (against a plain run of the time step, bit for bit), the keys that
// step through a held run, and a run asked again with its answers offered
// for editing, all on the scripted device.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <optional>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture/run_sharing.h"
#include "console/answer_lines.h"
#include "console/numeric_line.h"
#include "console/program_end.h"
#include "display/frame_view.h"
#include "display/run_layout.h"
#include "run/run_driver.h"
#include "run/run_observer.h"
#include "run/run_replay.h"
#include "sim/star_fate.h"
#include "sim/step_engine.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"
#include "tests/support/screen_fixture.h"

namespace torvan {
namespace {

SimulationState galaxy(std::int16_t rings, std::int16_t stars, std::int16_t substeps = 1) {
  SimulationState state;
  state.parameters = {rings, stars, 0.5f, {12.0f, 4.0f, 3.0f}, {-0.4f, 0.3f, 0.2f}, 0};
  state.substeps = substeps;
  create_star_field(state);
  build_target_galaxy(state);
  return state;
}

// Every stored single of the bodies and the stars, as bits.
std::vector<std::uint32_t> bits_of(const SimulationState& s) {
  std::vector<std::uint32_t> out;
  for (const PointMass* p : {&s.target, &s.intruder}) {
    for (float f : {p->position.x, p->position.y, p->position.z, p->velocity.x, p->velocity.y, p->velocity.z}) {
      out.push_back(std::bit_cast<std::uint32_t>(f));
    }
  }
  for (const StarArray* a : {&s.stars.x, &s.stars.y, &s.stars.z, &s.stars.vx, &s.stars.vy, &s.stars.vz}) {
    for (std::int16_t k = 1; k <= s.star_count; ++k) out.push_back(std::bit_cast<std::uint32_t>((*a)[k]));
  }
  return out;
}

// Any step reached through the kept states is the state a plain run of the
// time step had at that step, whatever way it is reached: back and forth,
// across copies, from the end, within one interval; and with substeps, a
// run step being that many plain steps of the finer length.
TEST(RunReplay, EveryStepReachedIsThePlainRunsStateAtThatStep) {
  constexpr int last = 150;
  for (const std::int16_t substeps : {1, 4}) {
    SimulationState plain = galaxy(3, 8, substeps);
    std::vector<std::vector<std::uint32_t>> expected{bits_of(plain)};
    for (int step = 1; step <= last; ++step) {
      plain.step = static_cast<std::int16_t>(step);
      for (int n = 0; n < substeps; ++n) advance_one_step(plain, 1.0f / float(substeps));
      expected.push_back(bits_of(plain));
    }

    SimulationState run = galaxy(3, 8, substeps);
    StepEngine engine(2);
    RunReplay replay;
    replay.prepare(run, last);
    replay.keep(run);
    for (int step = 1; step <= last; ++step) {
      run.step = static_cast<std::int16_t>(step);
      advance_run_step(run, engine);
      replay.keep(run);
    }
    EXPECT_EQ(replay.interval(), 64);
    EXPECT_EQ(replay.copy_count(), 3u) << "steps 0, 64 and 128";
    EXPECT_EQ(bits_of(run), expected.back()) << substeps << " substeps";

    SimulationState view = run;
    for (int to : {149, 0, 1, 63, 64, 65, 130, 127, 128, 150, 100, 101, 150, 50, -5, 400}) {
      replay.seek(view, to, engine);
      const int at = std::clamp(to, 0, last);
      ASSERT_EQ(view.step, at);
      EXPECT_EQ(bits_of(view), expected[static_cast<std::size_t>(at)])
          << "step " << at << " reached for " << to << ", " << substeps << " substeps";
    }
  }
}

// The copies stay within their budget: the interval doubles until they fit.
TEST(RunReplay, CopiesStayWithinTheBudget) {
  struct Case {
    std::int16_t rings, stars_per_ring, bound;
    std::size_t budget;
    int interval;
  };
  const Case cases[] = {
      {20, 60, 300, RunReplay::default_budget_bytes, 64},  // the Whirlpool: 5 copies of 28.8 kB
      {128, 128, 32767, RunReplay::default_budget_bytes, 512},  // the largest run: 64 copies of 393 kB
      {3, 8, 1000, 6 * (3 * 8 * 24 + 64), 256},  // a budget of six copies: 4 at every 256th step
      {3, 8, 0, 1, 64},  // a run of no step keeps its start, whatever the budget
  };
  for (const Case& c : cases) {
    SimulationState state;
    state.parameters.ring_count = c.rings;
    state.parameters.stars_per_ring = c.stars_per_ring;
    state.star_count = static_cast<std::int16_t>(c.rings * c.stars_per_ring);
    RunReplay replay;
    replay.prepare(state, c.bound, c.budget);
    EXPECT_EQ(replay.interval(), c.interval) << c.bound;
    EXPECT_EQ(replay.copy_count(), static_cast<std::size_t>(c.bound / c.interval + 1)) << c.bound;
    if (replay.copy_count() > 1) {
      EXPECT_LE(replay.bytes(), c.budget) << c.bound;
    }
  }
}

TEST(HeldStepForKey, TheSteppingKeysAndNoOther) {
  struct Case {
    const char* name;
    KeyText key;
    int step;
    std::optional<int> to;
  };
  const KeyText left = KeyText::extended(scan::left), right = KeyText::extended(scan::right);
  const Case cases[] = {
      {"Left", left, 100, 99},
      {"Left at the start", left, 0, 0},
      {"Right", right, 100, 101},
      {"Right at the end", right, 300, 300},
      {"Page Up", KeyText::extended(scan::page_up), 100, 50},
      {"Page Up near the start", KeyText::extended(scan::page_up), 20, 0},
      {"Page Down", KeyText::extended(scan::page_down), 100, 150},
      {"Page Down near the end", KeyText::extended(scan::page_down), 280, 300},
      {"Home", KeyText::extended(scan::home), 100, 0},
      {"End", KeyText::extended(scan::end), 100, 300},
      {"Up is no stepping key", KeyText::extended(scan::up), 100, std::nullopt},
      {"Ctrl+Left is no stepping key", KeyText::extended(scan::ctrl_left), 100, std::nullopt},
      {"K, whose code is Left's scan code", KeyText::character(75), 100, std::nullopt},
      {"Enter", KeyText::character(13), 100, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(held_step_for_key(c.key, c.step, 300), c.to) << c.name;
}

TEST(HeldTitle, WhatTheHeldRunShowsAndWhatAKeyDoes) {
  EXPECT_EQ(held_title({300, 300, false, false}), "TORVAN - finished - press any key");
  EXPECT_EQ(held_title({120, 300, true, false}), "TORVAN - step 120 of 300 - 144 Myr - press any key");
  EXPECT_EQ(held_title({7, 300, true, false}), "TORVAN - step 7 of 300 - 8.4 Myr - press any key");
  EXPECT_EQ(held_title({32767, 32767, true, false}), "TORVAN - step 32767 of 32767 - 39320.4 Myr - press any key");
  EXPECT_EQ(held_title({300, 300, false, true}), "TORVAN - finished - Enter runs again, any other key ends");
  EXPECT_EQ(held_title({0, 40, true, true}), "TORVAN - step 0 of 40 - 0 Myr - Enter runs again, any other key ends");
}

class OfferedLineTest : public testing::ScreenTest {
 protected:
  std::int16_t read_integer(AnswerLines& answers) {
    screen().move_cursor(5, 10);
    const NumericItemKind request[] = {NumericItemKind::integer16};
    return std::get<std::int16_t>(read_numeric_line(screen(), request, "Q: ", &answers)[0]);
  }
};

// The offered line is there as if just typed: the editing keys act on it
// from its end, and only the first line of a question is offered.
TEST_F(OfferedLineTest, TheEditorWorksOnTheOfferedLineAsOnATypedOne) {
  AnswerLines answers;
  answers.accept("1 2");
  answers.start_again();
  device_.type("\b3\r");  // Backspace behind "1 2", then 3
  EXPECT_EQ(read_integer(answers), 13);
  EXPECT_EQ(testing::row_text(screen(), 5, 10, 14), "1 3  ");
  EXPECT_EQ(answers.accepted(), std::vector<std::string>{"1 3"});
  answers.start_again();
  device_.type("\r");
  EXPECT_EQ(read_integer(answers), 13) << "Enter alone takes the offered line as it stands";
  answers.start_again();
  device_.press(KeyText::extended(scan::home));
  device_.type("9\r");  // overwrites the first character
  EXPECT_EQ(read_integer(answers), 93);
}

TEST_F(OfferedLineTest, ARefusedOfferedLineLeavesAnEmptyLine) {
  AnswerLines answers;
  answers.accept("12abc");
  answers.start_again();
  device_.type("\r4\r");
  EXPECT_EQ(read_integer(answers), 4);
  EXPECT_EQ(testing::row_text(screen(), 7, 1, 15), "Redo from start");
  EXPECT_EQ(testing::row_text(screen(), 8, 1, 3), "4  ");
  EXPECT_EQ(answers.accepted(), std::vector<std::string>{"4"});
}

// The whole program on the scripted device, held after its run.
struct HeldProgram {
  testing::ScriptedDevice device;
  std::unique_ptr<DisplaySurface> screen;
  SimulationState state;
};

const std::vector<std::string> small_answers = {"3", "8", "0.5", "12, 4, 3", "-0.4, 0.3, 0.2", "40"};

std::vector<std::string> with_steps(int steps) {
  std::vector<std::string> lines = small_answers;
  lines.back() = std::to_string(steps);
  return lines;
}

std::unique_ptr<HeldProgram> run_program(const std::vector<std::string>& lines, const std::vector<KeyText>& keys,
                                         bool hold, bool again, RunObserver* observer = nullptr,
                                         const FrameView& view = {}, int substeps = 1) {
  auto p = std::make_unique<HeldProgram>();
  p->device.lines_mode = true;
  p->device.is_interactive = false;
  p->device.lines.assign(lines.begin(), lines.end());
  p->device.keys.assign(keys.begin(), keys.end());
  p->device.polls_take_keys = false;
  p->screen = std::make_unique<DisplaySurface>(testing::console_font(), p->device);
  RunSettings settings;
  settings.hold = hold;
  settings.again = again;
  settings.observer = observer;
  settings.view = view;
  settings.substeps = substeps;
  EXPECT_THROW(run_simulation(*p->screen, p->state, settings), ProgramExit);
  return p;
}

const KeyText enter = KeyText::character(13);
const KeyText escape = KeyText::character(27);

TEST(HeldRun, EachStepShownAgainIsThePictureOfARunOfThatManySteps) {
  struct Case {
    const char* name;
    std::vector<KeyText> keys;
    int step;
  };
  const KeyText left = KeyText::extended(scan::left), right = KeyText::extended(scan::right);
  const KeyText home = KeyText::extended(scan::home);
  const Case cases[] = {
      {"Left", {left}, 39},
      {"Home and Right three times", {home, right, right, right}, 3},
      {"Home", {home}, 0},
      {"back and forth", {left, left, left, right}, 38},
      {"Page Up, then End", {KeyText::extended(scan::page_up), KeyText::extended(scan::end)}, 40},
  };
  for (const Case& c : cases) {
    std::vector<KeyText> pressed = c.keys;
    pressed.push_back(escape);
    const auto held = run_program(small_answers, pressed, true, false);
    const auto plain = run_program(with_steps(c.step), {}, false, false);
    EXPECT_EQ(held->screen->raster(), plain->screen->raster()) << c.name;
    ASSERT_EQ(held->device.held.size(), c.keys.size() + 1) << c.name;
    EXPECT_EQ(held->device.held.back().step, c.step) << c.name;
    EXPECT_EQ(held->device.holds_ended, 1) << c.name;
    EXPECT_EQ(held->state.step, 40) << c.name << ": the run's own state is left where it ended";
  }
  // A view of other panels, zoomed, the stars coloured by their fate: the
  // frame of a step shown again is drawn with it as the run drew it.
  FrameView view;
  std::string why;
  ASSERT_TRUE(parse_view_option("--views", "yz,30/45", view, why)) << why;
  view.zoom = 3.0f;
  view.colouring = StarColouring::fate;
  const auto viewed = run_program(small_answers, {left, left, escape}, true, false, nullptr, view);
  const auto plain_viewed = run_program(with_steps(38), {}, false, false, nullptr, view);
  EXPECT_EQ(viewed->screen->raster(), plain_viewed->screen->raster()) << "a view";
  EXPECT_NE(viewed->screen->raster(), run_program(with_steps(38), {}, false, false)->screen->raster());
  // With substeps, a step shown again is the run's step of that many substeps.
  const auto fine = run_program(small_answers, {left, left, escape}, true, false, nullptr, {}, 8);
  const auto plain_fine = run_program(with_steps(38), {}, false, false, nullptr, {}, 8);
  EXPECT_EQ(fine->screen->raster(), plain_fine->screen->raster()) << "8 substeps";
  EXPECT_NE(fine->screen->raster(), run_program(with_steps(38), {}, false, false)->screen->raster());
  // The key under the panels gives the shares --stats tells of that step.
  const std::string stats = star_fate_line(38, count_star_fates(plain_viewed->state));
  const std::string key = testing::row_text(*viewed->screen, run_screen::key_row);
  for (const char* fate : {" bound to the target", " captured by the intruder", " bound to the pair", " escaping"}) {
    const std::size_t end = stats.find(std::string("%") + fate);
    ASSERT_NE(end, std::string::npos) << stats;
    const std::size_t start = stats.rfind(' ', end) + 1;
    EXPECT_NE(key.find(stats.substr(start, end - start + 1)), std::string::npos) << fate << " in " << key;
  }

  // A step asked for by the page's slider, out of range and in range.
  for (const auto& [asked, step] : {std::pair{-3, 0}, std::pair{17, 17}, std::pair{99, 40}}) {
    auto p = std::make_unique<HeldProgram>();
    p->device.lines_mode = true;
    p->device.lines.assign(small_answers.begin(), small_answers.end());
    p->device.keys = {escape};
    p->device.polls_take_keys = false;
    p->device.asked_steps = {asked};
    p->screen = std::make_unique<DisplaySurface>(testing::console_font(), p->device);
    RunSettings settings;
    settings.hold = true;
    EXPECT_THROW(run_simulation(*p->screen, p->state, settings), ProgramExit);
    EXPECT_EQ(p->screen->raster(), run_program(with_steps(step), {}, false, false)->screen->raster()) << asked;
  }
  // Without the option nothing is held, and a key ends the run as ever.
  const auto plain = run_program(small_answers, {}, false, false);
  EXPECT_TRUE(plain->device.held.empty());
}

ViewGesture drag(int panel, int across, int down) {
  ViewGesture g;
  g.across[static_cast<std::size_t>(panel)] = across;
  g.down[static_cast<std::size_t>(panel)] = down;
  return g;
}

ViewGesture wheel(int notches) {
  ViewGesture g;
  g.zoom_notches = notches;
  return g;
}

FrameView views(std::string_view panels, std::string_view zoom = "1") {
  FrameView view;
  std::string why;
  EXPECT_TRUE(parse_view_option("--views", panels, view, why)) << why;
  EXPECT_TRUE(parse_view_option("--zoom", zoom, view, why)) << why;
  return view;
}

// The pointer's turns of a held run, then a stepping key and the end: the
// picture is the one a run with those views from the start draws at that
// step, labels and all. The views are worked out by hand: the left panel
// xy is the eye 0/90, the right xz 0/0, a pixel a degree.
TEST(HeldRun, ThePointerTurnsTheEyeToAViewTheCommandLineGives) {
  const KeyText left = KeyText::extended(scan::left), home = KeyText::extended(scan::home);
  struct Case {
    const char* name;
    std::vector<ViewGesture> gestures;
    std::vector<KeyText> keys;
    std::string_view panels, zoom;
    int step;
  };
  ViewGesture restore_then_drag = drag(1, 10, 0);
  restore_then_drag.restore = true;
  const std::vector<Case> cases = {
      {"both eyes and the zoom, then a step back", {drag(0, 30, -70), drag(1, 0, 45), wheel(2)}, {left},
       "30/20,0/45", "2", 39},
      {"round the circle and against the top", {drag(0, -50, 500), drag(0, 380, 0)}, {}, "330/90,xz", "1", 40},
      {"the wheel at both ends", {wheel(100), wheel(-1)}, {home}, "xy,xz", "48", 0},
      {"a double click, then a drag", {drag(0, 5, 5), wheel(-3), restore_then_drag}, {}, "xy,10/0", "1", 40},
      {"a turned start turns on from where it stood", {drag(1, 5, -5)}, {}, "xy,35/15", "1", 40},
  };
  for (const Case& c : cases) {
    auto p = std::make_unique<HeldProgram>();
    p->device.lines_mode = true;
    p->device.lines.assign(small_answers.begin(), small_answers.end());
    p->device.keys.assign(c.keys.begin(), c.keys.end());
    p->device.keys.push_back(escape);
    p->device.polls_take_keys = false;
    p->device.gestures.assign(c.gestures.begin(), c.gestures.end());
    p->device.gestures_when_held = true;
    p->screen = std::make_unique<DisplaySurface>(testing::console_font(), p->device);
    RunSettings settings;
    settings.hold = true;
    if (std::string_view(c.name).starts_with("a turned")) settings.view = views("xy,30/20");
    EXPECT_THROW(run_simulation(*p->screen, p->state, settings), ProgramExit);
    const auto expected = run_program(with_steps(c.step), {}, false, false, nullptr, views(c.panels, c.zoom));
    EXPECT_EQ(p->screen->raster(), expected->screen->raster()) << c.name;
    EXPECT_TRUE(p->device.gestures.empty()) << c.name;
    EXPECT_EQ(p->device.held.back().step, c.step) << c.name;
  }
}

// While the run goes, each step takes what the pointer asked; what it did
// before the panels were drawn (on the questions) asks nothing.
TEST(HeldRun, ThePointerTurnsTheRunningViewAndNotBeforeThePanels) {
  auto p = std::make_unique<HeldProgram>();
  p->device.lines_mode = true;
  p->device.lines.assign(small_answers.begin(), small_answers.end());
  p->device.gestures = {drag(0, 45, 0), drag(0, 10, 0), wheel(1), drag(1, 0, -1)};
  p->screen = std::make_unique<DisplaySurface>(testing::console_font(), p->device);
  EXPECT_THROW(run_simulation(*p->screen, p->state, RunSettings{}), ProgramExit);
  const auto expected = run_program(small_answers, {}, false, false, nullptr, views("10/90,0/-1", "1.5"));
  EXPECT_EQ(p->screen->raster(), expected->screen->raster());
}

// The pointer's events as the window and the page hand them over, in
// picture pixels: only what begins in a panel counts, and a burst sums to
// what the whole of it asks without overflowing.
TEST(PointerGestures, WhatThePointerAsksOfThePanels) {
  PointerGestures p;
  p.press(100, 400, false);  // below the viewport
  p.move(300, 100);
  p.press(320, 150, false);  // on the divider
  p.move(330, 120);
  p.wheel(300, 360, 5);  // over the step box
  EXPECT_FALSE(p.take()) << "outside the panels";

  p.press(160, 160, false);
  p.move(175, 120);
  p.move(190, 90);
  p.release();
  p.move(400, 400);  // after the release: no drag
  p.press(480, 160, false);
  p.move(480, 205);
  p.wheel(400, 100, 2);
  std::optional<ViewGesture> g = p.take();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->across, (std::array<int, 2>{30, 0}));
  EXPECT_EQ(g->down, (std::array<int, 2>{-70, 45}));
  EXPECT_EQ(g->zoom_notches, 2);
  EXPECT_FALSE(g->restore);
  EXPECT_FALSE(p.take()) << "taken once";

  // A double click drops what came before it; what follows counts.
  p.press(200, 200, false);
  p.move(210, 200);
  p.press(200, 200, true);
  p.move(205, 203);
  g = p.take();
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->restore);
  EXPECT_EQ(g->across[0], 5);
  EXPECT_EQ(g->down[0], 3);

  // A million moves of the whole panel and back, then 1000 of one pixel;
  // ten thousand notches: the view they ask is the one the whole sum asks.
  p.press(30, 30, false);
  for (int i = 0; i < 1000000; ++i) p.move(i % 2 == 0 ? 300 : 30, i % 2 == 0 ? 290 : 30);
  p.move(30, 30);
  for (int i = 1; i <= 1000; ++i) p.move(30 + i % 2, 30);
  for (int i = 0; i < 10000; ++i) p.wheel(100, 100, 1000000);
  g = p.take();
  ASSERT_TRUE(g);
  const FrameView turned = follow_gesture({}, *g, {});
  EXPECT_FALSE(turned.panels[0].turned) << "the moves end where they began: the xy plane as it was";
  EXPECT_EQ(turned.zoom, 64.0f);
}

TEST(StepZoom, TheWheelStepsThroughRungsAndStopsAtTheEnds) {
  const struct {
    float zoom;
    int notches;
    float expected;
  } cases[] = {
      {1.0f, 1, 1.5f},     {1.0f, -1, 0.75f}, {1.0f, 0, 1.0f},     {64.0f, 1, 64.0f},
      {0.125f, -1, 0.125f}, {1.7f, 1, 2.0f},  {1.7f, -1, 1.5f},    {1.0f, 1000000, 64.0f},
      {1.0f, -1000000, 0.125f}, {0.2f, -1, 0.125f},
  };
  for (const auto& c : cases) EXPECT_EQ(step_zoom(c.zoom, c.notches), c.expected) << c.zoom << " " << c.notches;
  // Each rung, said as the page's link says it, is the zoom --zoom reads back.
  for (float rung : zoom_rungs) {
    FrameView read;
    std::string why;
    EXPECT_TRUE(parse_view_option("--zoom", zoom_text(rung), read, why)) << why;
    EXPECT_EQ(read.zoom, rung) << zoom_text(rung);
  }
  FrameView read;
  std::string why;
  const Panels turned = {as_eye(default_panels[0], 0), default_panels[1]};
  ASSERT_TRUE(parse_view_option("--views", views_text(turned), read, why)) << why;
  EXPECT_EQ(views_text(read.panels), "0/90,xz");
}

TEST(RunAgain, EnterAndSixEntersRepeatTheRunAndOneEditedLineChangesOneThing) {
  const auto once = run_program(small_answers, {}, false, false);
  std::vector<KeyText> pressed = {enter, enter, enter, enter, enter, enter, enter, escape};
  const auto twice = run_program(small_answers, pressed, false, true);
  EXPECT_EQ(twice->screen->raster(), once->screen->raster());
  EXPECT_EQ(twice->device.held.size(), 2u);
  EXPECT_TRUE(twice->device.held[0].again);
  EXPECT_TRUE(twice->device.lines.empty());
  EXPECT_FALSE(twice->device.lines_mode) << "the answers of the second run are typed";

  // The last answer edited: "40" becomes "25".
  const auto edited = run_program(small_answers,
                                  {enter, enter, enter, enter, enter, enter, KeyText::character(8),
                                   KeyText::character(8), KeyText::character('2'), KeyText::character('5'), enter,
                                   escape},
                                  false, true);
  const auto short_run = run_program(with_steps(25), {}, false, false);
  EXPECT_EQ(edited->screen->raster(), short_run->screen->raster());
  EXPECT_EQ(edited->state.step, 25);
}

// What the captures are told: the first run, ended once, where it ended,
// however the held picture was stepped through afterwards.
TEST(RunAgain, TheObserverLooksAtTheFirstRunOnly) {
  struct Counting : RunObserver {
    int started = 0, frames = 0, ended = 0, ended_at = -1;
    void run_started(const SimulationState&) override { ++started; }
    void frame_shown(const Raster&, const SimulationState&) override { ++frames; }
    void run_ended(const Raster&, const SimulationState& state) override {
      ++ended;
      ended_at = state.step;
    }
  };
  Counting counting;
  const KeyText home = KeyText::extended(scan::home);
  run_program(small_answers, {home, enter, enter, enter, enter, enter, enter, KeyText::character(8), enter, home,
              escape}, false, true, &counting);
  EXPECT_EQ(counting.started, 1);
  EXPECT_EQ(counting.frames, 41);
  EXPECT_EQ(counting.ended, 1);
  EXPECT_EQ(counting.ended_at, 40);
}

// --stats with --again: a line for each run, naming it, with the fates
// a plain run of that run's answers ends on.
TEST(RunAgain, TheStatsTellEveryRunAndNameIt) {
  std::ostringstream told;
  CaptureSettings capture;
  capture.stats = true;
  capture.runs_named = true;
  RunSharing sharing(capture, told);
  const KeyText home = KeyText::extended(scan::home);
  run_program(small_answers, {home, enter, enter, enter, enter, enter, enter, KeyText::character(8), enter, home,
              escape}, false, true, &sharing);
  const auto first = run_program(small_answers, {}, false, false);
  const auto second = run_program(with_steps(4), {}, false, false);
  EXPECT_EQ(told.str(), "Run 1: " + star_fate_line(40, count_star_fates(first->state)) + "\nRun 2: " +
                            star_fate_line(4, count_star_fates(second->state)) + "\n");
}

// A key ends the run before its last step: with --again the picture is held
// all the same, and a key other than Enter then ends as a key during the run
// does; --hold alone holds only a run that took its last step.
TEST(RunAgain, AKeyDuringTheRunHoldsItsPictureToo) {
  for (const bool again : {true, false}) {
    auto p = std::make_unique<HeldProgram>();
    p->device.lines_mode = true;
    p->device.is_interactive = false;
    p->device.lines.assign(small_answers.begin(), small_answers.end());
    p->device.poll_keys = {KeyText{}, KeyText{}, KeyText::character('q')};
    p->device.keys = {KeyText::extended(scan::left), escape};
    p->device.polls_take_keys = false;
    p->screen = std::make_unique<DisplaySurface>(testing::console_font(), p->device);
    RunSettings settings;
    settings.again = again;
    settings.hold = !again;
    EXPECT_THROW(run_simulation(*p->screen, p->state, settings), ProgramExit);
    EXPECT_EQ(p->state.step, 3);
    EXPECT_EQ(p->device.runs_finished, 0);
    ASSERT_FALSE(p->device.modes.empty());
    EXPECT_EQ(p->device.modes.back(), ScreenMode::text) << "ended as a key ends a run";
    if (!again) {
      EXPECT_TRUE(p->device.held.empty());
      continue;
    }
    ASSERT_EQ(p->device.held.size(), 2u);
    EXPECT_EQ(p->device.held[0].last_step, 3);
    EXPECT_EQ(p->device.held[1].step, 2);
  }
}

}  // namespace
}  // namespace torvan
