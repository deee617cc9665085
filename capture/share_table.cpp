/*
 * Writes a CSV table with one row per call, giving the stars' fates as fractions and the distance
 * between the two centres. open writes the header, write_row adds rows and finish puts the file in
 * place. An error while writing goes through failed, which discards the file, and write_row and
 * finish do nothing and return true when no file is open.
 */
#include "capture/share_table.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/star_fate.h"

namespace torvan {

bool ShareTable::open(const std::string& path, std::string& why) {
  if (!file_.open(path, why)) return false;
  std::fputs("step,bound,captured,pair,escaping,distance\n", file_.stream());
  if (std::ferror(file_.stream()) != 0) return failed(why);
  return true;
}

bool ShareTable::write_row(const SimulationState& state, std::string& why) {
  std::FILE* f = file_.stream();
  if (f == nullptr) return true;
  const StarFateCounts c = count_star_fates(state);
  // With no stars the divisor is 1, which avoids dividing by zero.
  const double n = state.star_count > 0 ? double(state.star_count) : 1.0;
  // Widened before subtracting, so the difference is not rounded to single precision.
  const double dx = double{state.intruder.position.x} - double{state.target.position.x};
  const double dy = double{state.intruder.position.y} - double{state.target.position.y};
  const double dz = double{state.intruder.position.z} - double{state.target.position.z};
  // Six decimals tell one star in 16384 from the next; the row goes out at once, whole.
  char row[160];
  const int length = std::snprintf(row, sizeof row, "%d,%.6f,%.6f,%.6f,%.6f,%.4f\n", int{state.step},
                                   c.bound_to_target / n, c.captured_by_intruder / n, c.bound_to_pair / n,
                                   c.escaping / n, std::sqrt(dx * dx + dy * dy + dz * dz));
  // Set even if the write below fails.
  last_step_ = state.step;
  // A length of 160 or more means snprintf cut the row short, so it is refused rather than
  // written.
  if (length <= 0 || length >= int{sizeof row} ||
      std::fwrite(row, 1, static_cast<std::size_t>(length), f) != static_cast<std::size_t>(length) ||
      std::ferror(f) != 0) {
    return failed(why);
  }
  return true;
}

bool ShareTable::finish(std::string& why) {
  if (file_.stream() == nullptr) return true;
  return file_.commit(why);
}

bool ShareTable::failed(std::string& why) {
  // The reason is taken before discard, whose own calls could change errno. EIO stands in when no
  // error was set.
  why = std::strerror(errno != 0 ? errno : EIO);
  file_.discard();
  return false;
}

}  // namespace torvan
