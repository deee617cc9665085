// When the window shows a frame and how fast it types out an answer, decided
// from the clock's readings alone, so that the window only reads the clock
// and sleeps.
#pragma once

#include <chrono>
#include <deque>

#include "base/key_text.h"

namespace torvan {

using PaceClock = std::chrono::steady_clock;

// The time from one refresh of a display at `refresh_rate_hz` to the next;
// a rate of 0 or less is unknown and taken as 60 Hz.
std::chrono::nanoseconds refresh_interval(int refresh_rate_hz);

struct FramePlan {
  bool show = true;            // present this frame
  PaceClock::time_point at{};  // not before this moment (`now` when at once)
};

// A frame of the run is complete at `now`, and the last one was shown at
// `last_shown`. A fast run shows a frame only once a refresh interval has
// passed and never waits; otherwise every frame is shown, at once where the
// display's refresh (vsync) paces the window, else one interval after the
// last.
FramePlan plan_frame(PaceClock::time_point now, PaceClock::time_point last_shown,
                     std::chrono::nanoseconds interval, bool fast, bool vsync);

// About 30 characters a second, as a person watching can follow.
inline constexpr std::chrono::milliseconds typing_interval{33};

struct TypingStep {
  bool breaks = false;             // the user asked to break off (Ctrl+C or Ctrl+Break)
  PaceClock::time_point next_due;  // when the next character may follow
};

// A character of a typed-out answer was shown at `shown_at`. The first break
// key among the keys waiting is taken out of them (the others stay, in their
// order); the next character follows one typing interval later, or at once
// when fast.
TypingStep typing_step(std::deque<KeyText>& keys, PaceClock::time_point shown_at, bool fast);

}  // namespace torvan
