/*
 * Turns lists of orbit elements into the answers that start a simulation, and checks them against
 * example files, values worked out by hand and actual runs. A list is parsed into elements, the
 * elements give a start, and the start is printed as text, which the tests read back as ten
 * numbers: rings, stars, mass ratio, three of position, three of velocity and the step count.
 * Several tests index these numbers by place, so their order is fixed. The last test feeds lists
 * that must fail and looks at the error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "sim/orbit_answers.h"
#include "sim/step_engine.h"
#include "sim/target_galaxy.h"

namespace torvan {
namespace {

// The numbers of an answer file's lines, and how many decimals each was written with.
struct AnswerNumbers {
  // The two vectors run in parallel: decimals[k] belongs to values[k], and read_answers adds to
  // both at once.
  std::vector<double> values;
  std::vector<int> decimals;
};

// Splits at commas, blanks and line ends. The added line end flushes the last number, and
// separators in a row produce nothing because an empty token is skipped.
AnswerNumbers read_answers(const std::string& text) {
  AnswerNumbers numbers;
  std::string token;
  for (char c : text + "\n") {
    if (c == ',' || c == '\n' || c == ' ' || c == '\r') {
      if (!token.empty()) {
        numbers.values.push_back(std::stod(token));
        const std::size_t point = token.find('.');
        // "7.50" has 4 characters with the point at index 1, so 4 - 1 - 1 = 2 decimals; "20" has
        // none.
        numbers.decimals.push_back(point == std::string::npos ? 0 : static_cast<int>(token.size() - point - 1));
      }
      token.clear();
    } else {
      token += c;
    }
  }
  return numbers;
}

// Uses EXPECT because the ASSERT macros need a function returning void. A failed list gives an
// empty text, which read_answers turns into no numbers at all.
std::string answers_of(const std::string& list) {
  OrbitElements elements;
  std::string error;
  EXPECT_TRUE(parse_orbit_list(list, elements, error)) << list << ": " << error;
  const std::optional<OrbitStart> start = orbit_start(elements, error);
  EXPECT_TRUE(start.has_value()) << list << ": " << error;
  return start ? orbit_answer_text(elements, *start) : "";
}

// A file that cannot be opened gives an empty text, so the comparison of number counts fails
// instead of passing unnoticed.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Where a parabola of pericentre rp is at true anomaly nu: rp (1 + tan^2(nu/2)).
std::string parabola_distance(double rp, double nu_degrees) {
  // Dividing by 360 converts degrees to radians and halves the angle in one step. For rp 35 and
  // 110 degrees, tan(55 degrees) squared is about 2.04, and the distance about 106.39.
  const double half = std::tan(nu_degrees * std::numbers::pi / 360.0);
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", rp * (1.0 + half * half));
  return text;
}

TEST(OrbitAnswers, TheGallerysPassagesComeBackFromTheirElements) {
  // The gallery's passages start 110 degrees (the heavy intruder 100) before
  // a pericentre on the +x axis; worked out by hand from their answers.
  const struct {
    const char* file;
    std::string list;
  } passages[] = {
      {"prograde.txt", "rings=20,stars=100,pericentre=35,steps=300,distance=" + parabola_distance(35, 110)},
      {"retrograde.txt",
       "rings=20,stars=100,pericentre=35,inclination=180,steps=350,distance=" + parabola_distance(35, 110)},
      {"polar.txt", "rings=20,stars=100,pericentre=30,inclination=90,steps=350,distance=" + parabola_distance(30, 110)},
      {"capture.txt",
       "rings=20,stars=100,mass-ratio=1.9,pericentre=40,steps=300,distance=" + parabola_distance(40, 100)},
  };
  for (const auto& passage : passages) {
    const AnswerNumbers expected = read_answers(file_text(std::string(TORVAN_EXAMPLES_DIR "/") + passage.file));
    const AnswerNumbers got = read_answers(answers_of(passage.list));
    // Must stop on a difference, since the loop indexes both lists by the same k.
    ASSERT_EQ(got.values.size(), expected.values.size()) << passage.file;
    for (std::size_t k = 0; k < got.values.size(); ++k) {
      // Equal once both are rounded to the file's decimals.
      const double tolerance = 0.5 * std::pow(10.0, -expected.decimals[k]) + 0.5 * std::pow(10.0, -got.decimals[k]);
      // The tolerance is half a unit of the last decimal on either side: with two decimals in both
      // texts it is 0.005 + 0.005 = 0.01.
      EXPECT_NEAR(got.values[k], expected.values[k], tolerance) << passage.file << " number " << k + 1;
    }
  }
}

TEST(OrbitAnswers, DefaultsAndTheWayIn) {
  // A parabola of pericentre 25 about a mass of 10, started 60 out: h =
  // sqrt(mu p) = sqrt(500), and the start at -acos(-1/6) from the pericentre.
  const AnswerNumbers a = read_answers(answers_of("pericentre=25,argument=" + std::to_string(std::acos(-1.0 / 6.0) * 180 / std::numbers::pi)));
  ASSERT_EQ(a.values.size(), 10u);
  // None of these was given in the list: 20 rings, 60 stars and mass ratio 1 are the defaults, as
  // is the starting distance of 60.
  EXPECT_EQ(a.values[0], 20);
  EXPECT_EQ(a.values[1], 60);
  EXPECT_EQ(a.values[2], 1);
  // With p = 2 * 25 = 50, 60 = 50 / (1 + cos nu) gives cos nu = -1/6. The argument turns the orbit
  // by that same angle, about 99.6 degrees, which brings the start onto the +x axis.
  EXPECT_NEAR(a.values[3], 60.0, 0.005);
  EXPECT_NEAR(a.values[4], 0.0, 0.005);
  // The radial speed is sqrt(mu / p) * sin nu, with 10 / 50 = 0.2 and sin nu = sqrt(1 - 1/36). The
  // speed across it, checked next, is h / r.
  EXPECT_NEAR(a.values[6], -std::sqrt(0.2) * std::sqrt(35.0 / 36.0), 0.00005);  // falling in
  EXPECT_NEAR(a.values[7], std::sqrt(500.0) / 60.0, 0.00005);                  // anticlockwise, with the disc
  // Barker: t = sqrt(2 rp^3 / mu) (D + D^3/3), D = tan(nu/2) = sqrt(60/25 - 1); twice that.
  const double d = std::sqrt(1.4);
  // The passage takes about 97.01 to reach the pericentre, so the default is 194 steps at one unit
  // of time each, ending about as far past the pericentre as it began before it.
  EXPECT_EQ(a.values[9], std::round(2 * std::sqrt(2 * 25.0 * 25 * 25 / 10) * (d + d * d * d / 3)));
}

// The centres' closest approach when the printed answers are run.
double closest_approach(const std::string& answers) {
  const AnswerNumbers a = read_answers(answers);
  // Two rings of one star, the smallest field the elements allow, replace the printed counts,
  // since just the two centres are measured. The rest comes from the printed text, so its rounding
  // is part of what is tested.
  SimulationState state;
  state.parameters = {2, 1, static_cast<float>(a.values[2]),
                      {static_cast<float>(a.values[3]), static_cast<float>(a.values[4]), static_cast<float>(a.values[5])},
                      {static_cast<float>(a.values[6]), static_cast<float>(a.values[7]), static_cast<float>(a.values[8])},
                      static_cast<std::int16_t>(a.values[9])};
  create_star_field(state);
  build_target_galaxy(state);
  StepEngine engine(1);
  double closest = 1e30;
  // The step counter lives in the state handed to the engine and runs from 1 through step_count.
  // Distances are taken after each advance, so the start itself is not among them.
  for (state.step = 1; state.step <= state.parameters.step_count; ++state.step) {
    engine.advance(state);
    const double dx = state.intruder.position.x - state.target.position.x;
    const double dy = state.intruder.position.y - state.target.position.y;
    const double dz = state.intruder.position.z - state.target.position.z;
    closest = std::fmin(closest, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return closest;
}

TEST(OrbitAnswers, RunsReachTheAskedPericentre) {
  // Well above the softening (2 in the squared distance), the softened run
  // follows the point-mass orbit closely.
  const struct {
    const char* list;
    double pericentre;
  } orbits[] = {
      {"pericentre=25", 25},
      {"pericentre=10,inclination=180", 10},
      {"pericentre=40,eccentricity=0.5", 40},
      {"pericentre=15,eccentricity=1.8,inclination=60,argument=45,distance=90", 15},
      {"pericentre=20,mass-ratio=0.25,eccentricity=0.8,argument=200,distance=35", 20},
      {"pericentre=30,mass-ratio=3,inclination=135,distance=120", 30},
  };
  for (const auto& orbit : orbits) {
    // The ratio makes the allowance relative: 2 percent is 0.5 for a pericentre of 25 but 0.2 for
    // one of 10. It also has to cover the distance being sampled once per step and not at the
    // pericentre itself.
    EXPECT_NEAR(closest_approach(answers_of(orbit.list)) / orbit.pericentre, 1.0, 0.02) << orbit.list;
  }
}

TEST(OrbitAnswers, BadElementsAreNamed) {
  const struct {
    const char* list;
    // A part of the message is enough, which lets a case leave out computed figures. In the last
    // case the start is the apocentre of an orbit with semi-major axis 1000: half a period is pi *
    // sqrt(1000^3 / 10), about 31416, and twice that exceeds 32767 steps.
    const char* error;
  } cases[] = {
      {"", "an orbit element is name=value, not ''"},
      {"pericentre", "an orbit element is name=value, not 'pericentre'"},
      {"perihelion=3", "unknown orbit element 'perihelion'"},
      {"pericentre=25,pericentre=30", "the orbit element pericentre is given twice"},
      {"pericentre=0", "pericentre takes a distance above 0 and at most 3.4e+38, not '0'"},
      {"pericentre=25,eccentricity=-1", "eccentricity takes a number from 0 to 3.4e+38, not '-1'"},
      {"pericentre=25,inclination=181", "inclination takes degrees from 0 to 180, not '181'"},
      {"pericentre=25,rings=1", "rings takes a whole number from 2 to 32767, not '1'"},
      {"pericentre=25,stars=2.5", "stars takes a whole number from 1 to 16384, not '2.5'"},
      {"pericentre=25,steps=0", "steps takes a whole number from 1 to 32767, not '0'"},
      {"pericentre=25,distance=nan", "distance takes a number, not 'nan'"},
      {"pericentre=1e309", "pericentre takes a distance above 0 and at most 3.4e+38, not '1e309'"},
      {"pericentre=25,argument=-1e400", "argument takes degrees from -3.4e+38 to 3.4e+38, not '-1e400'"},
      {"pericentre=25,mass-ratio=1e38", "mass-ratio takes a number from 0 to "},
      // Elements within their ranges whose start the questions would refuse.
      {"pericentre=1e-300", "the orbit's start is beyond any number; the pericentre"},
      {"pericentre=1e-80,eccentricity=0.5,distance=2e-80", "the start velocity ("},
      {"pericentre=25,mass-ratio=1e", "mass-ratio takes a number, not '1e'"},
      {"eccentricity=0.5", "the orbit needs its pericentre (pericentre=DISTANCE)"},
      {"pericentre=70", "the distance 60 is inside the pericentre 70"},
      {"pericentre=25,eccentricity=0.2", "the distance 60 is beyond the orbit's apocentre 37.5"},
      {"pericentre=25,eccentricity=0", "a circular orbit (eccentricity 0) stays at its pericentre 25, not 60"},
      {"pericentre=25,rings=200,stars=100", "200 rings of 100 stars are more than 16384 stars"},
      {"pericentre=1,eccentricity=0.999,distance=1999", "more than 32767 (give steps=)"},
  };
  for (const auto& c : cases) {
    OrbitElements elements;
    std::string error;
    // Either stage may refuse, and both write to the same error text. A list that parses must then
    // fail to give a start.
    if (parse_orbit_list(c.list, elements, error)) {
      EXPECT_FALSE(orbit_start(elements, error).has_value()) << c.list;
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << c.list << ": " << error;
  }
}

}  // namespace
}  // namespace torvan
