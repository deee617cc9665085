/*
 * Feeds one run's events to up to three outputs, a recording, a dump and a table of shares, and
 * prints star fates as text. An output takes part only while its is_open() holds, so one that was
 * never asked for and one that was dropped are passed over by the same test. The constructor opens
 * the files, run_started writes the dump's heading, frame_shown adds what is due at each step, and
 * run_ended finishes or abandons them all. The outputs share why_ for their reasons, so each
 * failure is reported before the next call can overwrite it.
 */
#include "capture/run_sharing.h"

#include <algorithm>

#include "capture/recording_format.h"
#include "sim/star_fate.h"

namespace torvan {
namespace {

constexpr const char* recording_name = "recording";
constexpr const char* dump_name = "dump";
constexpr const char* shares_name = "table of shares";

}  // namespace

// The settings are copied but the stream is held by reference, so `messages` must outlive this
// object. An empty path means the output was not asked for.
RunSharing::RunSharing(const CaptureSettings& options, std::ostream& messages)
    : options_(options), messages_(messages), recording_(recording_format(options.record_format).make()) {
  if (!options_.record.empty()) {
    RecordingTiming timing;
    timing.every = options_.record_every;
    timing.steps_per_second = options_.record_fps;
    if (!recording_.open(options_.record, timing, why_)) report_failure(recording_name, options_.record, why_);
  }
  if (!options_.dump.empty() && !dump_.open(options_.dump, why_)) {
    report_failure(dump_name, options_.dump, why_);
  }
  if (!options_.shares.empty() && !shares_.open(options_.shares, why_)) {
    report_failure(shares_name, options_.shares, why_);
  }
}

// An output that was not asked for counts as written. Paths enter written_ only in run_ended, so
// before that the answer is true only when nothing was asked for.
bool RunSharing::all_written() const {
  const auto written = [this](const std::string& path) {
    return path.empty() || std::find(written_.begin(), written_.end(), path) != written_.end();
  };
  return written(options_.record) && written(options_.dump) && written(options_.shares);
}

void RunSharing::report_failure(const char* what, const std::string& path, const std::string& why) {
  messages_ << "torvan: cannot write the " << what << ' ' << path << ": " << why << '\n';
  messages_.flush();
}

// started_ is set whether or not a dump is open, since run_ended reads it to choose between
// finishing the files and abandoning them.
void RunSharing::run_started(const SimulationState& state) {
  started_ = true;
  if (dump_.is_open() && !dump_.write_heading(state, why_)) report_failure(dump_name, options_.dump, why_);
}

void RunSharing::write_dump_block(const SimulationState& state) {
  // Noted before the write, so that run_ended does not add a second block for the same step.
  last_dumped_step_ = state.step;
  if (!dump_.write_block(state, why_)) report_failure(dump_name, options_.dump, why_);
}

void RunSharing::frame_shown(const Raster& raster, const SimulationState& state) {
  if (recording_.is_open() && !recording_.add_frame(raster, state.step, why_)) {
    report_failure(recording_name, options_.record, why_);
  }
  // The test for a positive dump_every comes before the remainder, which would otherwise divide by
  // zero. With 0 no block is written here, and the dump holds only the last state, from run_ended.
  // With 50, steps 0, 50 and 100 get blocks.
  if (dump_.is_open() && options_.dump_every > 0 && state.step % options_.dump_every == 0) {
    write_dump_block(state);
  }
  last_shown_step_ = state.step;
  if (shares_.is_open() && state.step % options_.shares_every == 0 && !shares_.write_row(state, why_)) {
    report_failure(shares_name, options_.shares, why_);
  }
}

// A recording takes every frame, so the next step is always needed. Otherwise it is the nearest
// step at which an open file has something due: after step 45, with dumps every 50 and shares
// every 20, that is 50 rather than 60.
int RunSharing::next_step_seen_whole(int step) const {
  if (recording_.is_open()) return step + 1;
  int next = never;
  if (dump_.is_open()) next = std::min(next, next_multiple_after(step, options_.dump_every));
  if (shares_.is_open()) next = std::min(next, next_multiple_after(step, options_.shares_every));
  return next;
}

void RunSharing::later_run_ended(int run, const SimulationState& state) {
  if (!options_.stats) return;
  messages_ << "Run " << run << ": " << star_fate_line(state.step, count_star_fates(state)) << '\n';
  messages_.flush();
}

void RunSharing::run_ended(const Raster& raster, const SimulationState& state) {
  if (!started_) {
    // Answers that never reached the run screen leave nothing to share.
    if (recording_.is_open()) messages_ << "torvan: the run did not begin; " << options_.record << " was not written\n";
    if (dump_.is_open()) messages_ << "torvan: the run did not begin; " << options_.dump << " was not written\n";
    if (shares_.is_open()) messages_ << "torvan: the run did not begin; " << options_.shares << " was not written\n";
    recording_.abandon();
    dump_.abandon();
    shares_.abandon();
    return;
  }
  // Stays empty without --stats, and StateDump::finish then writes no closing comment.
  std::string fates;
  if (options_.stats) {
    fates = star_fate_line(state.step, count_star_fates(state));
    messages_ << (options_.runs_named ? "Run 1: " : "") << fates << '\n';
  }
  if (dump_.is_open()) {
    // The final state is dumped even when it falls between multiples of dump_every. An empty
    // last_dumped_step_ differs from any step, so a dump without blocks gets its one block here.
    if (last_dumped_step_ != state.step) write_dump_block(state);
    // Asked again because the block just written may have failed and dropped the file. finish
    // returns true when no file is open, so without this test a dropped dump would be listed as
    // written.
    if (dump_.is_open()) {
      if (dump_.finish(fates, why_)) {
        written_.push_back(options_.dump);
      } else {
        report_failure(dump_name, options_.dump, why_);
      }
    }
  }
  // With a row every 10 steps and a run that ends at step 25, the rows are 0, 10, 20 and then 25.
  // A run that ends on step 20 already has its row, and last_step() keeps it from being written
  // twice.
  if (shares_.is_open()) {
    // The last step shown has its row; a step that failed was never shown,
    // and the rows before it are the table.
    if (state.step == last_shown_step_ && shares_.last_step() != state.step && !shares_.write_row(state, why_)) {
      report_failure(shares_name, options_.shares, why_);
    }
    // The same second look as for the dump: the last row may have dropped the file.
    if (shares_.is_open()) {
      if (shares_.finish(why_)) {
        written_.push_back(options_.shares);
      } else {
        report_failure(shares_name, options_.shares, why_);
      }
    }
  }
  if (recording_.is_open()) {
    if (recording_.finish(raster, state.step, why_)) {
      written_.push_back(options_.record);
    } else {
      report_failure(recording_name, options_.record, why_);
    }
  }
  messages_.flush();
}

}  // namespace torvan
