// Recording, dumping and the fate of the stars: the whole program on a
// scripted device with the sharing observer attached, the files read back
// by other means (giflib's decoder, std::from_chars), and the fates on
// states whose answer is known by hand.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <bit>
#include <charconv>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "capture/recorder.h"
#include "capture/run_sharing.h"
#include "console/program_end.h"
#include "run/run_driver.h"
#include "screen/palette.h"
#include "sim/star_fate.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"
#include "tests/support/screen_fixture.h"

namespace torvan {
namespace {

namespace fs = std::filesystem;

// What the run showed, kept by the test as it went: the raster of every
// frame and the screen at the end, passed on to the observer under test.
class FrameCapture : public RunObserver {
 public:
  explicit FrameCapture(RunObserver& next) : next_(next) {}
  void run_started(const SimulationState& state) override { next_.run_started(state); }
  void frame_shown(const Raster& raster, const SimulationState& state) override {
    frames.emplace_back(state.step, raster);
    next_.frame_shown(raster, state);
  }
  void run_ended(const Raster& raster, const SimulationState& state) override {
    end = raster;
    next_.run_ended(raster, state);
  }

  std::vector<std::pair<int, Raster>> frames;
  Raster end{};

 private:
  RunObserver& next_;
};

struct DecodedGif {
  std::vector<Rgb> palette;
  bool local_colour_maps = false;
  bool all_drawn_over = true;  // every frame left in place for the next
  std::vector<Raster> frames;  // each as a viewer shows it
  std::vector<int> delays_cs;
};

DecodedGif decode_gif(const std::string& path) {
  DecodedGif decoded;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "giflib cannot read " << path;
    if (gif != nullptr) DGifCloseFile(gif, &error);
    return decoded;
  }
  for (int i = 0; gif->SColorMap != nullptr && i < gif->SColorMap->ColorCount; ++i) {
    const GifColorType c = gif->SColorMap->Colors[i];
    decoded.palette.push_back({c.Red, c.Green, c.Blue});
  }
  Raster canvas{};
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    decoded.local_colour_maps |= d.ColorMap != nullptr;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        canvas[static_cast<std::size_t>((d.Top + y) * screen_width + d.Left + x)] =
            image.RasterBits[y * d.Width + x];
      }
    }
    decoded.frames.push_back(canvas);
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    decoded.delays_cs.push_back(control.DelayTime);
    decoded.all_drawn_over &= control.DisposalMode == DISPOSE_DO_NOT;
  }
  DGifCloseFile(gif, &error);
  return decoded;
}

std::string content_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One whole program on a scripted device, answers given as lines.
struct SharedRun {
  explicit SharedRun(std::vector<std::string> answers)
      : screen(std::make_unique<DisplaySurface>(testing::console_font(), device)) {
    device.lines_mode = true;
    device.is_interactive = false;
    device.lines.assign(answers.begin(), answers.end());
  }

  // A key at the poll after `step` (0: none).
  void press_key_after(int step) {
    device.poll_keys.assign(static_cast<std::size_t>(step), KeyText{});
    device.poll_keys.back() = KeyText::character('q');
  }

  FrameCapture run(const CaptureSettings& options) {
    RunSharing sharing(options, messages);
    FrameCapture capture(sharing);
    EXPECT_THROW(run_simulation(*screen, state, RunSettings{0, &capture, {}}), ProgramExit);
    return capture;
  }

  testing::ScriptedDevice device;
  std::unique_ptr<DisplaySurface> screen;
  SimulationState state;
  std::ostringstream messages;
};

class ShareTest : public ::testing::Test {
 protected:
  ShareTest() {
    std::string pattern = (fs::temp_directory_path() / "torvan-share-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  ~ShareTest() override { fs::remove_all(folder_); }

  std::string at(const std::string& name) const { return (folder_ / name).string(); }

  // Only what the test put there: no temporary file left behind.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    return names;
  }

  fs::path folder_;
};

const std::vector<std::string> bridge_20_steps = {"5", "12", "0.25", "40, 10, 10", "-1, 0, 0", "20"};

TEST_F(ShareTest, RecordingHoldsTheKeptFramesAsTheScreenShowedThem) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    int key_at_step;  // 0: no key
    std::vector<int> kept_steps;  // -1: the screen at the end, not a frame of the loop
    std::vector<int> delays_cs;
  };
  // Every 3rd step at 60 steps a second: 5 hundredths a frame; the last
  // frame of the loop comes in at its own time, and the end is held.
  const Case cases[] = {
      {"to the last step", bridge_20_steps, 0, {0, 3, 6, 9, 12, 15, 18, 20}, {5, 5, 5, 5, 5, 5, 3, 200}},
      {"a key at step 7", bridge_20_steps, 7, {0, 3, 6, 7}, {5, 5, 2, 200}},
      // A total mass of 0: the first frame fails, and the report is all there is.
      {"a fatal error", {"5", "12", "-1", "40, 10, 10", "-1, 0, 0", "20"}, 0, {-1}, {200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedRun program(c.answers);
    if (c.key_at_step > 0) program.press_key_after(c.key_at_step);
    CaptureSettings options;
    options.record = at("run.gif");
    options.record_every = 3;
    const FrameCapture capture = program.run(options);

    const DecodedGif gif = decode_gif(options.record);
    ASSERT_EQ(gif.palette.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
      EXPECT_EQ(std::tie(gif.palette[i].r, gif.palette[i].g, gif.palette[i].b),
                std::tie(vga_palette[i].r, vga_palette[i].g, vga_palette[i].b));
    }
    EXPECT_FALSE(gif.local_colour_maps);
    EXPECT_TRUE(gif.all_drawn_over);
    EXPECT_EQ(gif.delays_cs, c.delays_cs);
    ASSERT_EQ(gif.frames.size(), c.kept_steps.size());
    for (std::size_t i = 0; i < c.kept_steps.size(); ++i) {
      const int step = c.kept_steps[i];
      const Raster* expected = &capture.end;
      for (const auto& [s, raster] : capture.frames) {
        if (s == step) expected = &raster;
      }
      EXPECT_TRUE(gif.frames[i] == *expected) << "frame " << i << ", step " << step;
    }
    EXPECT_EQ(program.messages.str(), "");
  }
}

// What a recorder hands any format, seen through a format that only notes
// it down: in ticks of a millisecond, delays from 20 to 3000, so that
// nothing of the GIF's hundredths is assumed.
class NotedFormat : public FrameFormat {
 public:
  struct Frame {
    FrameArea area;
    int delay;
    std::uint8_t corner;  // the area's top left pixel as handed over
  };
  explicit NotedFormat(std::vector<Frame>& frames) : frames_(frames) {}
  int ticks_per_second() const override { return 1000; }
  int shortest_delay() const override { return 20; }
  int longest_delay() const override { return 3000; }
  bool begin(OutputFile&, std::string&) override { return true; }
  bool put_frame(const Raster& screen, const FrameArea& area, int delay, std::string&) override {
    frames_.push_back({area, delay, screen[static_cast<std::size_t>(area.top * screen_width + area.left)]});
    return true;
  }
  bool end(std::string&) override { return true; }
  void drop() override {}

 private:
  std::vector<Frame>& frames_;
};

TEST_F(ShareTest, RecorderKeepsTheStepsTimesThemAndSendsOnlyWhatChanged) {
  // Screens by step: 0 blank; 1 and 2 with pixels set at (9, 3) and (5, 7),
  // so that the changed rectangle takes its left from one and its top from
  // the other; 3 and 4 the same again; the end another pixel at (639, 479).
  auto screen_at = [](int step) {
    Raster r{};
    if (step >= 1) r[3 * screen_width + 9] = 4;
    if (step >= 1) r[7 * screen_width + 5] = 12;
    if (step >= 5) r[479 * screen_width + 639] = 15;
    return r;
  };
  const FrameArea whole{};
  const FrameArea first_change{5, 3, 5, 5};
  const FrameArea nothing_changed{0, 0, 1, 1};
  const FrameArea end_change{639, 479, 1, 1};
  struct Case {
    const char* name;
    int every;
    double steps_per_second;
    std::vector<std::pair<FrameArea, int>> frames;  // area, delay in ticks
  };
  const Case cases[] = {
      // 25 steps a second: 40 ticks a step; the end, at step 5, one step
      // after the last kept frame; held for 2 s.
      {"every 2nd step", 2, 25.0, {{whole, 80}, {first_change, 80}, {nothing_changed, 40}, {end_change, 2000}}},
      // 100 steps a second: 10 ticks a step, shorter than players show.
      {"faster than shown", 1, 100.0,
       {{whole, 20}, {first_change, 20}, {nothing_changed, 20}, {nothing_changed, 20}, {nothing_changed, 20},
        {end_change, 2000}}},
      // A step every 4 s: 4000 ticks, longer than the format holds.
      {"slower than held", 1, 0.25,
       {{whole, 3000}, {first_change, 3000}, {nothing_changed, 3000}, {nothing_changed, 3000},
        {nothing_changed, 3000}, {end_change, 2000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<NotedFormat::Frame> noted;
    Recorder recorder(std::make_unique<NotedFormat>(noted));
    std::string why;
    ASSERT_TRUE(recorder.open(at("run.out"), RecordingTiming{c.every, c.steps_per_second, 2.0}, why)) << why;
    for (int step = 0; step <= 4; ++step) EXPECT_TRUE(recorder.add_frame(screen_at(step), step, why));
    EXPECT_TRUE(recorder.finish(screen_at(5), 5, why)) << why;
    ASSERT_EQ(noted.size(), c.frames.size());
    for (std::size_t i = 0; i < noted.size(); ++i) {
      EXPECT_EQ(noted[i].area, c.frames[i].first) << "frame " << i;
      EXPECT_EQ(noted[i].delay, c.frames[i].second) << "frame " << i;
    }
    EXPECT_EQ(noted[1].corner, 0) << "(5, 3) is inside the change and unchanged";
    EXPECT_EQ(noted.back().corner, 15);
    EXPECT_FALSE(recorder.is_open());
    EXPECT_EQ(entries(), std::vector<std::string>{"run.out"});
  }
}


// One row of a dump, its numbers read back with from_chars.
struct DumpRow {
  std::string body;
  float values[6] = {};  // x, y, z, vx, vy, vz
  std::string mass;      // as written: empty for a star
  int step = -1;
};

DumpRow parse_row(const std::string& line) {
  DumpRow row;
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  if (line.back() == ',') fields.emplace_back();
  EXPECT_EQ(fields.size(), 9u) << line;
  if (fields.size() != 9) return row;
  row.body = fields[0];
  for (int i = 0; i < 6; ++i) {
    const std::string& f = fields[static_cast<std::size_t>(i + 1)];
    const auto [end, error] = std::from_chars(f.data(), f.data() + f.size(), row.values[i]);
    EXPECT_TRUE(error == std::errc{} && end == f.data() + f.size()) << line;
  }
  row.mass = fields[7];
  std::from_chars(fields[8].data(), fields[8].data() + fields[8].size(), row.step);
  return row;
}

void expect_same_bits(const DumpRow& row, const Vec3& position, const Vec3& velocity) {
  const float expected[6] = {position.x, position.y, position.z, velocity.x, velocity.y, velocity.z};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(row.values[i]), std::bit_cast<std::uint32_t>(expected[i]))
        << row.body << " at step " << row.step << ", column " << i + 1;
  }
}

TEST_F(ShareTest, DumpHoldsEveryStoredSingleOfTheStepsItKept) {
  // 300 stars; the run stepped again here, to compare each kept block with.
  SharedRun program({"10", "30", "0.25", "-30, 30, 0", "0, -0.34, 0.34", "10"});
  CaptureSettings options;
  options.dump = at("run.csv");
  options.dump_every = 4;
  options.stats = true;
  program.run(options);

  SimulationState reference;
  reference.parameters = {10, 30, 0.25f, {-30.0f, 30.0f, 0.0f}, {0.0f, -0.34f, 0.34f}, 10};
  create_star_field(reference);
  build_target_galaxy(reference);

  std::ifstream in(options.dump);
  std::string line;
  std::vector<std::string> comments;
  while (std::getline(in, line) && line.starts_with("#")) comments.push_back(line);
  ASSERT_GE(comments.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(comments.begin() + 1, comments.end()),
            (std::vector<std::string>{"# ring_count 10", "# stars_per_ring 30", "# mass_ratio 0.25",
                                      "# initial_position -30 30 0", "# initial_velocity 0 -0.34 0.34",
                                      "# step_count 10", "# softening 2"}));
  EXPECT_EQ(line, "body,x,y,z,vx,vy,vz,mass,step");

  std::vector<int> block_steps;
  std::string last_line;
  while (std::getline(in, line)) {
    if (line.starts_with("#")) {
      last_line = line;
      continue;
    }
    const DumpRow target = parse_row(line);
    block_steps.push_back(target.step);
    while (reference.step < target.step) {
      ++reference.step;
      advance_one_step(reference);
    }
    EXPECT_EQ(target.body, "target");
    EXPECT_EQ(target.mass, "5");
    expect_same_bits(target, reference.target.position, reference.target.velocity);
    std::getline(in, line);
    const DumpRow intruder = parse_row(line);
    EXPECT_EQ(intruder.body, "intruder");
    EXPECT_EQ(intruder.mass, "1.25");
    expect_same_bits(intruder, reference.intruder.position, reference.intruder.velocity);
    const StarField& s = reference.stars;
    for (std::int16_t k = 1; k <= reference.star_count && std::getline(in, line); ++k) {
      const DumpRow star = parse_row(line);
      ASSERT_EQ(star.body, std::to_string(k));
      EXPECT_EQ(star.mass, "");
      EXPECT_EQ(star.step, target.step);
      expect_same_bits(star, {s.x[k], s.y[k], s.z[k]}, {s.vx[k], s.vy[k], s.vz[k]});
    }
  }
  EXPECT_EQ(block_steps, (std::vector<int>{0, 4, 8, 10})) << "every 4th step, and the end";
  // The fates close the file as they close the run on standard error.
  EXPECT_TRUE(last_line.starts_with("# Stars at step 10: ")) << last_line;
  EXPECT_EQ(program.messages.str(), last_line.substr(2) + "\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"run.csv"});
}

TEST_F(ShareTest, AFileThatCannotBeWrittenIsNamedAndTheRunGoesOn) {
  struct Case {
    const char* what;
    bool record;
    bool missing_folder;  // else the disk fills (a file size limit) while it is written
    const char* reason;
  };
  const Case cases[] = {
      {"recording", true, true, "No such file or directory"},
      {"recording", true, false, "File too large"},
      {"dump", false, true, "No such file or directory"},
      {"dump", false, false, "File too large"},
  };
  // Past the limit a write fails with EFBIG instead of the signal ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.missing_folder ? ", missing folder" : ", full"));
    const std::string path = c.missing_folder ? at("none/run.out") : at("run.out");
    if (!c.missing_folder) std::ofstream(path) << "the old file";
    SharedRun program(bridge_20_steps);
    CaptureSettings options;
    (c.record ? options.record : options.dump) = path;
    options.dump_every = c.record ? 0 : 1;

    rlimit unlimited{};
    getrlimit(RLIMIT_FSIZE, &unlimited);
    rlimit small = unlimited;
    small.rlim_cur = c.missing_folder ? unlimited.rlim_cur : 4000;
    setrlimit(RLIMIT_FSIZE, &small);
    program.run(options);
    setrlimit(RLIMIT_FSIZE, &unlimited);

    EXPECT_EQ(program.messages.str(), std::string("torvan: cannot write the ") + c.what + " " + path + ": " +
                                          c.reason + "\n");
    EXPECT_EQ(program.state.step, 20) << "the run went to its last step";
    EXPECT_EQ(program.device.frames, 21);
    EXPECT_TRUE(program.device.reports.empty());
    if (c.missing_folder) {
      EXPECT_EQ(entries(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(content_of(path), "the old file");
      EXPECT_EQ(entries(), std::vector<std::string>{"run.out"});
      fs::remove(path);
    }
  }
  std::signal(SIGXFSZ, SIG_DFL);
}

TEST_F(ShareTest, NothingIsWrittenWhenTheRunNeverBegins) {
  SharedRun program({"1", "12"});  // a ring count of 1 ends the program before the run screen
  CaptureSettings options;
  options.record = at("run.gif");
  options.dump = at("run.csv");
  options.stats = true;
  program.run(options);
  EXPECT_EQ(program.messages.str(), "torvan: the run did not begin; " + options.record +
                                        " was not written\ntorvan: the run did not begin; " + options.dump +
                                        " was not written\n");
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST(StarFate, SpecificEnergyInTheSoftenedPotential) {
  const PointMass at_rest{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 5.0f};
  // |v|^2 / 2 = 1/2; |x|^2 + 2 = 27.
  EXPECT_DOUBLE_EQ(specific_energy({3.0f, 4.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, at_rest, 2.0f),
                   0.5 - 5.0 / std::sqrt(27.0));
  // Relative to a moving centre: |v - v_c|^2 = 4 + 4 + 0 = 8, |x - x_c|^2 = 1 + 1 + 1.
  const PointMass moving{{1.0f, 1.0f, -1.0f}, {1.0f, 0.0f, 2.0f}, 1.25f};
  EXPECT_DOUBLE_EQ(specific_energy({0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 4.0f}, moving, 2.0f),
                   4.0 - 1.25 / std::sqrt(5.0));
}

TEST(StarFate, StarsWhoseFateIsKnown) {
  struct Case {
    const char* name;
    PointMass intruder;
    Vec3 position, velocity;
    StarFate fate;
  };
  const PointMass target{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 5.0f};
  const PointMass far_intruder{{100.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1.25f};
  const PointMass near_intruder{{6.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 5.0f};
  const PointMass pair_intruder{{20.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 5.0f};
  const Case cases[] = {
      {"at rest on the target", far_intruder, {0, 0, 0}, {0, 0, 0}, StarFate::bound_to_target},
      {"far away and fast", far_intruder, {1000, 1000, 0}, {5, 0, 0}, StarFate::escaping},
      {"riding on the intruder", far_intruder, {100, 0, 0}, {0, 1, 0}, StarFate::captured_by_intruder},
      // Both energies negative: the deeper well has it.
      {"bound to both, deeper in the intruder", near_intruder, {5, 0, 0}, {0, 0, 0},
       StarFate::captured_by_intruder},
      {"bound to both, deeper in the target", near_intruder, {1, 0, 0}, {0, 0, 0}, StarFate::bound_to_target},
      {"bound to both, equally", near_intruder, {3, 0, 0}, {0, 0, 0}, StarFate::bound_to_target},
      // On the intruder but far too slow for it, and deep in the target's well.
      {"on a light intruder beside the target", {{3, 0, 0}, {0, 0, 0}, 1.25f}, {3, 0, 0}, {0, 0, 0},
       StarFate::bound_to_target},
      // Midway between two equal masses 20 apart, each well is 5 / sqrt(102)
      // = 0.49507 deep there and the pair's twice that: 1.40723 is the speed
      // that just escapes the pair.
      {"between the two, too fast for either", pair_intruder, {10, 0, 0}, {1.18322f, 0, 0}, StarFate::bound_to_pair},
      {"between the two, just bound to the pair", pair_intruder, {10, 0, 0}, {0, 1.4072f, 0},
       StarFate::bound_to_pair},
      {"between the two, just escaping the pair", pair_intruder, {10, 0, 0}, {0, 0, 1.4073f}, StarFate::escaping},
      // The pair's energy is seen from its centre of mass, which moves at
      // (0, 1, 0) here: (1.2, 0) there, but (1.2, 1) from either centre.
      {"bound to the pair in its own frame only", {{20, 0, 0}, {0, 2, 0}, 5.0f}, {10, 0, 0}, {1.2f, 1, 0},
       StarFate::bound_to_pair},
  };
  for (const Case& c : cases) {
    SimulationState state;
    state.softening = 2.0f;
    state.target = target;
    state.intruder = c.intruder;
    state.star_count = 1;
    for (StarArray* a : {&state.stars.x, &state.stars.y, &state.stars.z, &state.stars.vx, &state.stars.vy,
                         &state.stars.vz}) {
      a->create(1);
    }
    state.stars.x[1] = c.position.x;
    state.stars.y[1] = c.position.y;
    state.stars.z[1] = c.position.z;
    state.stars.vx[1] = c.velocity.x;
    state.stars.vy[1] = c.velocity.y;
    state.stars.vz[1] = c.velocity.z;
    EXPECT_EQ(star_fate(state, 1), c.fate) << c.name;
    const StarFateCounts n = count_star_fates(state);
    EXPECT_EQ(std::tie(n.bound_to_target, n.captured_by_intruder, n.bound_to_pair, n.escaping),
              std::make_tuple(int{c.fate == StarFate::bound_to_target}, int{c.fate == StarFate::captured_by_intruder},
                              int{c.fate == StarFate::bound_to_pair}, int{c.fate == StarFate::escaping}))
        << c.name;
  }
}

TEST(StarFate, OneLineOfFourPercentages) {
  EXPECT_EQ(star_fate_line(250, {458, 198, 144, 200}),
            "Stars at step 250: 45.8% bound to the target, 19.8% captured by the intruder, 20.0% bound to the pair, "
            "14.4% escaping");
  EXPECT_EQ(star_fate_line(0, {3, 0, 0, 0}),
            "Stars at step 0: 100.0% bound to the target, 0.0% captured by the intruder, 0.0% bound to the pair, "
            "0.0% escaping");
}

// Equal masses on a parabolic orbit from 60 length units out, towards a
// pericentre of about 25: v^2 / 2 = m / r at the start, with the angular
// momentum sqrt(2 m q) of a pericentre q. The sign of vy decides whether the
// intruder goes round with the disc's stars (direct) or against them.
StarFateCounts after_a_passage(float vy) {
  SimulationState state;
  state.parameters = {20, 60, 1.0f, {60.0f, 0.0f, 0.0f}, {-0.4409f, vy, 0.0f}, 250};
  create_star_field(state);
  build_target_galaxy(state);
  const Vec3 r = state.parameters.initial_position;
  const Vec3 v = state.parameters.initial_velocity;
  const double orbit_energy = (double{v.x} * v.x + double{v.y} * v.y) / 2.0 -
                              double{state.total_mass} / std::sqrt(double{r.x} * r.x + 2.0);
  EXPECT_NEAR(orbit_energy, 0.0, 1e-4) << "the passage is parabolic";
  for (state.step = 1; state.step <= state.parameters.step_count; ++state.step) advance_one_step(state);
  return count_star_fates(state);
}

TEST(StarFate, ADirectPassageTearsAwayFarMoreStarsThanARetrogradeOne) {
  const StarFateCounts direct = after_a_passage(0.3727f);
  const StarFateCounts retrograde = after_a_passage(-0.3727f);
  const int torn_direct = direct.captured_by_intruder + direct.bound_to_pair + direct.escaping;
  const int torn_retrograde = retrograde.captured_by_intruder + retrograde.bound_to_pair + retrograde.escaping;
  EXPECT_GT(torn_direct, 2 * torn_retrograde) << star_fate_line(250, direct) << "\n"
                                              << star_fate_line(250, retrograde);
  EXPECT_GT(direct.captured_by_intruder, 10 * retrograde.captured_by_intruder);
}

TEST(Options, SharingARun) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
  };
  const Case cases[] = {
      {{"--record", "a.gif", "--record-every", "2", "--record-fps", "12.5"}, true},
      {{"--dump", "a.csv", "--dump-every", "32767", "--stats"}, true},
      {{"--stats"}, true},
      {{"--record"}, false},
      {{"--record", "a.gif", "--record-every", "0"}, false},
      {{"--record", "a.gif", "--record-fps", "0"}, false},
      {{"--record", "a.gif", "--record-fps", "fast"}, false},
      {{"--dump", "a.csv", "--dump-every", "32768"}, false},
      {{"--record-every", "2"}, false},
      {{"--dump-every", "2"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_options(c.args).error.empty(), c.ok) << c.args[0] << " " << c.args.size();
  const CaptureSettings o =
      parse_options({"--record", "r.gif", "--record-every", "2", "--record-fps", "12.5", "--dump", "d.csv",
                     "--dump-every", "7", "--stats"})
          .options.capture;
  EXPECT_EQ(o.record, "r.gif");
  EXPECT_EQ(o.record_every, 2);
  EXPECT_EQ(o.record_fps, 12.5);
  EXPECT_EQ(o.dump, "d.csv");
  EXPECT_EQ(o.dump_every, 7);
  EXPECT_TRUE(o.stats);
}

}  // namespace
}  // namespace torvan
