#pragma once

#include <cstdint>

#include "sim/simulation_state.h"
#include "sim/target_galaxy.h"

namespace torvan {

// The Whirlpool sample's encounter with a field of the given size, set up.
inline SimulationState whirlpool(std::int16_t rings, std::int16_t stars_per_ring) {
  SimulationState state;
  state.parameters = {rings, stars_per_ring, 0.25f, {-30.0f, 30.0f, 0.0f}, {0.0f, -0.34f, 0.34f}, 300};
  create_star_field(state);
  build_target_galaxy(state);
  return state;
}

}  // namespace torvan
