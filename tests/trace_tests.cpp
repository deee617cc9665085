// Every stored single of two small runs, after set-up and after every step,
// against a trace computed independently from the same rules. A tolerance
// would let a reordered sum, a missing store or a narrower format through;
// the bit patterns do not.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/bit_cast.h"
#include "sim/target_galaxy.h"
#include "sim/time_step.h"

namespace torvan {
namespace {

struct TraceRow {
  int step = 0;
  std::string body;  // star index, T (target) or I (intruder)
  std::uint32_t values[6] = {};  // x, y, z, vx, vy, vz
};

struct TraceCase {
  std::string name;
  SimulationParameters parameters;
  std::vector<TraceRow> rows;
};

Vec3 vector_of(const std::string& text) {
  Vec3 v;
  std::sscanf(text.c_str(), "%f,%f,%f", &v.x, &v.y, &v.z);
  return v;
}

std::vector<TraceCase> read_trace(const std::string& path) {
  std::ifstream in(path);
  std::vector<TraceCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("step\t", 0) == 0) continue;
    std::istringstream fields(line);
    if (line.rfind("case\t", 0) == 0) {
      TraceCase c;
      std::string word, position, velocity;
      int rings = 0, stars = 0, steps = 0;
      fields >> word >> c.name >> rings >> stars >> c.parameters.mass_ratio >> position >> velocity >> steps;
      c.parameters.ring_count = static_cast<std::int16_t>(rings);
      c.parameters.stars_per_ring = static_cast<std::int16_t>(stars);
      c.parameters.initial_position = vector_of(position);
      c.parameters.initial_velocity = vector_of(velocity);
      c.parameters.step_count = static_cast<std::int16_t>(steps);
      cases.push_back(c);
      continue;
    }
    TraceRow row;
    fields >> row.step >> row.body;
    for (std::uint32_t& value : row.values) fields >> std::hex >> value;
    if (!cases.empty()) cases.back().rows.push_back(row);
  }
  return cases;
}

std::uint32_t bits(float value) { return bit_cast<std::uint32_t>(value); }

// The six stored values of a body, in the trace's column order.
std::vector<std::uint32_t> state_of(const SimulationState& state, const std::string& body) {
  auto of_point = [](const PointMass& p) {
    return std::vector<std::uint32_t>{bits(p.position.x), bits(p.position.y), bits(p.position.z),
                                      bits(p.velocity.x), bits(p.velocity.y), bits(p.velocity.z)};
  };
  if (body == "T") return of_point(state.target);
  if (body == "I") return of_point(state.intruder);
  const auto k = static_cast<std::int16_t>(std::stoi(body));
  const StarField& s = state.stars;
  return {bits(s.x[k]), bits(s.y[k]), bits(s.z[k]), bits(s.vx[k]), bits(s.vy[k]), bits(s.vz[k])};
}

TEST(StepTrace, EveryStoredSingleMatchesBitForBit) {
  const std::vector<TraceCase> cases = read_trace(TORVAN_TEST_DATA_DIR "/step_trace.tsv");
  ASSERT_EQ(cases.size(), 2u) << "the trace file was not found or not understood";
  constexpr const char* columns[] = {"x", "y", "z", "vx", "vy", "vz"};
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.name);
    SimulationState state;
    state.parameters = c.parameters;
    create_star_field(state);
    build_target_galaxy(state);
    ASSERT_EQ(c.rows.size(), static_cast<std::size_t>((state.star_count + 2) * (c.parameters.step_count + 1)));

    int mismatches = 0;
    for (const TraceRow& row : c.rows) {
      while (state.step < row.step) {
        ++state.step;
        advance_one_step(state);
      }
      const std::vector<std::uint32_t> actual = state_of(state, row.body);
      for (int i = 0; i < 6; ++i) {
        if (actual[static_cast<std::size_t>(i)] == row.values[i]) continue;
        // The first few differences say where a run went wrong; the rest follow from them.
        if (++mismatches <= 5) {
          ADD_FAILURE() << "step " << row.step << " body " << row.body << " " << columns[i] << ": 0x"
                        << std::hex << actual[static_cast<std::size_t>(i)] << " instead of 0x" << row.values[i];
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
}  // namespace torvan
