/*
 * Timing worked out from moments passed in; nothing here sleeps, and the only state changed is the
 * caller's key queue.
 */
#include "frontend/window/window_pace.h"

#include <algorithm>


namespace torvan {

std::chrono::nanoseconds refresh_interval(int refresh_rate_hz) {
  if (refresh_rate_hz <= 0) return std::chrono::nanoseconds{16'666'667};
  return std::chrono::nanoseconds(1'000'000'000LL / refresh_rate_hz);
}

FramePlan plan_frame(PaceClock::time_point now, PaceClock::time_point last_shown,
                     std::chrono::nanoseconds interval, bool fast, bool vsync) {
  if (fast) return {now - last_shown >= interval, now};
  if (vsync) return {true, now};
  // A late frame is due at once: with 16 ms between frames and the last at 0, one ready at 10
  // waits until 16, one at 30 does not wait.
  return {true, std::max(now, last_shown + interval)};
}

TypingStep typing_step(std::deque<KeyText>& keys, PaceClock::time_point shown_at, bool fast) {
  const auto breaks = [](const KeyText& k) {
    return k == KeyText::character(3) || k == KeyText::extended(scan::ctrl_break);
  };
  const TypingStep plain{false, fast ? shown_at : shown_at + typing_interval};
  const auto found = std::find_if(keys.begin(), keys.end(), breaks);
  if (found == keys.end()) return plain;
  // A second break key stays queued and breaks the next call too.
  keys.erase(found);
  return {true, shown_at};
}

}  // namespace torvan
