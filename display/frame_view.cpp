#include "display/frame_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace torvan {

namespace {

// Neighbouring rings apart in hue, round the cycle too (ring 11 to ring 12,
// grey to yellow); never the intruder's light red nor the dark red beside
// it, the border's dark blue or the dark grey that the black hides.
constexpr int ring_colours[ring_colour_count] = {14, 11, 13, 10, 9, 15, 6, 3, 5, 2, 7};

bool whole_number(std::string_view text, int& n) {
  const char* end = text.data() + text.size();
  const auto [last, failed] = std::from_chars(text.data(), end, n);
  return failed == std::errc{} && last == end;
}

// "xy", "xz", "yz", or "AZIMUTH/ELEVATION" in whole degrees, in the place of
// `usual`, whose axes a turned panel keeps.
bool parse_panel(std::string_view text, const Projection& usual, Projection& panel) {
  const PanelPlace& place = usual.place;
  struct Plane {
    std::string_view name;
    Axis horizontal, vertical;
  };
  static constexpr Plane planes[] = {{"xy", Axis::x, Axis::y}, {"xz", Axis::x, Axis::z}, {"yz", Axis::y, Axis::z}};
  for (const Plane& plane : planes) {
    if (text == plane.name) {
      panel = {plane.horizontal, plane.vertical, place};
      return true;
    }
  }
  const std::size_t slash = text.find('/');
  // Not even "-0": an option's value that begins with '-' is never taken.
  if (text.starts_with('-')) return false;
  int azimuth = 0;
  int elevation = 0;
  if (slash == std::string_view::npos || !whole_number(text.substr(0, slash), azimuth) ||
      !whole_number(text.substr(slash + 1), elevation) || azimuth < 0 || azimuth > 360 || elevation < -90 ||
      elevation > 90) {
    return false;
  }
  panel = {usual.horizontal, usual.vertical, place, true, azimuth, elevation};
  return true;
}

}  // namespace

bool FrameView::on_axes_in_one_colour() const {
  return zoom == 1.0f && colouring == StarColouring::single && !panels[0].turned && !panels[1].turned;
}

bool is_view_option(std::string_view option) {
  return option == "--views" || option == "--zoom" || option == "--colour";
}

bool parse_view_option(std::string_view option, std::string_view text, FrameView& view, std::string& error) {
  // Appended piece by piece: GCC 12 at -O3 warns, wrongly, of an overlap in
  // the concatenation "'" + text + "'".
  std::string quoted(1, '\'');
  quoted.append(text).push_back('\'');
  if (option == "--views") {
    const std::size_t comma = text.find(',');
    Panels panels = default_panels;
    if (comma == std::string_view::npos || !parse_panel(text.substr(0, comma), default_panels[0], panels[0]) ||
        !parse_panel(text.substr(comma + 1), default_panels[1], panels[1])) {
      error = "--views takes two panels, LEFT,RIGHT, each xy, xz, yz or AZIMUTH/ELEVATION in whole degrees "
              "(0 to 360, -90 to 90), not " + quoted;
      return false;
    }
    view.panels = panels;
    return true;
  }
  if (option == "--zoom") {
    // strtod, since not every library reads a double with from_chars; the
    // program never changes the C locale, so the point is the point. What
    // strtod reads beyond from_chars (a space or '+' before it, hexadecimal)
    // is refused, so that a link takes the zoom the command line takes.
    const std::string number(text);
    char* last = nullptr;
    const bool decimal = !number.empty() && number[0] != '+' &&
                         number.find_first_not_of("0123456789.eE+-") == std::string::npos;
    const double zoom = decimal ? std::strtod(number.c_str(), &last) : 0.0;
    if (last != number.c_str() + number.size() || !(zoom >= smallest_zoom && zoom <= largest_zoom)) {
      error = "--zoom takes a number from 0.125 to 64, not " + quoted;
      return false;
    }
    view.zoom = static_cast<float>(zoom);
    return true;
  }
  if (option == "--colour") {
    if (text == "single") {
      view.colouring = StarColouring::single;
    } else if (text == "ring") {
      view.colouring = StarColouring::ring;
    } else if (text == "fate") {
      view.colouring = StarColouring::fate;
    } else {
      error = "--colour takes single, ring or fate, not " + quoted;
      return false;
    }
    return true;
  }
  error = "unknown option '" + std::string(option) + "'";
  return false;
}

float step_zoom(float zoom, int notches) {
  for (; notches > 0; --notches) {
    const float* next = std::upper_bound(std::begin(zoom_rungs), std::end(zoom_rungs), zoom);
    if (next == std::end(zoom_rungs)) break;
    zoom = *next;
  }
  for (; notches < 0; ++notches) {
    const float* next = std::lower_bound(std::begin(zoom_rungs), std::end(zoom_rungs), zoom);
    if (next == std::begin(zoom_rungs)) break;
    zoom = *(next - 1);
  }
  return zoom;
}

Projection as_eye(const Projection& panel, int place) {
  if (panel.turned) return panel;
  const Projection& usual = default_panels[static_cast<std::size_t>(place)];
  int azimuth = 0;
  int elevation = 0;
  if (panel.horizontal == Axis::x && panel.vertical == Axis::y) elevation = 90;
  if (panel.horizontal == Axis::y) azimuth = 90;
  return {usual.horizontal, usual.vertical, usual.place, true, azimuth, elevation};
}

FrameView follow_gesture(const FrameView& view, const ViewGesture& gesture, const FrameView& start) {
  FrameView next = view;
  if (gesture.restore) {
    next.panels = start.panels;
    next.zoom = start.zoom;
  }
  for (int p = 0; p < 2; ++p) {
    const auto i = static_cast<std::size_t>(p);
    if (gesture.across[i] == 0 && gesture.down[i] == 0) continue;
    Projection eye = as_eye(next.panels[i], p);
    // In long arithmetic: a burst of drags may sum past what an int holds
    // once added to the eye.
    const long long turned = (static_cast<long long>(eye.azimuth) + gesture.across[i]) % 360;
    eye.azimuth = static_cast<int>(turned < 0 ? turned + 360 : turned);
    eye.elevation = static_cast<int>(std::clamp(static_cast<long long>(eye.elevation) + gesture.down[i], -90LL, 90LL));
    next.panels[i] = eye;
  }
  next.zoom = step_zoom(next.zoom, gesture.zoom_notches);
  return next;
}

std::string views_text(const Panels& panels) {
  std::string text;
  for (const Projection& panel : panels) {
    if (!text.empty()) text += ',';
    if (panel.turned) {
      text += std::to_string(panel.azimuth) + "/" + std::to_string(panel.elevation);
    } else {
      text += axis_letter(panel.horizontal);
      text += axis_letter(panel.vertical);
    }
  }
  return text;
}

std::string zoom_text(float zoom) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(zoom));
  return text;
}

int ring_colour(int ring) {
  const int r = ring >= 1 ? (ring - 1) % ring_colour_count : 0;
  return ring_colours[r];
}

}  // namespace torvan
