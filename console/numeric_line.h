// Reading a line of numbers: the user types and edits one line at the text
// cursor; the line is converted into the numbers the caller asks for, or
// refused with a message and "Redo from start" and read again.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace torvan {

class AnswerLines;
class DisplaySurface;

enum class NumericItemKind { integer16, single };

using NumericValue = std::variant<std::int16_t, float>;

struct LineConversion {
  bool accepted = false;
  // When refused: 0 for a line of the wrong form, else the number of the
  // message printed before "Redo from start" (Overflow, Type mismatch).
  std::int16_t message = 0;
  std::vector<NumericValue> values;  // one per requested item when accepted
};

// Splits a line into items and converts each to its requested kind, from the
// left; the first item that fails decides the refusal.
LineConversion convert_numeric_line(std::string_view line, std::span<const NumericItemKind> request);

// Blocks until a line holding exactly the requested numbers is accepted and
// returns them; Ctrl+C or Ctrl+Break ends the program instead. When answers
// arrive as whole lines, each is echoed where typing would appear and is
// treated exactly as a typed line; the end of that input is "Input past end of file".
// A refused line from such input is also told apart from the screen, with
// the question it answered (`question`, as printed before the call), since
// nobody may be watching the screen and every later answer would shift.
// With `answers`, a typed first line starts as the line offered there, the
// cursor at its end, and the accepted line is kept there.
std::vector<NumericValue> read_numeric_line(DisplaySurface& screen,
                                            std::span<const NumericItemKind> request,
                                            std::string_view question = {}, AnswerLines* answers = nullptr);
std::vector<NumericValue> read_numeric_line(DisplaySurface& screen,
                                            std::initializer_list<NumericItemKind> request);

// The side note for a refused answer line: the question, the line as read
// (bytes outside printable ASCII written as \xHH) and what the screen said.
std::string refused_answer_note(std::string_view question, std::string_view line, std::int16_t message);

}  // namespace torvan
