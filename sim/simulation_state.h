// The run's data: the user's answers, the two galaxy centres and the star
// field. Units: G = 1; one length unit is 500 parsec (one pixel on the run
// screen), one mass unit 2 x 10^10 solar masses, one time unit (one step)
// 1.2 x 10^6 years, so velocities are length units per step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace torvan {

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct SimulationParameters {
  std::int16_t ring_count = 0;      // rings of stars in the target galaxy
  std::int16_t stars_per_ring = 0;  // stars on every ring
  float mass_ratio = 0.0f;          // multiplies the target's mass to give the intruder's
  Vec3 initial_position;            // intruder relative to the target, length units
  Vec3 initial_velocity;            // intruder relative to the target, length units per step
  std::int16_t step_count = 0;      // time steps to take
};

struct PointMass {
  Vec3 position;       // length units
  Vec3 velocity;       // length units per step
  float mass = 0.0f;   // mass units
};

// Six parallel arrays of one value per star, indexed 1 to star_count like the
// counts that address them. The arrays are created once and never resized.
// Storage on whole 64-byte cache lines: the step's threads each take a run
// of stars beginning on a line of every array, and an array the allocator
// placed off a line had every pair of neighbouring shares writing one line
// between them, which passed from core to core at every step.
template <class T>
struct OnCacheLines {
  using value_type = T;
  static constexpr std::align_val_t line{64};
  OnCacheLines() = default;
  template <class U>
  OnCacheLines(const OnCacheLines<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), line)); }
  // The unsized form: clang declares the sized one only where asked to.
  void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, line); }
  template <class U>
  bool operator==(const OnCacheLines<U>&) const noexcept {
    return true;
  }
};

class StarArray {
 public:
  void create(std::int16_t count) { values_.assign(static_cast<std::size_t>(count), 0.0f); }
  float& operator[](std::int16_t k) { return values_[static_cast<std::size_t>(k - 1)]; }
  float operator[](std::int16_t k) const { return values_[static_cast<std::size_t>(k - 1)]; }
  std::size_t size() const { return values_.size(); }
  const float* data() const { return values_.data(); }  // star 1's value first

 private:
  std::vector<float, OnCacheLines<float>> values_;
};

struct StarField {
  StarArray x, y, z;     // positions, length units
  StarArray vx, vy, vz;  // velocities, length units per step
};

inline constexpr std::int16_t max_star_count = 16384;

struct SimulationState {
  SimulationParameters parameters;  // the answers, written once by parameter entry
  std::int16_t star_count = 0;      // ring_count x stars_per_ring
  float ring_spacing = 0.0f;        // radial distance between neighbouring rings
  StarField stars;                  // the massless test stars
  float softening = 0.0f;           // added to every squared distance in the force law
  PointMass target;                 // centre of the disc galaxy
  PointMass intruder;               // the passing point mass
  float total_mass = 0.0f;          // target.mass + intruder.mass, fixed at set-up
  std::int16_t step = 0;            // step being taken or last taken; 0 before the loop
  // How the run was asked to take its steps and start its rings (run/run_driver.h's
  // settings, written before the set-up): each step as `substeps` steps of
  // length 1/substeps (a power of two, time_step.h's valid_substeps), and
  // every ring turned by `phase` (0 to below 1) of its star spacing.
  std::int16_t substeps = 1;
  float phase = 0.0f;
};

}  // namespace torvan
