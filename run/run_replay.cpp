/*
 * Lets the steps of a finished run be shown again without storing them all: the stars and the two
 * centres are copied at a regular interval of steps, and the steps between are computed again from
 * a copy. prepare comes first, as it sets the interval and makes the room; keep then follows the
 * run step by step, and seek brings a state to the step asked for. A run with a replay and seek
 * both advance through advance_run_step, so a step is repeated as it was first taken.
 */
#include "run/run_replay.h"

#include <algorithm>

#include "sim/step_engine.h"

namespace torvan {
namespace {

constexpr int page_steps = 50;

std::size_t copy_bytes(std::int16_t star_count) {
  return std::size_t{6} * static_cast<std::size_t>(star_count) * sizeof(float) + 2 * sizeof(PointMass);
}

// The six arrays of a star field, in the order a copy holds them.
template <typename Field>
auto& star_array(Field& stars, int i) {
  switch (i) {
    case 0: return stars.x;
    case 1: return stars.y;
    case 2: return stars.z;
    case 3: return stars.vx;
    case 4: return stars.vy;
    default: return stars.vz;
  }
}

}  // namespace

void RunReplay::prepare(const SimulationState& state, std::int16_t bound, std::size_t budget_bytes) {
  const int last = std::max<int>(bound, 0);
  interval_ = base_interval;
  // Step 0 has a copy too: a bound of 100 at an interval of 20 gives 6. The doubling stops at one
  // copy, even if that alone exceeds the budget.
  const auto count = [&] { return static_cast<std::size_t>(last / interval_ + 1); };
  while (count() > 1 && count() * copy_bytes(state.star_count) > budget_bytes) interval_ *= 2;
  copies_.assign(count(), Copy{});
  for (Copy& copy : copies_) copy.stars.resize(std::size_t{6} * static_cast<std::size_t>(state.star_count));
  last_step_ = -1;
}

void RunReplay::keep(const SimulationState& state) {
  // Set for steps without a copy as well, since seek clamps to it.
  last_step_ = state.step;
  if (state.step % interval_ != 0) return;
  const auto index = static_cast<std::size_t>(state.step / interval_);
  if (index >= copies_.size()) return;
  Copy& copy = copies_[index];
  std::size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    const StarArray& a = star_array(state.stars, i);
    for (std::int16_t k = 1; k <= state.star_count; ++k) copy.stars[at++] = a[k];
  }
  copy.target = state.target;
  copy.intruder = state.intruder;
  copy.kept = true;
}

// The star count is not restored, so `view` must be a state of the same run.
void RunReplay::restore(const Copy& copy, int step, SimulationState& view) const {
  std::size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    StarArray& a = star_array(view.stars, i);
    for (std::int16_t k = 1; k <= view.star_count; ++k) a[k] = copy.stars[at++];
  }
  view.target = copy.target;
  view.intruder = copy.intruder;
  view.step = static_cast<std::int16_t>(step);
}

void RunReplay::seek(SimulationState& view, int step, StepEngine& engine) const {
  step = std::clamp(step, 0, std::max(last_step_, 0));
  int from = step / interval_ * interval_;
  while (from > 0 && !copies_[static_cast<std::size_t>(from / interval_)].kept) from -= interval_;
  // A view already between the copy and the step goes on from where it is. At an interval of 10,
  // step 37 takes four steps from a view at 33, but seven from the copy at 30 if the view is at 38
  // or 12.
  if (view.step > step || view.step < from) restore(copies_[static_cast<std::size_t>(from / interval_)], from, view);
  while (view.step < step) {
    ++view.step;
    advance_run_step(view, engine);
  }
}

void advance_run_step(SimulationState& state, StepEngine& engine) {
  const int substeps = state.substeps;
  // A power of two keeps this fraction exact: 4 substeps advance by 0.25 each.
  const float step_length = 1.0f / float(substeps);
  for (int n = 0; n < substeps; ++n) engine.advance(state, step_length);
}

std::size_t RunReplay::bytes() const {
  std::size_t total = 0;
  for (const Copy& copy : copies_) total += copy.stars.size() * sizeof(float) + 2 * sizeof(PointMass);
  return total;
}

// No value means the key does not step, which ends the hold; left at step 0 gives 0 and the hold
// goes on.
std::optional<int> held_step_for_key(KeyText key, int step, int last_step) {
  if (!key.is_extended()) return std::nullopt;
  int to = step;
  switch (key.scan_code()) {
    case scan::left: to = step - 1; break;
    case scan::right: to = step + 1; break;
    case scan::page_up: to = step - page_steps; break;
    case scan::page_down: to = step + page_steps; break;
    case scan::home: to = 0; break;
    case scan::end: to = last_step; break;
    default: return std::nullopt;
  }
  return std::clamp(to, 0, last_step);
}

}  // namespace torvan
