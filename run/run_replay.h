// Any step of a finished run, shown again. A step is exact, so a state
// recomputed from an earlier one is bit for bit the state the run had: the
// run keeps a copy of its state every `interval` steps, and a step between
// two copies is reached by stepping on from the copy before it. The copies
// are made room for before the run and stay within a fixed number of bytes,
// the interval growing for long runs of many stars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/key_text.h"
#include "sim/simulation_state.h"

namespace torvan {

class StepEngine;

class RunReplay {
 public:
  static constexpr int base_interval = 64;
  static constexpr std::size_t default_budget_bytes = std::size_t{32} << 20;  // 32 MiB

  // Makes room for the copies of a run of `bound` steps of `state`'s stars,
  // set up and at step 0: one copy every base_interval steps, or every 2, 4,
  // ... times that where the copies would not fit in `budget_bytes`.
  void prepare(const SimulationState& state, std::int16_t bound, std::size_t budget_bytes = default_budget_bytes);

  // The state after its step (0 before the first); called for every step in
  // turn, it copies the states whose step is a multiple of the interval. It
  // allocates nothing.
  void keep(const SimulationState& state);

  // Brings `view`, a state of this run, to `step` (0 to the last step kept):
  // on from `view` itself when it stands before `step` and no nearer copy
  // does, else on from the copy at or before `step`.
  void seek(SimulationState& view, int step, StepEngine& engine) const;

  int interval() const { return interval_; }
  int last_kept_step() const { return last_step_; }
  std::size_t copy_count() const { return copies_.size(); }
  std::size_t bytes() const;  // the bytes the copies hold

 private:
  struct Copy {
    std::vector<float> stars;  // x, y, z, vx, vy, vz, each star_count long
    PointMass target;
    PointMass intruder;
    bool kept = false;
  };
  void restore(const Copy& copy, int step, SimulationState& view) const;

  int interval_ = base_interval;
  int last_step_ = -1;
  std::vector<Copy> copies_;
};

// One step of the run: state.substeps steps of length 1/substeps, so that
// the held run's steps are the run's own.
void advance_run_step(SimulationState& state, StepEngine& engine);

// Where a key of a held run takes it: Left and Right one step, Page Up and
// Page Down 50 steps, Home and End the first and the last; nothing for any
// other key.
std::optional<int> held_step_for_key(KeyText key, int step, int last_step);

}  // namespace torvan
