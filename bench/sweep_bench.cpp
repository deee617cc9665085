// A 20 x 20 sweep of 4096-star, 300-step cells on all cores, as --sweep runs
// it (files and pictures included), beside its cells on one core: cells a
// second, the ratio of 400 single-core cells' time to the sweep's (the
// speed-up the cores give), and the sweep as a fraction of the ideal, every
// core at one cell's rate, where a cell's time is the mean of twenty cells,
// one of each pericentre and inclination, run one after another. Each figure
// is the median of five rounds. With --large the cells have 16384 stars.
// Usage: torvan_sweep_bench [--large] [PARALLEL-CELLS]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "screen/font_file.h"
#include "sweep/cell_run.h"
#include "sweep/sweep_description.h"
#include "sweep/sweep_run.h"

using namespace torvan;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  const bool large = argc > 1 && std::string(argv[1]) == "--large";
  if (large) --argc, ++argv;
  const int parallel = argc > 1 ? std::atoi(argv[1]) : 0;
  keep_buffers_in_the_heap();  // as the program's sweep does
  const std::optional<Font> font = read_font_file(default_font_path);
  if (!font) {
    std::fprintf(stderr, "no console font at %s\n", default_font_path);
    return 1;
  }
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("torvan-sweep-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string description = (folder / "bench.sweep").string();
  std::ofstream(description) << (large ? "orbit = rings=128,stars=128,steps=300\n" : "orbit = rings=64,stars=64,steps=300\n")
                              << 
                                "vary pericentre = 10:40:20\n"
                                "vary inclination = 0:180:20\n";
  SweepDescription d;
  std::string error;
  if (!read_sweep_description(description, d, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  // Rounds of twenty cells alone, one after another on one core, the cells
  // alone side by side and the whole sweep, each figure the median of its
  // rounds: a slow spell of the machine falls on all three alike rather
  // than on the ideal alone. The twenty are one of each pericentre and each
  // inclination, since cells differ: a single cell's time, taken for all,
  // put the ideal 10-15 % off in either direction.
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned workers = parallel > 0 ? static_cast<unsigned>(parallel) : cores;
  constexpr int rounds = 5, sampled = 20;
  std::FILE* const quiet = std::fopen("/dev/null", "w");  // the later rounds' summaries
  std::vector<double> alone, cells_times, sweep_times;
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (int round = 0; round < rounds; ++round) {
    const Clock::time_point alone_start = Clock::now();
    for (int k = 0; k < sampled; ++k) {
      const CellResult result = run_cell(d.cells[static_cast<std::size_t>(k * 20 + k * 7 % 20)].answers, *font);
      if (result.status != "ok") std::fprintf(stderr, "the cell ended: %s\n", result.status.c_str());
    }
    alone.push_back(std::chrono::duration<double>(Clock::now() - alone_start).count() / sampled);
    // The cells alone, side by side as the sweep runs them, without its files.
    std::atomic<std::size_t> next{0};
    const Clock::time_point cells_start = Clock::now();
    {
      std::vector<std::jthread> threads;
      for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
          for (std::size_t k; (k = next++) < d.cells.size();) run_cell(d.cells[k].answers, *font);
        });
      }
    }
    cells_times.push_back(std::chrono::duration<double>(Clock::now() - cells_start).count());

    SweepSettings settings;
    settings.description = description;
    settings.folder = (folder / ("out-" + std::to_string(round))).string();
    settings.parallel_cells = parallel;
    const Clock::time_point start = Clock::now();
    const int status = run_sweep(settings, *font, round == 0 || quiet == nullptr ? stderr : quiet);
    sweep_times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    fs::remove_all(settings.folder);
    if (status != 0) return status;
  }
  fs::remove_all(folder);
  if (quiet != nullptr) std::fclose(quiet);
  const double one = median(alone), cells_only = median(cells_times), whole = median(sweep_times);
  std::printf("medians of %d rounds; one cell: the mean of %d cells one after another on one core\n", rounds, sampled);

  const double cells = static_cast<double>(d.cells.size());
  std::printf("a cell on one core: %.1f ms (%d stars, 300 steps)\n", 1000 * one, large ? 16384 : 4096);
  std::printf("%g cells on %d at a time (%u cores): %.2f s, %.1f cells a second\n", cells,
              parallel > 0 ? parallel : static_cast<int>(cores), cores, whole, cells / whole);
  std::printf("%g cells one after another on one core would take %.2f s: %.1f times as long\n", cells, cells * one,
              cells * one / whole);
  std::printf("the cells alone, without the sweep's files and pictures: %.2f s, %.1f cells a second, %.1f times "
              "faster than one after another\n",
              cells_only, cells / cells_only, cells * one / cells_only);
  // The ideal: every core running cells at the rate of one cell alone.
  const double ideal = static_cast<double>(parallel > 0 ? parallel : static_cast<int>(cores)) / one;
  std::printf("the ideal, %d at a time x one cell's rate: %.1f cells a second; the sweep at %.0f %% of it, the cells "
              "alone at %.0f %%\n",
              parallel > 0 ? parallel : static_cast<int>(cores), ideal, 100 * cells / whole / ideal,
              100 * cells / cells_only / ideal);
  return 0;
}
