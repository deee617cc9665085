// A share with its uncertainty. A cell's stars sit on a regular grid, so
// the spread that says most is the one over where they start: a cell run
// at K phases (every ring turned by 0, 1/K, ... of its star spacing) gives
// each share as the mean of the K runs and its standard error. A cell run
// once has only its binomial estimate, sqrt(p (1 - p) / n), which for a
// grid is the larger and the more cautious.
#pragma once

#include <vector>

#include "sim/star_fate.h"

namespace torvan {

struct ShareEstimate {
  double share[4] = {};  // bound, captured, pair, escaping: fractions of all stars
  double error[4] = {};  // the standard error of each
  const char* kind = "binomial";  // or "phases"
};

// One run's counts of `star_count` stars.
ShareEstimate binomial_estimate(const StarFateCounts& counts, int star_count);

// The runs at K phases (K at least 2), each of `star_count` stars.
ShareEstimate phase_estimate(const std::vector<StarFateCounts>& runs, int star_count);

}  // namespace torvan
