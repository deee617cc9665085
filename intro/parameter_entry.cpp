/*
 * Puts the run's numeric questions at fixed screen cells and stores the answers in the state's
 * parameters. Every answer passes through one routine that prints the question, changes colour and
 * has the line read; the list of kinds handed along settles how many values come back and of which
 * type. The ring questions come first, because the encounter questions end by clearing the screen.
 */
#include "intro/parameter_entry.h"

#include <string_view>
#include <variant>
#include <vector>

#include "console/numeric_line.h"
#include "console/shared_screen_text.h"
#include "screen/display_surface.h"

namespace torvan {
namespace {

constexpr int question_colour = 11;
constexpr int answer_colour = 14;
constexpr int notice_colour = 9;

// A kind here must match the std::get in its helper: integer16 comes back as std::int16_t and
// single as float, and a mismatch would throw std::bad_variant_access.
constexpr NumericItemKind one_integer[] = {NumericItemKind::integer16};
constexpr NumericItemKind one_single[] = {NumericItemKind::single};
constexpr NumericItemKind three_singles[] = {NumericItemKind::single, NumericItemKind::single,
                                             NumericItemKind::single};

void print_question(DisplaySurface& screen, int row, int column, std::string_view text) {
  screen.set_colour(question_colour);
  screen.move_cursor(row, column);
  screen.print_text(text);
}

// The answer colour is set after the question is printed, since print_question leaves its own
// colour on.
std::vector<NumericValue> ask(DisplaySurface& screen, int row, int column, std::string_view text,
                              std::span<const NumericItemKind> items, AnswerLines* answers) {
  print_question(screen, row, column, text);
  screen.set_colour(answer_colour);
  return read_numeric_line(screen, items, text, answers);
}

std::int16_t ask_integer(DisplaySurface& screen, int row, int column, std::string_view text, AnswerLines* answers) {
  // Taking [0] unchecked rests on read_numeric_line returning only accepted lines, with one value
  // for each kind asked.
  return std::get<std::int16_t>(ask(screen, row, column, text, one_integer, answers)[0]);
}

float ask_single(DisplaySurface& screen, int row, int column, std::string_view text, AnswerLines* answers) {
  return std::get<float>(ask(screen, row, column, text, one_single, answers)[0]);
}

Vec3 ask_vector(DisplaySurface& screen, int row, int column, std::string_view text, AnswerLines* answers) {
  const std::vector<NumericValue> v = ask(screen, row, column, text, three_singles, answers);
  return {std::get<float>(v[0]), std::get<float>(v[1]), std::get<float>(v[2])};
}

}  // namespace

void read_ring_parameters(DisplaySurface& screen, SimulationState& state, AnswerLines* answers) {
  SimulationParameters& p = state.parameters;
  p.ring_count = ask_integer(screen, 7, 23, "No. of Rings in Target Galaxy: ", answers);
  p.stars_per_ring = ask_integer(screen, 8, 23, "No. of Stars per Ring: ", answers);
}

// Each answer is stored as soon as it is read, so a ProgramExit thrown at a later question leaves
// the earlier ones in the state.
void read_encounter_parameters(DisplaySurface& screen, SimulationState& state, AnswerLines* answers) {
  SimulationParameters& p = state.parameters;
  p.mass_ratio = ask_single(screen, 10, 23, "m(Target)/m(Intruder): ", answers);
  // A heading only: nothing is read after it, and the next question sets its own cursor and
  // colour.
  print_question(screen, 12, 23, "Initial Conditions of Intruder Galaxy:");
  p.initial_position = ask_vector(screen, 14, 25, "Relative Position (x0,y0,z0): ", answers);
  p.initial_velocity = ask_vector(screen, 15, 25, "Relative Velocity (vx0,vy0,vz0): ", answers);
  p.step_count = ask_integer(screen, 17, 23, "No. of Time Steps: ", answers);

  screen.set_colour(notice_colour);
  screen.clear_screen();
  screen.move_cursor(waiting_notice::row, waiting_notice::column);
  screen.print_text(waiting_notice::text);
}

}  // namespace torvan
