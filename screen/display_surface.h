// The program's one screen-and-keyboard device: a 640 x 480 raster of palette
// indices with an 80 x 30 grid of 8 x 16 character cells over the same pixels.
// Text and graphics share the raster; drawing happens in place. The surface
// owns the pixels and the text cursor; the device's roles (screen/screen_device.h)
// present them and supply the keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/font.h"
#include "base/key_text.h"
#include "screen/screen_device.h"

namespace torvan {

using PaletteIndex = std::uint8_t;

struct TextCell {
  int row = 1;     // 1 to 30
  int column = 1;  // 1 to 80, or 81: the pending wrap after a character in column 80
  friend bool operator==(const TextCell&, const TextCell&) = default;
};

inline constexpr int text_columns = 80;
inline constexpr int text_rows = 30;
inline constexpr int text_window_bottom = 29;  // rows 1 to 29 scroll; row 30 never does
inline constexpr int pending_wrap_column = text_columns + 1;
inline constexpr int current_colour = -1;  // drawing colour argument: use the current colour

struct PixelRect {
  int x1, y1, x2, y2;  // inclusive
};

// Rounds a position to the nearest pixel, ties to even, as plot_point,
// draw_circle and the fill seed of a marker do; false when the result is no
// pixel coordinate at all (far off the screen, or not a number).
bool round_coordinate(float value, int& rounded);

// One bit for each pixel of the screen, row after row, a row being whole
// words, and one for each row that has a pixel marked; cleared by
// mark_points.
struct PixelMask {
  static constexpr std::size_t words_per_row = screen_width / 64;
  std::array<std::uint64_t, words_per_row * screen_height> bits{};
  std::array<std::uint64_t, (screen_height + 63) / 64> rows{};
};

class DisplaySurface {
 public:
  // A role the device does not play is taken by a stand-in that does nothing.
  DisplaySurface(const Font& font, const DeviceRoles& roles);
  template <PlaysARole Device>
  DisplaySurface(const Font& font, Device& device) : DisplaySurface(font, roles_of(device)) {}
  DisplaySurface(const DisplaySurface&) = delete;
  DisplaySurface& operator=(const DisplaySurface&) = delete;

  void set_graphics_mode();
  void set_text_mode();
  void clear_screen();
  void clear_viewport();
  // clear_viewport's work on rows first_row to last_row only, so that
  // threads can share it; with no viewport set, nothing.
  void clear_viewport_rows(int first_row, int last_row);
  void set_colour(int colour);
  void move_cursor(int row, int column);
  void print_text(std::string_view text);
  void end_line();
  static std::string char_text(int code);
  static std::string repeat_char(int count, int code);
  void draw_line(int x1, int y1, int x2, int y2, int colour);
  void draw_box(int x1, int y1, int x2, int y2, int colour);
  void set_viewport(int x1, int y1, int x2, int y2, int border_colour);
  void plot_point(float x, float y, int colour);
  // plot_point(x[i], y[i], colour) for i from 0 to count - 1, in that order:
  // the same pixels set in the same order, eight points at a time where the
  // processor has AVX2. A point that is not to be drawn can be passed as a
  // NaN, which plot_point leaves alone.
  void plot_points(const float* x, const float* y, std::size_t count, int colour);
  // plot_points in two halves, so that several threads can share the work
  // of one colour's points: each marks the pixels its points would set in a
  // mask of its own (only reading the surface), and then each paints the
  // marks of all the masks on rows of its own. The pixels set are
  // plot_points' whatever the order of the points.
  void mark_points(PixelMask& mask, const float* x, const float* y, std::size_t count) const;
  // Rows first_row to last_row; colour must be a palette index.
  void paint_marks(const PixelMask* masks, std::size_t mask_count, int first_row, int last_row, PaletteIndex colour);
  void draw_circle(float x, float y, float radius, int colour);
  void flood_fill(int x, int y, int fill_colour, int border_colour);
  KeyInput poll_key();
  KeyInput wait_key();
  void beep();

  // The character step of print_text: one character at the cursor, with the
  // pending wrap taken first, and no fit check.
  void put_char(std::uint8_t code);

  // Console line end of the error report: on row 30 the whole screen, all 30
  // rows, scrolls up; elsewhere the cursor moves to the next row.
  void report_line_end();

  // Where the line editor needs it: a cursor just behind a written character,
  // possibly the pending wrap, which move_cursor cannot reach.
  void place_cursor(TextCell cell);

  // Exclusive-or of a glyph over a cell in a colour; doing it twice restores the cell.
  void xor_glyph(TextCell cell, std::uint8_t code, PaletteIndex colour);

  // Tells the device a frame of the run is complete.
  void frame_complete() { presenter_.frame_complete(raster_); }

  // The console's other services, passed on to the device: the surface is
  // the one way to it for everything above the screen.
  void discard_keys() { keys_.discard_keys(); }
  bool interactive() const { return console_.interactive(); }
  void pause_before_prompt() { console_.pause_before_prompt(); }
  bool answers_are_lines() const { return answers_.answers_are_lines(); }
  AnswerLine read_answer_line(std::string& line) { return answers_.read_answer_line(line); }
  void echo_report(std::string_view line) { reports_.echo_report(line); }
  bool answer_character_shown() { return answers_.answer_character_shown(raster_); }
  void run_finished() { presenter_.run_finished(raster_); }
  void side_note(std::string_view line) { reports_.side_note(line); }
  void run_held(const HeldRun* held) { presenter_.run_held(held); }
  void view_changed(std::string_view views, std::string_view zoom) { presenter_.view_changed(views, zoom); }
  std::optional<int> take_held_step() { return keys_.take_held_step(); }
  std::optional<ViewGesture> take_view_gesture() { return keys_.take_view_gesture(); }
  void answers_from_keyboard() { answers_.answers_from_keyboard(); }

  const Raster& raster() const { return raster_; }
  PaletteIndex pixel(int x, int y) const { return raster_[y * screen_width + x]; }
  ScreenMode mode() const { return mode_; }
  // The mode the screen was in when the program started, for the end sequence.
  ScreenMode startup_mode() const { return ScreenMode::text; }
  PaletteIndex colour() const { return colour_; }
  TextCell cursor() const { return cursor_; }
  PixelRect clip() const { return clip_; }
  bool has_viewport() const { return has_viewport_; }
  // Grows by one each time the text window scrolls.
  std::uint32_t scroll_count() const { return scroll_count_; }
  const Font& font() const { return font_; }

 private:
  [[noreturn]] static void illegal_argument();
  void draw_glyph(TextCell cell, std::uint8_t code);
  void set_pixel_clipped(int x, int y, PaletteIndex colour);
  PaletteIndex drawing_colour(int colour) const;
  void scroll_rows_up(int last_row);
  // To column 1 of the next row; from the bottom row, rows 1 to it scroll up.
  void line_end(int bottom_row);
  bool fillable(int x, int y, PaletteIndex border) const;

  const Font& font_;
  Presenter& presenter_;
  KeySource& keys_;
  AnswerSource& answers_;
  ReportSink& reports_;
  Console& console_;
  Raster raster_{};
  ScreenMode mode_ = ScreenMode::text;
  PaletteIndex colour_ = 7;
  TextCell cursor_;
  bool has_viewport_ = false;
  PixelRect viewport_{0, 0, screen_width - 1, screen_height - 1};
  PixelRect clip_{0, 0, screen_width - 1, screen_height - 1};
  std::uint32_t scroll_count_ = 0;
  std::vector<std::pair<std::int16_t, std::int16_t>> fill_stack_;
  std::vector<bool> fill_visited_;
};

// plot_point is called twice per star per frame, so it and what it needs live
// here, where the frame loop can inline them.

// Rounds to the nearest integer, ties to even, for |value| < 2^22: adding
// 1.5 x 2^23 leaves no fraction bits, so the addition itself rounds.
inline float round_half_even(float value) {
  constexpr float shift = 12582912.0f;
  return (value + shift) - shift;
}

// The pixel plot_point sets for a point: false when it sets none.
inline bool plotted_pixel(float x, float y, const PixelRect& clip, int& rx, int& ry) {
  // Anything more than a pixel outside the clip region cannot round into it;
  // the comparisons are written so that a NaN fails them too.
  if (!(x >= static_cast<float>(clip.x1 - 1) && x <= static_cast<float>(clip.x2 + 1) &&
        y >= static_cast<float>(clip.y1 - 1) && y <= static_cast<float>(clip.y2 + 1))) {
    return false;
  }
  rx = static_cast<int>(round_half_even(x));
  ry = static_cast<int>(round_half_even(y));
  return rx >= clip.x1 && rx <= clip.x2 && ry >= clip.y1 && ry <= clip.y2;
}

inline PaletteIndex DisplaySurface::drawing_colour(int colour) const {
  if (colour == current_colour) return colour_;
  if (colour < 0 || colour > 15) illegal_argument();
  return static_cast<PaletteIndex>(colour);
}

inline void DisplaySurface::plot_point(float x, float y, int colour) {
  const PaletteIndex c = drawing_colour(colour);
  int rx = 0, ry = 0;
  if (plotted_pixel(x, y, clip_, rx, ry)) raster_[ry * screen_width + rx] = c;
}

}  // namespace torvan
