// The six answers of an encounter from the elements of the intruder's orbit
// about the target: the relative two-body orbit of the two centres, with G
// and the masses of the set-up and the softening neglected. The disc lies in
// the x-y plane and turns anticlockwise seen from +z; the orbit's ascending
// node is on the +x axis, so inclination 0 goes round with the disc and 180
// against it, and the argument turns the pericentre from +x in the orbit's
// plane. The intruder starts at `distance` on the way in; by default the run
// lasts as long again past the pericentre. Analysis, not simulation: double.
#pragma once

#include <optional>
#include <string>

namespace torvan {

struct OrbitElements {
  int rings = 20;                 // the Whirlpool's counts
  int stars = 60;
  double mass_ratio = 1.0;        // intruder's mass over the target's
  std::optional<double> pericentre;  // length units; no default, it must be given
  double eccentricity = 1.0;      // 1 parabolic, below 1 bound, above 1 hyperbolic
  double inclination = 0.0;       // degrees, 0 to 180
  double argument = 0.0;          // degrees, of the pericentre from the ascending node
  double distance = 60.0;         // length units, where the intruder starts
  std::optional<int> steps;       // unset: twice the time from the start to the pericentre
};

// The names of an orbit list, in the order `--help` gives them.
inline constexpr const char* orbit_names[] = {"rings",       "stars",    "mass-ratio", "pericentre", "eccentricity",
                                              "inclination", "argument", "distance",   "steps"};

// Whether `name` is one of orbit_names.
bool is_orbit_name(const std::string& name);

// Sets one named value from its text; false with the reason in `error`.
bool set_orbit_value(OrbitElements& elements, const std::string& name, const std::string& text,
                     std::string& error);

// Reads "name=value,name=value" into `elements`, each name at most once.
// False with the reason in `error`.
bool parse_orbit_list(const std::string& list, OrbitElements& elements, std::string& error);

struct OrbitStart {
  double position[3];  // intruder relative to the target, length units
  double velocity[3];  // length units per step
  int steps;           // the run's steps
};

// The start of the orbit, or nothing with the reason in `error` when the
// elements describe none (no pericentre, a distance the orbit never reaches,
// a run longer than the program takes).
std::optional<OrbitStart> orbit_start(const OrbitElements& elements, std::string& error);

// The six answers as an answer file, one a line: position to 0.01 and
// velocity to 0.0001 length units (per step).
std::string orbit_answer_text(const OrbitElements& elements, const OrbitStart& start);

}  // namespace torvan
