/*
 * Applies one key press to one line of text. command_of turns the key into a Command, and
 * edit_line carries it out on the caller's EditLine and reports in an EditOutcome what to redraw,
 * whether to beep and whether editing is over. Nothing is remembered here between keys. Each
 * change keeps the cursor between 0 and the text length, which the next call relies on for its
 * indexing.
 */
#include "console/line_editor.h"

#include <algorithm>

namespace torvan {
namespace {

// ignore and ignore_mode_off both leave text and cursor alone, but the second also ends insert
// mode; refuse differs from ignore only by its beep.
enum class Command {
  type, accept, backspace, del, left, right, home, end, word_left, word_right, delete_to_end,
  erase_line, toggle_insert, tab, ignore_mode_off, ignore, refuse, break_program
};

// These control codes go into the text as characters. command_of asks here first, so a code
// accepted here never reaches its table of editing keys.
bool entered_as_character(std::uint8_t code) {
  if (code >= 32) return true;
  switch (code) {
    case 1: case 4: case 15: case 16: case 17: case 19:  // Ctrl+A, D, O, P, Q, S
    case 22: case 23: case 24: case 25: case 26:         // Ctrl+V to Ctrl+Z
      return true;
    default:
      return false;
  }
}

Command command_of(KeyText key) {
  if (key.is_character()) {
    const std::uint8_t c = key.code();
    if (entered_as_character(c)) return Command::type;
    switch (c) {
      case 13: return Command::accept;          // Enter, Ctrl+M
      case 8: return Command::backspace;        // Ctrl+H
      case 29: return Command::left;            // Ctrl+]
      case 28: return Command::right;           // Ctrl+backslash
      case 11: return Command::home;            // Ctrl+K
      case 14: return Command::end;             // Ctrl+N
      case 2: return Command::word_left;        // Ctrl+B
      case 6: return Command::word_right;       // Ctrl+F
      case 5: return Command::delete_to_end;    // Ctrl+E
      case 27: case 21: return Command::erase_line;  // Esc, Ctrl+U
      case 18: return Command::toggle_insert;   // Ctrl+R
      case 9: return Command::tab;              // Ctrl+I
      case 10: return Command::ignore_mode_off; // Ctrl+J
      case 3: return Command::break_program;    // Ctrl+C
      case 7: case 12: case 30: case 31: return Command::refuse;  // Ctrl+G, L, ^, _
      default: return Command::ignore;          // Ctrl+T, and code 0 alone
    }
  }
  if (!key.is_extended()) return Command::ignore;
  const std::uint8_t s = key.scan_code();
  switch (s) {
    case scan::ctrl_break: return Command::break_program;
    case scan::del: return Command::del;
    case scan::left: return Command::left;
    case scan::right: return Command::right;
    case scan::home: return Command::home;
    case scan::end: return Command::end;
    case scan::ctrl_left: return Command::word_left;
    case scan::ctrl_right: return Command::word_right;
    case scan::ctrl_end: return Command::delete_to_end;
    case scan::insert: return Command::toggle_insert;
    case scan::up: case scan::down: case scan::ctrl_home: case scan::ctrl_page_up:
    case scan::ctrl_page_down: case scan::page_up: case scan::page_down: case scan::shift_tab:
      return Command::refuse;
    default: break;
  }
  // The upper bounds with + 10 are exclusive: they take in ten keys counted from the first.
  const bool shifted_function = (s >= scan::shift_f1 && s < scan::alt_f1 + 10) ||
                                (s >= scan::shift_f11 && s <= scan::alt_f12);
  // Scan codes of the three letter rows: Q to P, A to L and Z to M.
  const bool alt_letter = (s >= 16 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50);
  const bool alt_digit = s >= scan::alt_1 && s < scan::alt_1 + 10;
  if (shifted_function || alt_letter || alt_digit) return Command::refuse;
  return Command::ignore;  // F1 to F12 alone, and keys the editor does not know
}

// Commands that end insert mode even when they move or delete nothing, such as left at cursor 0.
// toggle_insert must stay out: edit_line clears the flag before it runs the command, so the toggle
// could then only switch insert on.
bool switches_insert_off(Command command) {
  switch (command) {
    case Command::accept: case Command::left: case Command::right: case Command::home:
    case Command::end: case Command::word_left: case Command::word_right:
    case Command::delete_to_end: case Command::erase_line: case Command::ignore_mode_off:
    case Command::break_program:
      return true;
    default:
      return false;
  }
}

// ASCII only, so accented letters of the code page separate words, as do the point and the comma.
bool letter_or_digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Keeps the lowest index, so a tab that types several blanks reports where the first one went.
void mark_changed(EditOutcome& outcome, int index) {
  if (outcome.changed_from < 0 || index < outcome.changed_from) outcome.changed_from = index;
}

// One character at the cursor, inserted or overwriting; refused past the limit.
void type_character(EditLine& line, char c, EditOutcome& outcome) {
  const int length = static_cast<int>(line.text.size());
  // At the end of the line overwriting has nothing to replace and appends. Only growth is limited:
  // a full line of 255 can still be overwritten.
  const bool grows = line.insert || line.cursor == length;
  if (grows && length >= longest_line) {
    outcome.beep = true;
    return;
  }
  if (grows) {
    line.text.insert(line.text.begin() + line.cursor, c);
  } else {
    line.text[static_cast<std::size_t>(line.cursor)] = c;
  }
  // Marked before the cursor moves on, while it still is the index of the new character.
  mark_changed(outcome, line.cursor);
  ++line.cursor;
}

}  // namespace

EditOutcome edit_line(EditLine& line, KeyText key) {
  EditOutcome outcome;
  const Command command = command_of(key);
  const int length = static_cast<int>(line.text.size());
  if (switches_insert_off(command)) line.insert = false;

  switch (command) {
    case Command::type:
      type_character(line, static_cast<char>(key.code()), outcome);
      break;
    case Command::accept:
      outcome.action = EditAction::accept;
      break;
    case Command::break_program:
      outcome.action = EditAction::break_program;
      break;
    case Command::backspace:
      // At cursor 0 of a line with text this deletes the character under the cursor, as del does:
      // "abc" becomes "bc".
      if (length == 0) break;
      if (line.cursor > 0) --line.cursor;
      line.text.erase(static_cast<std::size_t>(line.cursor), 1);
      mark_changed(outcome, line.cursor);
      break;
    case Command::del:
      if (line.cursor == length) break;
      line.text.erase(static_cast<std::size_t>(line.cursor), 1);
      mark_changed(outcome, line.cursor);
      break;
    case Command::left:
      if (line.cursor > 0) --line.cursor;
      break;
    case Command::right:
      if (line.cursor < length) {
        ++line.cursor;
      } else {
        // Past the last character the right key types a blank, so on a full line it beeps.
        type_character(line, ' ', outcome);
      }
      break;
    case Command::home:
      line.cursor = 0;
      break;
    case Command::end:
      line.cursor = length;
      break;
    case Command::word_left: {
      // Back over separators, then to the start of the word before them: in "12, 34" from 6 to 4,
      // then from 4 to 0.
      int i = line.cursor;
      while (i > 0 && !letter_or_digit(line.text[static_cast<std::size_t>(i - 1)])) --i;
      while (i > 0 && letter_or_digit(line.text[static_cast<std::size_t>(i - 1)])) --i;
      line.cursor = i;
      break;
    }
    case Command::word_right: {
      // Over the rest of this word, then the separators behind it: in "12, 34" from 0 to 4.
      int i = line.cursor;
      while (i < length && letter_or_digit(line.text[static_cast<std::size_t>(i)])) ++i;
      while (i < length && !letter_or_digit(line.text[static_cast<std::size_t>(i)])) ++i;
      line.cursor = i;
      break;
    }
    case Command::delete_to_end:
      if (line.cursor == length) break;
      line.text.resize(static_cast<std::size_t>(line.cursor));
      mark_changed(outcome, line.cursor);
      break;
    case Command::erase_line:
      if (length > 0) mark_changed(outcome, 0);
      line.text.clear();
      line.cursor = 0;
      break;
    case Command::toggle_insert:
      line.insert = !line.insert;
      break;
    case Command::tab:
      // Blanks up to the next multiple of 8: five from cursor 3, eight from cursor 8. In overwrite
      // mode they replace characters. The first refused blank stops the loop, so a tab at the end
      // of 250 characters adds five and beeps once.
      for (int blanks = 8 - line.cursor % 8; blanks > 0 && !outcome.beep; --blanks) {
        type_character(line, ' ', outcome);
      }
      break;
    case Command::refuse:
      outcome.beep = true;
      break;
    case Command::ignore_mode_off:
    case Command::ignore:
      break;
  }
  return outcome;
}

}  // namespace torvan
