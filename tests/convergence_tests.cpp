// The finer step against a second integrator of the same model: a plain
// leapfrog in double precision, written here from the model's force law and
// the program's own step-0 state, at a step of 1/64, eight times finer than
// the run's. The run's shares at 8 substeps must agree with it within their
// binomial error; at the step of 1 the heavy direct passage does not, which
// is why the finer step is there.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/program_end.h"
#include "run/run_driver.h"
#include "screen/display_surface.h"
#include "sim/star_fate.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"
#include "tests/support/screen_fixture.h"

namespace torvan {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> example_lines(const char* name) {
  std::ifstream in(fs::path(TORVAN_EXAMPLES_DIR) / name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The whole program headless on its answers: the state where the run ended.
SimulationState run_example(const std::vector<std::string>& lines, int substeps) {
  testing::ScriptedDevice device;
  device.lines_mode = true;
  device.is_interactive = false;
  device.lines.assign(lines.begin(), lines.end());
  device.polls_take_keys = false;
  DisplaySurface screen(testing::console_font(), device);
  SimulationState state;
  RunSettings settings;
  settings.thread_count = 2;
  settings.substeps = substeps;
  EXPECT_THROW(run_simulation(screen, state, settings), ProgramExit);
  return state;
}

struct Body {
  double x[3], v[3], m;
};

// m d / (|d|^2 + softening)^1.5 added to a, with d = to - from.
void add_pull(double a[3], const double from[3], const Body& to, double softening) {
  const double d[3] = {to.x[0] - from[0], to.x[1] - from[1], to.x[2] - from[2]};
  const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + softening;
  const double f = to.m / (r2 * std::sqrt(r2));
  for (int i = 0; i < 3; ++i) a[i] += f * d[i];
}

Body body_of(const PointMass& p) {
  return {{p.position.x, p.position.y, p.position.z}, {p.velocity.x, p.velocity.y, p.velocity.z}, p.mass};
}

// The model in double: every star kicked by the centres as they stand at the
// start of the step, then drifted; then the centres kicked and drifted.
// `state` holds the start and is left holding the end, rounded to singles.
void reference_run(SimulationState& state, int steps, int substeps) {
  const double h = 1.0 / substeps;
  const double eps = state.softening;
  Body t = body_of(state.target), m = body_of(state.intruder);
  const std::int16_t n = state.star_count;
  std::vector<double> s(static_cast<std::size_t>(n) * 6);
  StarField& f = state.stars;
  for (std::int16_t k = 1; k <= n; ++k) {
    double* p = &s[static_cast<std::size_t>(k - 1) * 6];
    p[0] = f.x[k], p[1] = f.y[k], p[2] = f.z[k], p[3] = f.vx[k], p[4] = f.vy[k], p[5] = f.vz[k];
  }
  for (long i = 0; i < long{steps} * substeps; ++i) {
    for (std::int16_t k = 0; k < n; ++k) {
      double* p = &s[static_cast<std::size_t>(k) * 6];
      double a[3] = {0, 0, 0};
      add_pull(a, p, t, eps);
      add_pull(a, p, m, eps);
      for (int c = 0; c < 3; ++c) p[3 + c] += a[c] * h;
      for (int c = 0; c < 3; ++c) p[c] += p[3 + c] * h;
    }
    double on_t[3] = {0, 0, 0}, on_m[3] = {0, 0, 0};
    add_pull(on_t, t.x, m, eps);
    add_pull(on_m, m.x, t, eps);
    for (int c = 0; c < 3; ++c) {
      t.v[c] += on_t[c] * h;
      m.v[c] += on_m[c] * h;
      t.x[c] += t.v[c] * h;
      m.x[c] += m.v[c] * h;
    }
  }
  for (std::int16_t k = 1; k <= n; ++k) {
    const double* p = &s[static_cast<std::size_t>(k - 1) * 6];
    f.x[k] = float(p[0]), f.y[k] = float(p[1]), f.z[k] = float(p[2]);
    f.vx[k] = float(p[3]), f.vy[k] = float(p[4]), f.vz[k] = float(p[5]);
  }
  for (auto [body, point] : {std::pair{&t, &state.target}, std::pair{&m, &state.intruder}}) {
    point->position = {float(body->x[0]), float(body->x[1]), float(body->x[2])};
    point->velocity = {float(body->v[0]), float(body->v[1]), float(body->v[2])};
  }
}

struct Shares {
  double share[4];  // bound, captured, pair, escaping
};

Shares shares_of(const SimulationState& state) {
  const StarFateCounts c = count_star_fates(state);
  const double n = state.star_count;
  return {{c.bound_to_target / n, c.captured_by_intruder / n, c.bound_to_pair / n, c.escaping / n}};
}

TEST(Convergence, EightSubstepsAgreeWithAFinerSecondIntegrator) {
  constexpr int reference_substeps = 64;
  const char* const names[] = {"bound", "captured", "pair", "escaping"};
  for (const char* example : {"passage-direct.txt", "capture.txt"}) {
    const std::vector<std::string> lines = example_lines(example);
    ASSERT_EQ(lines.size(), 6u) << example;

    // The program's own step-0 state at the reference's step: its stars lag
    // half of that step.
    const SimulationState ended = run_example(lines, 8);
    SimulationState start;
    start.parameters = ended.parameters;
    start.substeps = reference_substeps;
    create_star_field(start);
    build_target_galaxy(start);
    SimulationState reference = start;
    reference_run(reference, start.parameters.step_count, reference_substeps);
    const Shares expected = shares_of(reference);

    std::printf("%s, %d stars: reference at 1/%d: %.1f %.1f %.1f %.1f %%\n", example, int{start.star_count},
                reference_substeps, 100 * expected.share[0], 100 * expected.share[1], 100 * expected.share[2],
                100 * expected.share[3]);
    bool step_of_one_apart = false;
    for (int substeps : {1, 2, 4, 8, 16}) {
      const Shares got = shares_of(substeps == 8 ? ended : run_example(lines, substeps));
      std::printf("  substeps %2d:", substeps);
      for (int i = 0; i < 4; ++i) {
        const double p = expected.share[i];
        // The binomial error of a share of this many stars; at least one star's worth.
        const double error = std::max(std::sqrt(p * (1 - p) / start.star_count), 1.0 / start.star_count);
        std::printf(" %5.1f (%+.1f)", 100 * got.share[i], 100 * (got.share[i] - p));
        if (substeps == 8) {
          EXPECT_LE(std::abs(got.share[i] - p), 2 * error) << example << " " << names[i];
        }
        if (substeps == 1 && std::abs(got.share[i] - p) > 3 * error) step_of_one_apart = true;
      }
      std::printf("\n");
    }
    if (std::string(example) == "passage-direct.txt") {
      EXPECT_TRUE(step_of_one_apart) << "the step of 1 is far from converged here; a reference that agrees with it "
                                        "too tells nothing";
    }
  }
}

}  // namespace
}  // namespace torvan
