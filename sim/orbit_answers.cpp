/*
 * Works out where an intruder starts, and how fast, from the elements of its orbit.
 * parse_orbit_list checks the names and hands each value to set_orbit_value, which checks its
 * range. orbit_start then tests the elements against one another, solves the conic for angle,
 * time, position and velocity, and prints the result with orbit_answer_text to see that the
 * rounded answers still read back as finite singles. A failure is a false or empty result with its
 * reason in the caller's error string.
 */
#include "sim/orbit_answers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "sim/simulation_state.h"
#include "sim/target_galaxy.h"

namespace torvan {
namespace {

constexpr double degree = std::numbers::pi / 180.0;
constexpr int most_steps = 32767;
// Every answer is a single when the program reads it.
constexpr double largest_single = std::numeric_limits<float>::max();

// A number too large for a double still reads, as infinity, so that its
// refusal can say the range rather than call it no number.
bool read_number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && !std::isnan(value);
}

// Whether a printed answer reads back as the program's questions read it: a
// finite single.
bool single_answer(const std::string& text) {
  const double value = std::strtod(text.c_str(), nullptr);
  return std::isfinite(value) && std::isfinite(static_cast<float>(value));
}

bool read_whole(const std::string& text, int low, int high, int& value) {
  double number = 0.0;
  // Infinity equals its own floor, so the range test must come before the cast to int; "2e1"
  // passes as 20 and "2.5" fails.
  if (!read_number(text, number) || number != std::floor(number) || number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

// The time from true anomaly `nu` to the pericentre on a conic of pericentre
// `rp` and eccentricity `e` about a mass `mu`: Barker's equation for the
// parabola, Kepler's for the ellipse and the hyperbola.
double time_to_pericentre(double rp, double e, double mu, double nu) {
  // The way in to the pericentre takes as long as the way out, so the sign of nu is dropped. At 90
  // degrees half is 1, and the parabola's last factor is 1 + 1/3.
  const double half = std::tan(std::fabs(nu) / 2.0);
  if (e == 1.0) return std::sqrt(2.0 * rp * rp * rp / mu) * (half + half * half * half / 3.0);
  if (e < 1.0) {
    const double a = rp / (1.0 - e);
    const double eccentric = 2.0 * std::atan(std::sqrt((1.0 - e) / (1.0 + e)) * half);
    return std::sqrt(a * a * a / mu) * (eccentric - e * std::sin(eccentric));
  }
  const double a = rp / (e - 1.0);
  // As nu nears the hyperbola's asymptote the argument nears 1 and the time grows without bound;
  // orbit_start refuses a time that is not below its limit.
  const double hyperbolic = 2.0 * std::atanh(std::sqrt((e - 1.0) / (e + 1.0)) * half);
  return std::sqrt(a * a * a / mu) * (e * std::sinh(hyperbolic) - hyperbolic);
}

// A value as the answer file gives it: fixed decimals, and no "-0.00".
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string s = text;
  // -0.001 at two decimals prints as "-0.00" and loses its sign; "-0.01" holds a digit other than
  // 0 and keeps it.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

}  // namespace

bool is_orbit_name(const std::string& name) {
  for (const char* n : orbit_names) {
    if (name == n) return true;
  }
  return false;
}

// A field is written only after its text has passed, so a refused value leaves the elements as
// they were. The whole-number names are matched before read_number, which fills x for the branches
// after it.
bool set_orbit_value(OrbitElements& o, const std::string& name, const std::string& text, std::string& error) {
  double x = 0.0;
  int n = 0;
  auto fail = [&](const char* what) {
    error = name + " takes " + what + ", not '" + text + "'";
    return false;
  };
  if (name == "rings") {
    if (!read_whole(text, 2, most_steps, n)) return fail("a whole number from 2 to 32767");
    o.rings = n;
  } else if (name == "stars") {
    if (!read_whole(text, 1, max_star_count, n)) return fail("a whole number from 1 to 16384");
    o.stars = n;
  } else if (name == "steps") {
    if (!read_whole(text, 1, most_steps, n)) return fail("a whole number from 1 to 32767");
    o.steps = n;
  } else if (!read_number(text, x)) {
    if (!is_orbit_name(name)) {
      error = "unknown orbit element '" + name + "'";
      return false;
    }
    return fail("a number");
  } else if (name == "mass-ratio") {
    // The intruder's mass, the target's times this, is kept as a single.
    const double most = largest_single / double{target_galaxy_mass()};
    char range[64];
    std::snprintf(range, sizeof range, "a number from 0 to %.4g", most * (1.0 - 1e-6));
    if (!(x >= 0.0 && x * double{target_galaxy_mass()} <= largest_single)) return fail(range);
    o.mass_ratio = x;
  } else if (name == "pericentre") {
    if (!(x > 0.0 && x <= largest_single)) return fail("a distance above 0 and at most 3.4e+38");
    o.pericentre = x;
  } else if (name == "eccentricity") {
    if (!(x >= 0.0 && x <= largest_single)) return fail("a number from 0 to 3.4e+38");
    o.eccentricity = x;
  } else if (name == "inclination") {
    if (!(x >= 0.0 && x <= 180.0)) return fail("degrees from 0 to 180");
    o.inclination = x;
  } else if (name == "argument") {
    if (!(std::fabs(x) <= largest_single)) return fail("degrees from -3.4e+38 to 3.4e+38");
    o.argument = x;
  } else if (name == "distance") {
    if (!(x > 0.0 && x <= largest_single)) return fail("a distance above 0 and at most 3.4e+38");
    o.distance = x;
  } else {
    error = "unknown orbit element '" + name + "'";
    return false;
  }
  return true;
}

// Items are applied from left to right, so those before a faulty one stay set when this returns
// false. An empty list or a trailing comma leaves an item without '=', which is refused.
bool parse_orbit_list(const std::string& list, OrbitElements& elements, std::string& error) {
  std::string seen = ",";
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) {
      error = "an orbit element is name=value, not '" + item + "'";
      return false;
    }
    const std::string name = item.substr(0, equals);
    if (!is_orbit_name(name)) {
      error = "unknown orbit element '" + name + "'";
      return false;
    }
    if (seen.find("," + name + ",") != std::string::npos) {
      error = "the orbit element " + name + " is given twice";
      return false;
    }
    seen += name + ",";
    if (!set_orbit_value(elements, name, item.substr(equals + 1), error)) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

std::optional<OrbitStart> orbit_start(const OrbitElements& o, std::string& error) {
  char text[200];
  if (!o.pericentre) {
    error = "the orbit needs its pericentre (pericentre=DISTANCE)";
    return std::nullopt;
  }
  if (std::int64_t{o.rings} * o.stars > max_star_count) {
    std::snprintf(text, sizeof text, "%d rings of %d stars are more than %d stars", o.rings, o.stars,
                  int{max_star_count});
    error = text;
    return std::nullopt;
  }
  const double rp = *o.pericentre;
  const double e = o.eccentricity;
  const double r = o.distance;
  // No factor for G appears, so it is 1 in these units; a mass-ratio of 1 gives twice the target's
  // mass.
  const double mu = double{target_galaxy_mass()} * (1.0 + o.mass_ratio);
  const double p = rp * (1.0 + e);
  // A start given at the pericentre or the apocentre is taken at it, not
  // refused for the last bit of its decimals.
  const double close = 1e-9 * rp;
  if (r < rp - close) {
    std::snprintf(text, sizeof text, "the distance %g is inside the pericentre %g", r, rp);
    error = text;
    return std::nullopt;
  }
  if (e == 0.0 && std::fabs(r - rp) > close) {
    std::snprintf(text, sizeof text, "a circular orbit (eccentricity 0) stays at its pericentre %g, not %g", rp, r);
    error = text;
    return std::nullopt;
  }
  // Only an orbit with e below 1 has an apocentre: pericentre 20 and e = 0.5 give p = 30 and an
  // apocentre of 60.
  if (e < 1.0 && r > p / (1.0 - e) + close) {
    std::snprintf(text, sizeof text, "the distance %g is beyond the orbit's apocentre %g", r, p / (1.0 - e));
    error = text;
    return std::nullopt;
  }
  double nu = 0.0;  // at the start, on the way in: 0 or below
  // Solves r = p / (1 + e cos nu). A parabola with pericentre 30 has p = 60, so from distance 60
  // the cosine is 0 and nu is -90 degrees. The clamp keeps rounding, or a distance accepted within
  // the tolerance, from taking acos outside its domain.
  if (e > 0.0) nu = -std::acos(std::fmax(-1.0, std::fmin(1.0, (p / r - 1.0) / e)));
  OrbitStart start{};
  if (o.steps) {
    start.steps = *o.steps;
  } else {
    // A circle has no way in: one whole revolution.
    const double t = e == 0.0 ? 2.0 * std::numbers::pi * std::sqrt(rp * rp * rp / mu)
                              : 2.0 * time_to_pericentre(rp, e, mu, nu);
    // Times below 32767.5 round to at most 32767. Written as a negation, the test also refuses a
    // NaN, so lround sees only values that fit.
    if (!(t < most_steps + 0.5)) {
      std::snprintf(text, sizeof text, "the passage takes %.0f steps, more than %d (give steps=)", t, most_steps);
      error = text;
      return std::nullopt;
    }
    start.steps = std::max(1, static_cast<int>(std::lround(t)));
  }
  // The orbit is turned by w in its plane, then tilted by i about the x axis. With both 0 the
  // pericentre lies on +x and the motion there is along +y; an inclination of 180 makes that -y.
  const double w = o.argument * degree;
  const double i = o.inclination * degree;
  // The pericentre's direction and the direction of motion there.
  const double pd[3] = {std::cos(w), std::cos(i) * std::sin(w), std::sin(i) * std::sin(w)};
  const double qd[3] = {-std::sin(w), std::cos(i) * std::cos(w), std::sin(i) * std::cos(w)};
  // Taken from nu and not from r, so that a distance accepted within the tolerance still starts on
  // the conic itself.
  const double radius = p / (1.0 + e * std::cos(nu));
  const double speed = std::sqrt(mu / p);
  for (int k = 0; k < 3; ++k) {
    start.position[k] = radius * (std::cos(nu) * pd[k] + std::sin(nu) * qd[k]);
    // At nu = -90 degrees on a parabola both factors are 1: the intruder is at -qd times p and
    // moves along pd + qd, which is inwards.
    start.velocity[k] = speed * (-std::sin(nu) * pd[k] + (e + std::cos(nu)) * qd[k]);
  }
  // Elements at the ends of their ranges can give a start the questions
  // would refuse, or none at all; that is told, never printed as answers.
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(start.position[k]) || !std::isfinite(start.velocity[k])) {
      error = "the orbit's start is beyond any number; the pericentre, the eccentricity or the distance is beyond "
              "what the orbit can be computed for";
      return std::nullopt;
    }
  }
  // The answers are checked as printed text and not as doubles, because rounding to a few decimals
  // or digits can change the value that is read back.
  const std::string answers = orbit_answer_text(o, start);
  std::size_t line_start = 0;
  for (int line = 1; line <= 6; ++line) {
    const std::size_t line_end = answers.find('\n', line_start);
    const std::string text = answers.substr(line_start, line_end - line_start);
    line_start = line_end + 1;
    if (line == 3) {
      // Printing six digits can round a mass-ratio at its limit upwards, so the product is tested
      // again.
      const double ratio = static_cast<float>(std::strtod(text.c_str(), nullptr));
      if (!std::isfinite(static_cast<float>(ratio * double{target_galaxy_mass()}))) {
        error = "mass-ratio " + text + " makes the intruder's mass too large";
        return std::nullopt;
      }
    }
    if (line != 4 && line != 5) continue;
    for (std::size_t item = 0; item < text.size();) {
      const std::size_t comma = std::min(text.find(',', item), text.size());
      if (!single_answer(text.substr(item, comma - item))) {
        error = line == 4 ? "the start position (" + text + ") is no answer the program takes; the pericentre, the eccentricity or the distance is beyond what the orbit can be computed for"
                          : "the start velocity (" + text + ") is no answer the program takes; the mass-ratio, the pericentre or the eccentricity is beyond what the orbit can be computed for";
        return std::nullopt;
      }
      item = comma + 1;
    }
  }
  return start;
}

std::string orbit_answer_text(const OrbitElements& o, const OrbitStart& start) {
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, "%.6g", o.mass_ratio);
  std::string text = std::to_string(o.rings) + "\n" + std::to_string(o.stars) + "\n" + ratio + "\n";
  text += fixed(start.position[0], 2) + ", " + fixed(start.position[1], 2) + ", " + fixed(start.position[2], 2) + "\n";
  text += fixed(start.velocity[0], 4) + ", " + fixed(start.velocity[1], 4) + ", " + fixed(start.velocity[2], 4) + "\n";
  text += std::to_string(start.steps) + "\n";
  return text;
}

}  // namespace torvan
