#include "console/numeric_line.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/arithmetic.h"
#include "base/fatal_error.h"
#include "screen/display_surface.h"
#include "console/answer_lines.h"
#include "console/line_editor.h"
#include "console/program_end.h"

namespace torvan {
namespace {

constexpr int significant_digit_limit = 18;
constexpr int exponent_cap = 100000;  // far past any finite double; keeps the sum in range

// One item as written, before it is converted to a requested kind.
struct Item {
  Real value{};  // a prefixed integer exactly; a decimal number as evaluated
  bool written_whole = true;  // no point and no exponent
  bool prefixed = false;      // &H, &O or &
  char type_mark = 0;         // '%', '&', '!', '#' or none
};

struct Scanner {
  std::string_view text;
  std::size_t at = 0;

  bool done() const { return at >= text.size(); }
  char peek() const { return done() ? '\0' : text[at]; }
  void skip_blanks() {
    while (!done() && text[at] == ' ') ++at;
  }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// &H hexadecimal, &O or & octal; no blank after the & or between the digits.
Item scan_prefixed(Scanner& s) {
  ++s.at;  // the &
  int base = 8;
  const char letter = s.peek();
  if (letter == 'H' || letter == 'h') {
    base = 16;
    ++s.at;
  } else if (letter == 'O' || letter == 'o') {
    ++s.at;
  }
  Item item;
  item.prefixed = true;
  for (;;) {
    const int digit = hex_value(s.peek());
    if (digit < 0 || digit >= base) break;
    item.value = item.value * Real(base) + Real(digit);
    ++s.at;
  }
  return item;
}

// Optional sign, digits with at most one point, optional E or D exponent;
// blanks anywhere inside are skipped. Nothing when no number starts here.
std::optional<Item> scan_decimal(Scanner& s) {
  bool negative = false;
  bool started = false;
  if (s.peek() == '+' || s.peek() == '-') {
    negative = s.peek() == '-';
    started = true;
    ++s.at;
  }
  std::uint64_t mantissa = 0;
  int significant = 0;
  int scale = 0;  // power of ten applied to the mantissa
  bool point = false;
  Item item;
  for (;;) {
    s.skip_blanks();
    const char c = s.peek();
    if (is_digit(c)) {
      started = true;
      const int digit = c - '0';
      if (mantissa == 0 && digit == 0) {
        if (point) --scale;
      } else if (significant < significant_digit_limit) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(digit);
        ++significant;
        if (point) --scale;
      } else if (!point) {
        ++scale;
      }
      ++s.at;
    } else if (c == '.' && !point) {
      point = true;
      started = true;
      item.written_whole = false;
      ++s.at;
    } else {
      break;
    }
  }
  if (!started) return std::nullopt;

  int exponent = 0;
  const char e = s.peek();
  if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
    item.written_whole = false;
    ++s.at;
    s.skip_blanks();
    bool exponent_negative = false;
    if (s.peek() == '+' || s.peek() == '-') {
      exponent_negative = s.peek() == '-';
      ++s.at;
    }
    for (;;) {
      s.skip_blanks();
      if (!is_digit(s.peek())) break;
      exponent = std::min(exponent * 10 + (s.peek() - '0'), exponent_cap);
      ++s.at;
    }
    if (exponent_negative) exponent = -exponent;
  }

  const int power = scale + exponent;
  Real value{};
  if (mantissa != 0) {
    if (power > 400) {
      value = Real(HUGE_VAL);  // beyond the double range whatever the digits
    } else if (power >= 0) {
      value = Real(mantissa) * power_of_ten(power);
    } else if (power >= -400 - significant_digit_limit) {
      value = Real(mantissa) / power_of_ten(-power);
    }
  }
  item.value = negative ? -value : value;
  return item;
}

enum class ItemResult { ok, form, overflow, type_mismatch };

ItemResult check_type_mark(const Item& item) {
  if (item.type_mark == '%') {
    if (!item.written_whole || item.value < Real(-32768) || item.value > Real(32767)) {
      return ItemResult::type_mismatch;
    }
  } else if (item.type_mark == '&') {
    if (!item.written_whole || item.value < Real(-2147483648LL) || item.value > Real(2147483647)) {
      return ItemResult::type_mismatch;
    }
  }
  return ItemResult::ok;
}

ItemResult convert(const Item& item, NumericItemKind kind, NumericValue& out) {
  const double as_double = static_cast<double>(item.value);
  if (std::isinf(as_double)) return ItemResult::overflow;
  if (kind == NumericItemKind::single) {
    const float single = static_cast<float>(as_double);
    if (std::isinf(single)) return ItemResult::overflow;
    out = single == 0.0f ? 0.0f : single;
    return ItemResult::ok;
  }
  const double whole = std::nearbyint(as_double);  // ties to even
  if (whole < -32768.0 || whole > 32767.0) return ItemResult::overflow;
  out = static_cast<std::int16_t>(whole);
  return ItemResult::ok;
}

// Reads one item and what follows it; is_last says whether the line must end
// after it rather than continue with a comma.
ItemResult read_item(Scanner& s, NumericItemKind kind, bool is_last, NumericValue& out) {
  s.skip_blanks();
  Item item;
  if (s.peek() == '&') {
    item = scan_prefixed(s);
  } else if (!s.done() && s.peek() != ',') {
    const std::optional<Item> decimal = scan_decimal(s);
    if (!decimal) return ItemResult::form;
    item = *decimal;
  }
  const char mark = s.peek();
  if (mark == '%' || mark == '&' || mark == '!' || mark == '#') {
    item.type_mark = mark;
    ++s.at;
  }
  // A prefixed value that fits 16 bits is a two's complement pattern unless
  // the & mark asks for its full size.
  if (item.prefixed && item.type_mark != '&' && item.value >= Real(32768) && item.value <= Real(65535)) {
    item.value -= Real(65536);
  }
  s.skip_blanks();
  if (is_last ? !s.done() : s.peek() != ',') return ItemResult::form;
  if (!is_last) ++s.at;

  if (const ItemResult marked = check_type_mark(item); marked != ItemResult::ok) return marked;
  return convert(item, kind, out);
}

}  // namespace

LineConversion convert_numeric_line(std::string_view line, std::span<const NumericItemKind> request) {
  LineConversion result;
  Scanner s{line};
  for (std::size_t i = 0; i < request.size(); ++i) {
    NumericValue value;
    switch (read_item(s, request[i], i + 1 == request.size(), value)) {
      case ItemResult::ok:
        result.values.push_back(value);
        continue;
      case ItemResult::form:
        result.message = 0;
        break;
      case ItemResult::overflow:
        result.message = error_number::overflow;
        break;
      case ItemResult::type_mismatch:
        result.message = error_number::type_mismatch;
        break;
    }
    result.values.clear();
    return result;
  }
  result.accepted = true;
  return result;
}

namespace {

// Where each character of the edited line stands on the screen. The line runs
// on from the column where editing began to column 80 and goes on at column 1
// of the rows below; rows are added as the line grows, by the same line end as
// printing, so the text window may scroll under it.
class LineView {
 public:
  LineView(DisplaySurface& screen, TextCell start)
      : screen_(screen), start_column_(start.column), scrolls_(screen.scroll_count()) {
    rows_.push_back(start.row);
  }

  TextCell cell_of(int index) {
    const int first_row_length = text_columns - start_column_ + 1;
    if (index < first_row_length) return {rows_[0], start_column_ + index};
    const int beyond = index - first_row_length;
    const std::size_t segment = 1 + static_cast<std::size_t>(beyond / text_columns);
    while (rows_.size() <= segment) add_row();
    return {rows_[segment], 1 + beyond % text_columns};
  }

  void draw(const std::string& text, int from, int through_length) {
    for (int i = from; i < through_length; ++i) {
      const TextCell cell = cell_of(i);
      if (cell.row < 1) continue;  // scrolled off the top
      screen_.place_cursor(cell);
      screen_.put_char(i < static_cast<int>(text.size())
                           ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)])
                           : static_cast<std::uint8_t>(' '));
    }
  }

  // The cell just behind the last character of a line of this length.
  TextCell cell_after(int length) {
    if (length == 0) return cell_of(0);
    const TextCell last = cell_of(length - 1);
    return {last.row, last.column + 1};
  }

  void toggle_cursor(const EditLine& line) {
    const TextCell cell = cell_of(line.cursor);
    const std::uint8_t block = line.insert ? 220 : 219;
    if (cell.row >= 1) screen_.xor_glyph(cell, block, screen_.colour());
  }

 private:
  void add_row() {
    screen_.place_cursor({std::max(rows_.back(), 1), text_columns});
    screen_.end_line();
    const std::uint32_t scrolled = screen_.scroll_count() - scrolls_;
    scrolls_ = screen_.scroll_count();
    for (int& row : rows_) {
      if (row <= text_window_bottom) row -= static_cast<int>(scrolled);
    }
    rows_.push_back(screen_.cursor().row);
  }

  DisplaySurface& screen_;
  int start_column_;
  std::uint32_t scrolls_;
  std::vector<int> rows_;
};

// Edits one line from the cursor until Enter, then takes the line end from
// the row the cursor stood on. An offered line is there already, as if just
// typed: the cursor behind it, overwrite mode.
std::string edit_typed_line(DisplaySurface& screen, std::string_view offered) {
  LineView view(screen, screen.cursor());
  EditLine line;
  line.text = std::string(offered.substr(0, static_cast<std::size_t>(longest_line)));
  line.cursor = static_cast<int>(line.text.size());
  view.draw(line.text, 0, line.cursor);
  for (;;) {
    view.toggle_cursor(line);
    const KeyInput input = screen.wait_key();
    view.toggle_cursor(line);
    if (input.closed) end_program(screen);
    const KeyText key = input.key;
    const int old_length = static_cast<int>(line.text.size());
    const EditOutcome outcome = edit_line(line, key);
    if (outcome.changed_from >= 0) {
      view.draw(line.text, outcome.changed_from,
                std::max(old_length, static_cast<int>(line.text.size())));
    }
    if (outcome.beep) screen.beep();
    if (outcome.action == EditAction::break_program) {
      screen.place_cursor(view.cell_after(static_cast<int>(line.text.size())));
      break_program(screen);
    }
    if (outcome.action == EditAction::accept) {
      screen.place_cursor(view.cell_of(line.cursor));
      screen.end_line();
      return line.text;
    }
  }
}

// A line from redirected input, shown as if it had been typed and accepted
// with the cursor at its end.
std::string echo_answer_line(DisplaySurface& screen) {
  std::string text;
  switch (screen.read_answer_line(text)) {
    case AnswerLine::line:
      break;
    case AnswerLine::end_of_input:
      raise_fatal_error(error_number::input_past_end, where::read_numeric_line);
    case AnswerLine::interrupted:
      break_program(screen);
  }
  if (text.size() > static_cast<std::size_t>(longest_line)) {
    text.resize(static_cast<std::size_t>(longest_line));
    screen.beep();
  }
  // Drawn a character at a time, so that a window can show the line being typed.
  LineView view(screen, screen.cursor());
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    view.draw(text, i, i + 1);
    if (screen.answer_character_shown()) {
      screen.place_cursor(view.cell_after(i + 1));
      break_program(screen);
    }
  }
  screen.place_cursor(view.cell_of(static_cast<int>(text.size())));
  screen.end_line();
  return text;
}

void print_line(DisplaySurface& screen, std::string_view text) {
  screen.end_line();
  screen.print_text(text);
}

}  // namespace

std::string refused_answer_note(std::string_view question, std::string_view line, std::int16_t message) {
  while (!question.empty() && question.back() == ' ') question.remove_suffix(1);
  std::string note = "torvan: ";
  note += question.empty() ? std::string_view("answer") : question;
  note += " \"";
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == '"' || c == '\\') {
      static constexpr char hex[] = "0123456789ABCDEF";
      note += "\\x";
      note += hex[byte >> 4];
      note += hex[byte & 15];
    } else {
      note += c;
    }
  }
  note += "\" refused: ";
  if (message != 0) {
    note += fatal_message(message);
    note += ", ";
  }
  note += "Redo from start";
  return note;
}

std::vector<NumericValue> read_numeric_line(DisplaySurface& screen,
                                            std::span<const NumericItemKind> request,
                                            std::string_view question, AnswerLines* answers) {
  // Only the first line is offered: nothing of a refused line survives.
  std::string_view offered = answers != nullptr ? answers->offer() : std::string_view();
  for (;;) {
    const std::string line =
        screen.answers_are_lines() ? echo_answer_line(screen) : edit_typed_line(screen, offered);
    offered = {};
    LineConversion conversion = convert_numeric_line(line, request);
    if (conversion.accepted) {
      if (answers != nullptr) answers->accept(line);
      return std::move(conversion.values);
    }
    if (screen.answers_are_lines()) screen.side_note(refused_answer_note(question, line, conversion.message));
    if (conversion.message != 0) print_line(screen, fatal_message(conversion.message));
    print_line(screen, "Redo from start");
    screen.end_line();
  }
}

std::vector<NumericValue> read_numeric_line(DisplaySurface& screen,
                                            std::initializer_list<NumericItemKind> request) {
  return read_numeric_line(screen, std::span<const NumericItemKind>(request.begin(), request.size()));
}

}  // namespace torvan
