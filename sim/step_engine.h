// The time step as the run takes it: the same singles as advance_one_step,
// with the stars computed by the fastest kernel the processor offers and
// split over a pool of threads started once for the run.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/fatal_error.h"
#include "sim/simulation_state.h"
#include "sim/star_kernels.h"
#include "sim/worker_pool.h"

namespace torvan {

inline constexpr int max_thread_count = 64;

// A step is shared out in at most this many parts by default: measured on 15
// cores, at every star count the program allows, a ninth part and more cost
// more in waking and waiting than they save, so that 15 threads ran slower
// than 8; the threads beyond sleep.
inline constexpr int most_useful_parts = 8;

// A part of a step has at least this many stars by default: a thread with
// fewer costs more in waking and waiting than it saves.
inline constexpr int least_stars_per_part = 1024;

// A batch's part is taken in pieces of this many stars, each through every
// substep of the batch, so that a thread that is done with its own part
// takes what is left of another's: one machine's cores differ (on 15 cores
// of one VM the same part took 1.0 to 1.6 ms, each thread on a core of its
// own), and equal parts left the first done waiting on the last. A thread
// takes its own part's pieces from the front and another's from the back,
// so that two threads seldom work on neighbouring stars: pieces taken in
// turn from one count, neighbours on different threads, made a 16384-star
// headless run on 8 threads 1.26 times slower, where these made it 0.93
// times as long.
inline constexpr int batch_piece_stars = 256;

// The machine's cores, at most 8.
int default_thread_count();

class StepEngine {
 public:
  // thread_count is clamped to 1 .. max_thread_count. A step's stars are
  // shared out over as many threads as give each at least
  // min_stars_per_thread of them, and only those threads are woken: a
  // thread with fewer costs more in waking and waiting than it saves. With
  // 1024, a 4000-star field uses up to 3 threads and 1200 stars one; and
  // never more than most_parts threads.
  // piece_stars, rounded up to a cache line's stars, sets the pieces of a
  // batch's parts.
  explicit StepEngine(int thread_count = default_thread_count(), StarKernel kernel = best_star_kernel(),
                      int min_stars_per_thread = least_stars_per_part, int most_parts = most_useful_parts,
                      int piece_stars = batch_piece_stars);

  // Starts the threads that steps of star_count stars share out over: a
  // run does so after its set-up, so that its steps create nothing. A step
  // starts what it needs itself.
  void prepare(int star_count) { pool_.start(parts_for(star_count)); }

  // advance_one_step, bit for bit, with the same step_length. A fault raises
  // the error the plain loop raises; the stars of a failed step may then
  // differ from the plain loop's.
  void advance(SimulationState& state, float step_length = 1.0f);

  // From the next step on, each thread looks at the positions it has just
  // stored, while they are in its cache, for whether they are all within
  // limit (positions_within); positions_within() then says so of the last
  // step's stars, all of them. A caller that would read every star after
  // each step for that would pull each thread's stars across to its own
  // core, and each thread would pull them back at its next step.
  void watch_positions(float limit) { watched_limit_ = limit; }
  bool positions_within() const { return watching() && positions_within_; }

  // Whole steps taken together: at most this many substeps in all.
  static constexpr int most_substeps_together = 256;

  // `steps` whole steps of `substeps` substeps of 1/substeps each, as one
  // job (steps x substeps at most most_substeps_together: no more are
  // taken; no step at all is false): the centres' path is worked out
  // first, and then each thread moves its pieces of stars through every
  // substep with nobody waiting between them. Nothing but the frames needs
  // the threads to meet at every step, and a run that draws none between
  // meets once a batch instead.
  //
  // True when no star faulted and, where positions are watched, every
  // step's stars were within limit: the state is then advance()'s after
  // steps x substeps calls, and target_after(k) and intruder_after(k) the
  // centres at the end of the batch's step k (1 .. steps). False otherwise,
  // the stars then partly moved: the caller takes the steps again one at a
  // time, from a copy, to find what the plain loop would raise or show.
  bool advance_steps(SimulationState& state, int steps, int substeps);
  const PointMass& target_after(int k) const { return track_[static_cast<std::size_t>(k * batch_substeps_)].target; }
  const PointMass& intruder_after(int k) const { return track_[static_cast<std::size_t>(k * batch_substeps_)].intruder; }

  int thread_count() const { return pool_.part_count(); }
  // The engine's threads, for other work between its steps (the frame).
  WorkerPool& pool() { return pool_; }
  StarKernel kernel() const { return kernel_; }
  std::uint64_t fallbacks() const { return fallbacks_; }  // stars handed to advance_star so far
  std::uint64_t star_steps() const { return star_steps_; }  // stars moved so far

 private:
  // One thread's share of a step, on its own cache line.
  struct alignas(64) Part {
    int first = 0, last = -1;  // stars, 1-based, inclusive
    std::uint32_t fallbacks = 0;
    bool failed = false;
    bool within = false;  // its positions, where they are watched
    std::uint64_t star_substeps = 0;  // of a batch, by this part's thread: stars moved, one a substep
    FatalError error{};
    // A batch's pieces of these stars not yet taken: the front one (low 32
    // bits) and one past the last (high 32 bits). On a line of its own, as
    // other threads take pieces from it.
    alignas(64) std::atomic<std::uint64_t> untaken{0};
  };
  // The two centres at the start of one substep of a batch.
  struct Centres {
    PointMass target, intruder;
  };
  int parts_for(int star_count) const;  // the parts a step of star_count stars is shared out in
  int share_out(int star_count);  // sets every part's stars; the parts used
  static void run_part(void* engine, int part);
  static void run_batch_part(void* engine, int part);
  // Moves stars first to last through the batch, counted in p; false when
  // one is beyond the watched limit after a step.
  bool run_piece(Part& p, int first, int last);
  bool watching() const { return watched_limit_ >= 0.0f; }

  StarKernel kernel_;
  int min_stars_per_thread_;
  int most_parts_;
  std::vector<Part> parts_;
  SimulationState* state_ = nullptr;  // the state of the step being taken
  float step_length_ = 1.0f;          // and its length
  int piece_stars_;
  int batch_steps_ = 0, batch_substeps_ = 1;
  int batch_parts_ = 1, batch_piece_stars_ = 1;
  // Set by the piece that faults or leaves the limit: the batch is then
  // taken again a step at a time, and nobody starts another piece of it.
  std::atomic<bool> spoiled_{false};
  std::vector<Centres> track_;  // a batch's, before each substep and after the last
  float watched_limit_ = -1.0f;       // below 0: nobody asks
  bool positions_within_ = false;
  std::uint64_t fallbacks_ = 0;
  std::uint64_t star_steps_ = 0;
  WorkerPool pool_;  // last: its threads stop before the parts they read go away
};

}  // namespace torvan
