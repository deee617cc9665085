#include "sim/step_engine.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "sim/time_step.h"

namespace torvan {
namespace {

// Shares start on a 64-byte line of every array, so that no two threads
// write the same line.
constexpr int stars_per_line = 16;

int clamped(int thread_count) { return std::clamp(thread_count, 1, max_thread_count); }

// Whether none of stars first to last can pass `limit` in any of the next
// `steps` whole steps, from where they stand and the most the centres can
// pull them: their positions then need no look after every step.
//
// The pull of a mass M on a star at distance d is |M| d / (d^2 + s)^1.5 in
// magnitude, at most 2 / (3 sqrt 3) |M| / s < 0.385 |M| / s whatever d; with
// the roundings of the singles stored on the way an acceleration stays
// below A = 0.5 (|M| + |m|) / s in every coordinate. Over substeps whose
// lengths add up to T steps a velocity then grows by at most T A, and a
// position by at most T (V + T A), each stored single adding a relative
// 2^-24 at most (under 10^-4 over 256 substeps). Positions within L/4,
// velocities within L/(4T) and T^2 A at most L/4 thus stay within
// 3/4 L (1 + 10^-4) < L. A fault on the way is raised all the same.
bool cannot_pass(const SimulationState& state, int first, int last, int steps, float limit) {
  const double t = steps;
  const double most_pull =
      0.5 * (std::fabs(double{state.target.mass}) + std::fabs(double{state.intruder.mass})) / state.softening;
  if (!(state.softening > 0.0f && t * t * most_pull <= limit / 4.0)) return false;
  return positions_within(state.stars, first, last, limit / 4.0f) &&
         velocities_within(state.stars, first, last, limit / (4.0f * float(steps)));
}

}  // namespace

int default_thread_count() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, 8);
}

StepEngine::StepEngine(int thread_count, StarKernel kernel, int min_stars_per_thread, int most_parts,
                       int piece_stars)
    : kernel_(checked_star_kernel(kernel)),
      min_stars_per_thread_(std::max(min_stars_per_thread, 1)),
      most_parts_(std::max(most_parts, 1)),
      parts_(static_cast<std::size_t>(clamped(thread_count))),
      piece_stars_((std::clamp(piece_stars, 1, int{max_star_count}) + stars_per_line - 1) / stars_per_line *
                   stars_per_line),
      track_(static_cast<std::size_t>(most_substeps_together) + 1),
      pool_(clamped(thread_count)) {}

int StepEngine::parts_for(int n) const {
  return std::clamp(n / min_stars_per_thread_, 1, std::min(static_cast<int>(parts_.size()), most_parts_));
}

int StepEngine::share_out(int n) {
  const int count = parts_for(n);
  for (int part = 0; part < static_cast<int>(parts_.size()); ++part) {
    Part& p = parts_[static_cast<std::size_t>(part)];
    const int begin = part >= count ? n : n * part / count / stars_per_line * stars_per_line;
    const int end = part + 1 >= count ? n : n * (part + 1) / count / stars_per_line * stars_per_line;
    p.first = begin + 1;
    p.last = end;
    p.fallbacks = 0;
    p.failed = false;
    p.within = false;
    p.star_substeps = 0;
  }
  return count;
}

void StepEngine::run_part(void* engine, int part) {
  StepEngine& e = *static_cast<StepEngine*>(engine);
  Part& p = e.parts_[static_cast<std::size_t>(part)];
  SimulationState& state = *e.state_;
  try {
    p.fallbacks = advance_star_range(e.kernel_, state.stars, p.first, p.last, state.target, state.intruder,
                                     state.softening, e.step_length_);
    p.within = !e.watching() || torvan::positions_within(state.stars, p.first, p.last, e.watched_limit_);
  } catch (const FatalError& error) {
    p.failed = true;
    p.error = error;
  }
}

void StepEngine::advance(SimulationState& state, float step_length) {
  // Every star sees the centres as they stood at the start of the step and
  // nothing of any other star, so the shares are independent and the result
  // does not depend on how the stars are split.
  const int n = state.star_count;
  const int count = share_out(n);
  positions_within_ = false;
  state_ = &state;
  step_length_ = step_length;
  if (count == 1) {
    run_part(this, 0);
  } else {
    pool_.run(&StepEngine::run_part, this, count);
  }
  state_ = nullptr;
  star_steps_ += static_cast<std::uint64_t>(std::max(n, 0));
  // Every fault of the stars is the same "Overflow" of the same operation, so
  // the first share's is the one the plain loop would have raised.
  for (const Part& p : parts_) fallbacks_ += p.fallbacks;
  for (const Part& p : parts_) {
    if (p.failed) raise_fatal_error(p.error.number, p.error.location);
  }
  positions_within_ = true;
  for (int part = 0; part < count; ++part) positions_within_ = positions_within_ && parts_[static_cast<std::size_t>(part)].within;
  advance_centres(state, step_length);
}

bool StepEngine::run_piece(Part& p, int first, int last) {
  const SimulationState& state = *state_;
  StarField& stars = state_->stars;
  // Most batches are shown never to come near the limit by one look at
  // their stars, which saves looking after every step.
  const bool look = watching() && !cannot_pass(state, first, last, batch_steps_, watched_limit_);
  const Centres* centres = track_.data();
  const auto count = static_cast<std::uint64_t>(last - first + 1);
  for (int step = 0; step < batch_steps_; ++step) {
    for (int n = 0; n < batch_substeps_; ++n, ++centres) {
      p.fallbacks += advance_star_range(kernel_, stars, first, last, centres->target, centres->intruder,
                                        state.softening, step_length_);
      p.star_substeps += count;
    }
    // Past a star beyond the limit the batch is taken again step by step,
    // so the rest of it is of no use.
    if (look && !torvan::positions_within(stars, first, last, watched_limit_)) return false;
  }
  return true;
}

namespace {
// The front piece of a part's not yet taken, for the part's own thread, or
// the last, for another; -1 when none is left.
int take_piece(std::atomic<std::uint64_t>& untaken, bool front) {
  std::uint64_t span = untaken.load(std::memory_order_relaxed);
  for (;;) {
    const auto next = static_cast<std::uint32_t>(span), end = static_cast<std::uint32_t>(span >> 32);
    if (next >= end) return -1;
    const std::uint64_t taken = front ? span + 1 : span - (std::uint64_t{1} << 32);
    if (untaken.compare_exchange_weak(span, taken, std::memory_order_relaxed)) {
      return static_cast<int>(front ? next : end - 1);
    }
  }
}
}  // namespace

void StepEngine::run_batch_part(void* engine, int part) {
  StepEngine& e = *static_cast<StepEngine*>(engine);
  Part& p = e.parts_[static_cast<std::size_t>(part)];
  const int count = e.batch_parts_;
  const int size = e.batch_piece_stars_;
  try {
    // Its own part's pieces first, then what is left of the others', each
    // thread beginning at the next part so that they seldom meet.
    for (int k = 0; k < count; ++k) {
      Part& home = e.parts_[static_cast<std::size_t>((part + k) % count)];
      for (;;) {
        if (e.spoiled_.load(std::memory_order_relaxed)) return;
        const int piece = take_piece(home.untaken, k == 0);
        if (piece < 0) break;
        const int first = home.first + piece * size;
        if (!e.run_piece(p, first, std::min(first + size - 1, home.last))) {
          e.spoiled_.store(true, std::memory_order_relaxed);
          return;
        }
      }
    }
  } catch (const FatalError&) {
    // Which fault it was is found when the batch is taken again step by step.
    e.spoiled_.store(true, std::memory_order_relaxed);
  }
}

bool StepEngine::advance_steps(SimulationState& state, int steps, int substeps) {
  batch_steps_ = std::clamp(steps, 0, most_substeps_together / std::max(substeps, 1));
  batch_substeps_ = std::max(substeps, 1);
  // No steps say nothing of the positions.
  if (batch_steps_ < 1) return false;
  step_length_ = 1.0f / float(batch_substeps_);
  // The centres move under each other's pull alone, so their path through
  // the batch is known before any star moves.
  const int total = batch_steps_ * batch_substeps_;
  try {
    for (int j = 0; j < total; ++j) {
      track_[static_cast<std::size_t>(j)] = {state.target, state.intruder};
      advance_centres(state, step_length_);
    }
  } catch (const FatalError&) {
    // A centre that leaves the single range ends the run at its step, after
    // that step's stars: the step at a time finds which.
    positions_within_ = false;
    return false;
  }
  track_[static_cast<std::size_t>(total)] = {state.target, state.intruder};

  const int n = state.star_count;
  const int count = share_out(n);
  // One thread alone takes its stars a substep at a time, as before there
  // were pieces: it has nobody to share them with.
  batch_piece_stars_ = count > 1 ? piece_stars_ : std::max(n, 1);
  for (int part = 0; part < count; ++part) {
    Part& p = parts_[static_cast<std::size_t>(part)];
    const int stars = std::max(p.last - p.first + 1, 0);
    const auto pieces = static_cast<std::uint64_t>((stars + batch_piece_stars_ - 1) / batch_piece_stars_);
    p.untaken.store(pieces << 32, std::memory_order_relaxed);
  }
  batch_parts_ = count;
  spoiled_.store(false, std::memory_order_relaxed);
  state_ = &state;
  pool_.run(&StepEngine::run_batch_part, this, count);  // a single part on this thread
  state_ = nullptr;
  for (int part = 0; part < count; ++part) {
    const Part& p = parts_[static_cast<std::size_t>(part)];
    fallbacks_ += p.fallbacks;
    star_steps_ += p.star_substeps;
  }
  // Every piece was taken and went through the batch unless one spoiled it.
  const bool clean = !spoiled_.load(std::memory_order_relaxed);
  positions_within_ = clean;
  return clean;
}

}  // namespace torvan
