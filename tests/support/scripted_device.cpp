/*
 * Plays the user from queued data. A poll first feeds in the physical presses due at its number,
 * then looks for a queued key; a wait wakes without a key for held steps and gestures before it
 * takes one.
 */
#include "tests/support/scripted_device.h"

#include <utility>

#include "base/fatal_error.h"

namespace torvan::testing {

void ScriptedDevice::type(std::string_view text) {
  for (char c : text) keys.push_back(KeyText::character(static_cast<std::uint8_t>(c)));
}

void ScriptedDevice::press_keys(const std::vector<KeyPress>& presses, const Raster& raster) {
  for (const KeyPress& press : presses) {
    switch (firmware_.key_down(press)) {
      case KeyboardFirmware::Action::pass:
        if (const KeyText key = translate_key(press); !key.empty()) keys.push_back(key);
        break;
      case KeyboardFirmware::Action::pause:
        ++pauses;
        break;
      case KeyboardFirmware::Action::print_screen: {
        std::string name;
        // Without a printer the raster is still recorded, under an empty name; a printer that
        // returns false leaves no record.
        if (!printer || printer(raster, name)) {
          printed_files.push_back(name);
          printed_rasters.push_back(raster);
        }
        break;
      }
      case KeyboardFirmware::Action::resume:
      case KeyboardFirmware::Action::ignore:
        break;
    }
  }
}

KeyInput ScriptedDevice::poll_key(const Raster& raster) {
  if (const auto due = presses_before_poll.find(polls); due != presses_before_poll.end()) {
    press_keys(due->second, raster);
  }
  // n keeps this poll's number while polls moves on. With closed_after_polls at 2, polls 0 and 1
  // pass and poll 2 reports the window closed, unless a queued key is returned first.
  const std::size_t n = static_cast<std::size_t>(polls++);
  if (polls_take_keys && !keys.empty()) {
    const KeyText key = keys.front();
    keys.pop_front();
    return {key};
  }
  if (closed_after_polls >= 0 && polls > closed_after_polls) return {KeyText{}, true};
  return {n < poll_keys.size() ? poll_keys[n] : KeyText{}};
}

// A script that runs out would otherwise wait for ever: the test sees it as
// the input's end, unless the script says the window is closed there.
KeyInput ScriptedDevice::wait_key(const Raster&) {
  if (holding_ && !asked_steps.empty()) {
    // The step stays queued until take_held_step removes it, which this flag permits once.
    asking_ = true;
    return {};
  }
  if (holding_ && !gestures.empty()) return {};
  if (keys.empty() && prompt_pauses > 0 && !key_after_prompt.empty()) {
    // The exchange empties the key, so it answers one wait only.
    return {std::exchange(key_after_prompt, KeyText{})};
  }
  if (keys.empty() && closed_when_keys_run_out) return {KeyText{}, true};
  if (keys.empty()) raise_fatal_error(error_number::input_past_end, where::read_numeric_line);
  const KeyText key = keys.front();
  keys.pop_front();
  return {key};
}

AnswerLine ScriptedDevice::read_answer_line(std::string& line) {
  if (lines.empty()) return AnswerLine::end_of_input;
  line = lines.front();
  lines.pop_front();
  return AnswerLine::line;
}

}  // namespace torvan::testing
