/*
 * Turns counts of star fates into four fractions with a standard error for each, from one run's
 * counts or from the spread between several runs. Both estimates get their fractions from one
 * helper, so an index stands for the same share in the counts, the mean and the error.
 */
#include "sweep/share_errors.h"

#include <array>
#include <cmath>

namespace torvan {
namespace {

void fractions(const StarFateCounts& c, int n, double (&out)[4]) {
  // A run of no stars divides by 1, so that zero counts give zeros and not 0/0.
  const double total = n > 0 ? n : 1;
  out[0] = c.bound_to_target / total;
  out[1] = c.captured_by_intruder / total;
  out[2] = c.bound_to_pair / total;
  out[3] = c.escaping / total;
}

}  // namespace

ShareEstimate binomial_estimate(const StarFateCounts& counts, int star_count) {
  ShareEstimate e;
  fractions(counts, star_count, e.share);
  for (int i = 0; i < 4; ++i) {
    e.error[i] = star_count > 0 ? std::sqrt(e.share[i] * (1 - e.share[i]) / star_count) : 0.0;
  }
  return e;
}

ShareEstimate phase_estimate(const std::vector<StarFateCounts>& runs, int star_count) {
  ShareEstimate e;
  e.kind = "phases";
  const double k = static_cast<double>(runs.size());
  std::vector<std::array<double, 4>> values;
  for (const StarFateCounts& run : runs) {
    double f[4];
    fractions(run, star_count, f);
    for (int i = 0; i < 4; ++i) e.share[i] += f[i] / k;
    values.push_back({f[0], f[1], f[2], f[3]});
  }
  // Shares of 0.2 and 0.4 from two runs have mean 0.3 and squares 0.02, so the error is sqrt(0.02
  // / 1 / 2) = 0.1.
  for (int i = 0; i < 4; ++i) {
    double squares = 0;
    for (const auto& v : values) squares += (v[static_cast<std::size_t>(i)] - e.share[i]) * (v[static_cast<std::size_t>(i)] - e.share[i]);
    // The sample's standard deviation over the square root of K.
    e.error[i] = runs.size() > 1 ? std::sqrt(squares / (k - 1) / k) : 0.0;
  }
  return e;
}

}  // namespace torvan
