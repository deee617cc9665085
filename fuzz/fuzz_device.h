// A screen device fed by the fuzzer: keystrokes or answer lines from the
// input, a key poll that ends the run after a few steps, and a record of the
// reports, so that a target can check what the program said.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "screen/screen_device.h"

namespace torvan::fuzz {

class FuzzDevice : public ScreenDevice {
 public:
  std::deque<KeyText> keys;
  bool lines_mode = false;
  std::deque<std::string> lines;
  int polls_until_key = 1;  // the run is cut short by a key at this poll
  bool interactive_console = false;

  std::vector<std::string> reports;
  std::vector<std::string> notes;
  int frames = 0;
  int polls = 0;

  void frame_complete(const Raster&) override { ++frames; }
  KeyInput poll_key(const Raster&) override {
    ++polls;
    if (!keys.empty()) return take();
    return {polls >= polls_until_key ? KeyText::character('q') : KeyText{}};
  }
  // Keys that run out are a window closed: the program must end through its normal end.
  KeyInput wait_key(const Raster&) override {
    if (keys.empty()) return {KeyText{}, true};
    return take();
  }
  void discard_keys() override { keys.clear(); }
  void beep() override {}
  void mode_changed(ScreenMode, const Raster&) override {}
  bool interactive() const override { return interactive_console; }
  void pause_before_prompt() override {}
  bool answers_are_lines() const override { return lines_mode; }
  AnswerLine read_answer_line(std::string& line) override {
    if (lines.empty()) return AnswerLine::end_of_input;
    line = std::move(lines.front());
    lines.pop_front();
    return AnswerLine::line;
  }
  void echo_report(std::string_view line) override { reports.emplace_back(line); }
  void side_note(std::string_view line) override { notes.emplace_back(line); }
  bool answer_character_shown(const Raster&) override { return false; }
  void run_finished(const Raster&) override {}

 private:
  KeyInput take() {
    const KeyText key = keys.front();
    keys.pop_front();
    return {key};
  }
};

// The keys of a byte string: a zero byte and the byte after it make an
// extended key, any other byte is a character key.
inline std::deque<KeyText> keys_of(const std::uint8_t* data, std::size_t size) {
  std::deque<KeyText> keys;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      keys.push_back(KeyText::extended(data[++i]));
    } else {
      keys.push_back(KeyText::character(data[i]));
    }
  }
  return keys;
}

}  // namespace torvan::fuzz
