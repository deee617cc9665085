// The page's keyboard: the browser's key events turned into the keystrokes the
// program reads, through the window's own key table. A key event names the
// key's physical position (KeyboardEvent.code, as a window library's scancodes do) and the
// character it typed with the user's layout (KeyboardEvent.key), so the page
// needs no table of its own beyond the names of the positions.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "base/key_text.h"
#include "keyboard/keymap.h"

namespace torvan {

// The physical key of a KeyboardEvent.code, with the modifiers held.
KeyPress key_press_of_code(std::string_view code, bool shift, bool ctrl, bool alt);

// One key going down on the page. `text` is what the key typed (a single
// character, UTF-8), empty for keys that type nothing and whenever Ctrl or
// Alt is held.
struct PageKeyEvent {
  std::string code;
  std::string text;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The keys waiting for the program, with Pause and Print Screen kept from it
// as the window keeps them (KeyboardFirmware).
class PageKeyboard {
 public:
  // What the firmware made of the key: print_screen asks the page to print.
  KeyboardFirmware::Action key_down(const PageKeyEvent& event);

  bool paused() const { return firmware_.paused(); }
  bool empty() const { return keys_.empty(); }
  KeyText take();  // the oldest waiting keystroke; the empty text when none
  void clear() { keys_.clear(); }

 private:
  std::deque<KeyText> keys_;
  KeyboardFirmware firmware_;
};

}  // namespace torvan
