// The whole program over a fuzzed answer stream, the run cut short by a key
// after a few steps: it must end through its end sequence, back on the text
// screen, having said at most one thing: "*Break*" or one well-formed report
// line; and every refused answer is told in a side note.
#include <cstdint>
#include <regex>
#include <string>

#include "base/fatal_error.h"
#include "console/program_end.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_font.h"
#include "run/run_driver.h"
#include "screen/display_surface.h"
#include "tests/support/scripted_device.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  testing::ScriptedDevice device;
  device.is_interactive = false;
  device.closed_when_keys_run_out = true;
  device.lines_mode = true;
  const int polls_until_key = 1 + data[0] % 4;
  device.poll_keys.assign(static_cast<std::size_t>(polls_until_key - 1), KeyText{});
  device.poll_keys.push_back(KeyText::character('q'));
  std::string current;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == '\n') {
      device.lines.push_back(std::move(current));
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) device.lines.push_back(current);
  const std::size_t line_count = device.lines.size();

  DisplaySurface screen(fuzz::font(), device);
  SimulationState state;
  bool ended = false;
  try {
    run_simulation(screen, state);
  } catch (const ProgramExit&) {
    ended = true;
  }
  FUZZ_CHECK(ended);
  FUZZ_CHECK(screen.mode() == ScreenMode::text);
  FUZZ_CHECK(device.reports.size() <= 1);
  static const std::regex report_form(
      "(Illegal function call|Overflow|Out of memory|Subscript out of range|Division by zero|"
      "Input past end of file) in module TORVAN   at address [0-9A-F]{4}:[0-9A-F]{4}");
  if (!device.reports.empty()) {
    FUZZ_CHECK(device.reports[0] == "*Break*" || std::regex_match(device.reports[0], report_form));
  }
  // A run that got under way took no more steps than the key allowed.
  FUZZ_CHECK(device.polls <= polls_until_key);
  FUZZ_CHECK(state.step <= polls_until_key);
  // Each line read was answered or refused with a note.
  const std::size_t read = line_count - device.lines.size();
  FUZZ_CHECK(device.notes.size() <= read);
  for (const std::string& note : device.notes) FUZZ_CHECK(note.starts_with("torvan: ") && note.ends_with("Redo from start"));
  return 0;
}
