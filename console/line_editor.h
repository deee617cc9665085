// The one-line editor of numeric input as a pure state machine:
// (line, cursor, insert mode) x key -> new line, cursor, mode, what to redraw
// and whether to beep. Showing the line is the caller's business.
#pragma once

#include <string>

#include "base/key_text.h"

namespace torvan {

inline constexpr int longest_line = 255;

struct EditLine {
  std::string text;     // code-page-437 bytes
  int cursor = 0;       // 0 (before the first character) to text.size()
  bool insert = false;  // overwrite mode at the start of every line
};

enum class EditAction { none, accept, break_program };

struct EditOutcome {
  EditAction action = EditAction::none;
  bool beep = false;
  int changed_from = -1;  // first index whose character changed; -1 when none did
};

EditOutcome edit_line(EditLine& line, KeyText key);

}  // namespace torvan
