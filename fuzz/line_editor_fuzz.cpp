// The line editor's state machine under any run of keys: the cursor stays
// on the line, the line never passes 255 characters, the redraw range starts
// on the line, Esc always empties it, and only Ctrl+C or Ctrl+Break breaks.
#include <algorithm>
#include <cstdint>

#include "console/line_editor.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_keys.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  EditLine line;
  for (const KeyText key : fuzz::keys_of(data, size)) {
    const EditLine before = line;
    const EditOutcome outcome = edit_line(line, key);
    const int length = static_cast<int>(line.text.size());
    FUZZ_CHECK(length <= longest_line);
    FUZZ_CHECK(line.cursor >= 0 && line.cursor <= length);
    FUZZ_CHECK(outcome.changed_from >= -1);
    FUZZ_CHECK(outcome.changed_from <= std::max(length, static_cast<int>(before.text.size())));
    if (outcome.changed_from < 0) FUZZ_CHECK(line.text == before.text);
    if (outcome.changed_from > 0) {
      FUZZ_CHECK(line.text.compare(0, static_cast<std::size_t>(outcome.changed_from), before.text, 0,
                                   static_cast<std::size_t>(outcome.changed_from)) == 0);
    }
    const bool is_break = (key.is_character() && key.code() == 3) ||
                          (key.is_extended() && key.scan_code() == scan::ctrl_break);
    FUZZ_CHECK((outcome.action == EditAction::break_program) == is_break);
    if (key.is_character() && key.code() == 27) {
      FUZZ_CHECK(line.text.empty() && line.cursor == 0);
    }
    if (outcome.action == EditAction::accept) {
      FUZZ_CHECK(key.is_character() && key.code() == 13);
      FUZZ_CHECK(!line.insert);
    }
    if (outcome.action != EditAction::none) line = EditLine{};
  }
  return 0;
}
