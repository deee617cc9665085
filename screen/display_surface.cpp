#include "screen/display_surface.h"

#if defined(__x86_64__) || defined(__i386__)
#define TORVAN_X86 1
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#define TORVAN_SIMD128 1
#include <wasm_simd128.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "base/fatal_error.h"
#include "base/processor.h"

namespace torvan {
namespace {

constexpr CodeLocation here = where::display_argument;
constexpr std::size_t row_bytes = screen_width * glyph_height;  // one text row of pixels

[[noreturn]] void illegal_function_call() {
  raise_fatal_error(error_number::illegal_function_call, here);
}

void check_colour(int colour) {
  if (colour < 0 || colour > 15) illegal_function_call();
}

// Where plot_points sets a pixel, given its offset in the raster and its
// row: the raster itself, or a mark in a mask and its row's mark.
struct RasterStore {
  PaletteIndex* raster;
  PaletteIndex colour;
  void operator()(int offset, int) const { raster[offset] = colour; }
};
struct MaskStore {
  PixelMask& mask;
  void operator()(int offset, int row) const {
    mask.bits[static_cast<std::size_t>(offset >> 6)] |= std::uint64_t{1} << (offset & 63);
    mask.rows[static_cast<std::size_t>(row >> 6)] |= std::uint64_t{1} << (row & 63);
  }
};

#ifdef TORVAN_X86
// plot_points, eight at a time. It sets a pixel exactly where plot_point
// does: plot_point's pre-test only keeps the addition trick of
// round_half_even within its range, and a value that fails it rounds (round
// to nearest is monotonic, and x1 - 1 and x2 + 1 are integers) to beyond the
// clip edge anyway; so plot_point sets the pixel exactly when both values,
// rounded to the nearest integer with ties to even, lie in the clip region,
// a NaN never. _mm256_round_ps is that rounding for every single, with no
// range limit, and the rounded values, being pixel coordinates, convert to
// integers exactly. The stores are made in the order of the points.
#define TORVAN_AVX2 __attribute__((target("avx2")))

template <class Store>
TORVAN_AVX2 void plot_points_avx2(const Store& store, PixelRect clip, const float* x, const float* y, std::size_t count) {
  const __m256 x1 = _mm256_set1_ps(static_cast<float>(clip.x1)), x2 = _mm256_set1_ps(static_cast<float>(clip.x2));
  const __m256 y1 = _mm256_set1_ps(static_cast<float>(clip.y1)), y2 = _mm256_set1_ps(static_cast<float>(clip.y2));
  const __m256i width = _mm256_set1_epi32(screen_width);
  for (std::size_t i = 0; i < count; i += 8) {
    const __m256 rx = _mm256_round_ps(_mm256_loadu_ps(x + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 ry = _mm256_round_ps(_mm256_loadu_ps(y + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 inside =
        _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(rx, x1, _CMP_GE_OQ), _mm256_cmp_ps(rx, x2, _CMP_LE_OQ)),
                      _mm256_and_ps(_mm256_cmp_ps(ry, y1, _CMP_GE_OQ), _mm256_cmp_ps(ry, y2, _CMP_LE_OQ)));
    // Lanes outside give meaningless offsets (a NaN converts to INT_MIN, and
    // the product wraps as vector integers do); they are never stored.
    const __m256i row = _mm256_cvtps_epi32(ry);
    const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(row, width), _mm256_cvtps_epi32(rx));
    alignas(32) std::int32_t offsets[8], rows[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), offset);
    _mm256_store_si256(reinterpret_cast<__m256i*>(rows), row);
    const unsigned shown = static_cast<unsigned>(_mm256_movemask_ps(inside));
    if (shown == 0xFF) {
      for (int lane = 0; lane < 8; ++lane) store(offsets[lane], rows[lane]);
    } else {
      for (int lane = 0; lane < 8; ++lane) {
        if ((shown >> lane) & 1) store(offsets[lane], rows[lane]);
      }
    }
  }
}
#endif

#ifdef TORVAN_SIMD128
// plot_points_avx2 for the page, four at a time: f32x4.nearest rounds to
// nearest with ties to even, as _mm256_round_ps does, for every single.
template <class Store>
void plot_points_simd128(const Store& store, PixelRect clip, const float* x, const float* y, std::size_t count) {
  const v128_t x1 = wasm_f32x4_splat(static_cast<float>(clip.x1)), x2 = wasm_f32x4_splat(static_cast<float>(clip.x2));
  const v128_t y1 = wasm_f32x4_splat(static_cast<float>(clip.y1)), y2 = wasm_f32x4_splat(static_cast<float>(clip.y2));
  const v128_t width = wasm_i32x4_splat(screen_width);
  for (std::size_t i = 0; i < count; i += 4) {
    const v128_t rx = wasm_f32x4_nearest(wasm_v128_load(x + i));
    const v128_t ry = wasm_f32x4_nearest(wasm_v128_load(y + i));
    const v128_t inside = wasm_v128_and(wasm_v128_and(wasm_f32x4_ge(rx, x1), wasm_f32x4_le(rx, x2)),
                                        wasm_v128_and(wasm_f32x4_ge(ry, y1), wasm_f32x4_le(ry, y2)));
    // Lanes outside give meaningless offsets; they are never stored.
    const v128_t row = wasm_i32x4_trunc_sat_f32x4(ry);
    const v128_t offset = wasm_i32x4_add(wasm_i32x4_mul(row, width), wasm_i32x4_trunc_sat_f32x4(rx));
    const unsigned shown = wasm_i32x4_bitmask(inside);
    if (shown == 0xF) {
      store(wasm_i32x4_extract_lane(offset, 0), wasm_i32x4_extract_lane(row, 0));
      store(wasm_i32x4_extract_lane(offset, 1), wasm_i32x4_extract_lane(row, 1));
      store(wasm_i32x4_extract_lane(offset, 2), wasm_i32x4_extract_lane(row, 2));
      store(wasm_i32x4_extract_lane(offset, 3), wasm_i32x4_extract_lane(row, 3));
    } else {
      alignas(16) std::int32_t offsets[4], rows[4];
      wasm_v128_store(offsets, offset);
      wasm_v128_store(rows, row);
      for (int lane = 0; lane < 4; ++lane) {
        if ((shown >> lane) & 1) store(offsets[lane], rows[lane]);
      }
    }
  }
}
#endif

// The roles a device does not play: nothing shown, no keyboard, answers typed
// as keys, reports nowhere but the screen, nobody at the console.
struct NoDevice final : Presenter, KeySource, AnswerSource, ReportSink, Console {
  void frame_complete(const Raster&) override {}
  void mode_changed(ScreenMode, const Raster&) override {}
  void run_finished(const Raster&) override {}
  KeyInput poll_key(const Raster&) override { return {}; }
  KeyInput wait_key(const Raster&) override { return {KeyText{}, true}; }
  void discard_keys() override {}
  bool answers_are_lines() const override { return false; }
  AnswerLine read_answer_line(std::string& line) override {
    line.clear();
    return AnswerLine::end_of_input;
  }
  bool answer_character_shown(const Raster&) override { return false; }
  void echo_report(std::string_view) override {}
  bool interactive() const override { return false; }
  void beep() override {}
  void pause_before_prompt() override {}
};

NoDevice no_device;

}  // namespace

bool round_coordinate(float value, int& rounded) {
  const float r = std::nearbyint(value);
  if (!(r >= -32768.0f && r <= 32767.0f)) return false;
  rounded = static_cast<int>(r);
  return true;
}

DisplaySurface::DisplaySurface(const Font& font, const DeviceRoles& roles)
    : font_(font),
      presenter_(roles.presenter != nullptr ? *roles.presenter : no_device),
      keys_(roles.keys != nullptr ? *roles.keys : no_device),
      answers_(roles.answers != nullptr ? *roles.answers : no_device),
      reports_(roles.reports != nullptr ? *roles.reports : no_device),
      console_(roles.console != nullptr ? *roles.console : no_device) {
  fill_stack_.reserve(4096);
}

void DisplaySurface::set_graphics_mode() {
  raster_.fill(0);
  mode_ = ScreenMode::graphics;
  cursor_ = {1, 1};
  colour_ = 15;
  has_viewport_ = false;
  clip_ = {0, 0, screen_width - 1, screen_height - 1};
  presenter_.mode_changed(mode_, raster_);
}

void DisplaySurface::set_text_mode() {
  mode_ = ScreenMode::text;
  cursor_ = {1, 1};
  presenter_.mode_changed(mode_, raster_);
}

void DisplaySurface::clear_screen() {
  raster_.fill(0);
  cursor_ = {1, 1};
}

void DisplaySurface::clear_viewport() {
  if (!has_viewport_) {
    clear_screen();
    return;
  }
  clear_viewport_rows(viewport_.y1, viewport_.y2);
}

void DisplaySurface::clear_viewport_rows(int first_row, int last_row) {
  if (!has_viewport_) return;
  const int width = viewport_.x2 - viewport_.x1 + 1;
  for (int y = std::max(first_row, viewport_.y1); y <= std::min(last_row, viewport_.y2); ++y) {
    std::memset(&raster_[y * screen_width + viewport_.x1], 0, static_cast<std::size_t>(width));
  }
}

void DisplaySurface::set_colour(int colour) {
  check_colour(colour);
  colour_ = static_cast<PaletteIndex>(colour);
}

void DisplaySurface::move_cursor(int row, int column) {
  if (row < 1 || row > text_rows || column < 1 || column > text_columns) illegal_function_call();
  cursor_ = {row, column};
}

void DisplaySurface::place_cursor(TextCell cell) {
  if (cell.row < 1 || cell.row > text_rows || cell.column < 1 || cell.column > pending_wrap_column) {
    illegal_function_call();
  }
  cursor_ = cell;
}

void DisplaySurface::print_text(std::string_view text) {
  const int n = static_cast<int>(text.size());
  if (cursor_.column + n - 1 > text_columns && cursor_.column != 1) end_line();
  for (char c : text) put_char(static_cast<std::uint8_t>(c));
}

void DisplaySurface::put_char(std::uint8_t code) {
  if (cursor_.column == pending_wrap_column) end_line();
  draw_glyph(cursor_, code);
  ++cursor_.column;
}

namespace {

// Calls paint(pixel, set) for the 8 x 16 pixels of a cell, set telling
// whether the glyph has that pixel.
template <typename Paint>
void for_each_glyph_pixel(Raster& raster, const Font& font, TextCell cell, std::uint8_t code, Paint paint) {
  const auto& glyph = font.glyphs[code];
  const int x0 = glyph_width * (cell.column - 1);
  const int y0 = glyph_height * (cell.row - 1);
  for (int row = 0; row < glyph_height; ++row) {
    PaletteIndex* line = &raster[(y0 + row) * screen_width + x0];
    for (int bit = 0; bit < glyph_width; ++bit) paint(line[bit], (glyph[row] & (0x80 >> bit)) != 0);
  }
}

// For each row of a glyph, its eight pixels as bytes, 0xFF where it has the
// pixel, the leftmost first in memory.
constexpr std::array<std::uint64_t, 256> glyph_row_masks = [] {
  std::array<std::uint64_t, 256> masks{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      const unsigned byte = std::endian::native == std::endian::little ? bit : 7 - bit;
      if ((bits & (0x80u >> bit)) != 0) masks[bits] |= std::uint64_t{0xFF} << (8 * byte);
    }
  }
  return masks;
}();

}  // namespace

// A whole row of a cell at a time: the text of every screen before a run is
// drawn this way, thousands of glyphs, and a sweep draws them for every cell.
void DisplaySurface::draw_glyph(TextCell cell, std::uint8_t code) {
  static_assert(glyph_width == 8);
  const std::uint64_t colour = std::uint64_t{colour_} * 0x0101010101010101u;
  const auto& glyph = font_.glyphs[code];
  const int x0 = glyph_width * (cell.column - 1);
  const int y0 = glyph_height * (cell.row - 1);
  for (int row = 0; row < glyph_height; ++row) {
    const std::uint64_t pixels = glyph_row_masks[glyph[row]] & colour;
    std::memcpy(&raster_[(y0 + row) * screen_width + x0], &pixels, sizeof pixels);
  }
}

void DisplaySurface::xor_glyph(TextCell cell, std::uint8_t code, PaletteIndex colour) {
  if (cell.row < 1 || cell.row > text_rows || cell.column < 1 || cell.column > text_columns) return;
  for_each_glyph_pixel(raster_, font_, cell, code, [colour](PaletteIndex& pixel, bool set) {
    if (set) pixel ^= colour;
  });
}

void DisplaySurface::scroll_rows_up(int last_row) {
  std::memmove(&raster_[0], &raster_[row_bytes], row_bytes * static_cast<std::size_t>(last_row - 1));
  std::memset(&raster_[row_bytes * static_cast<std::size_t>(last_row - 1)], 0, row_bytes);
  ++scroll_count_;
}

void DisplaySurface::line_end(int bottom_row) {
  if (cursor_.row >= bottom_row) {
    scroll_rows_up(bottom_row);
    cursor_ = {bottom_row, 1};
  } else {
    cursor_ = {cursor_.row + 1, 1};
  }
}

void DisplaySurface::end_line() { line_end(text_window_bottom); }

void DisplaySurface::report_line_end() { line_end(text_rows); }

std::string DisplaySurface::char_text(int code) {
  if (code < 0 || code > 255) illegal_function_call();
  return std::string(1, static_cast<char>(code));
}

std::string DisplaySurface::repeat_char(int count, int code) {
  if (count < 0 || code < 0 || code > 255) illegal_function_call();
  return std::string(static_cast<std::size_t>(count), static_cast<char>(code));
}

void DisplaySurface::illegal_argument() { illegal_function_call(); }

void DisplaySurface::set_pixel_clipped(int x, int y, PaletteIndex colour) {
  if (x < clip_.x1 || x > clip_.x2 || y < clip_.y1 || y > clip_.y2) return;
  raster_[y * screen_width + x] = colour;
}

namespace {

// The points from whole on, one at a time, as plot_point takes them.
template <class Store>
void plot_points_one_by_one(const Store& store, PixelRect clip, const float* x, const float* y, std::size_t whole,
                            std::size_t count) {
  for (std::size_t i = whole; i < count; ++i) {
    int rx = 0, ry = 0;
    if (plotted_pixel(x[i], y[i], clip, rx, ry)) store(ry * screen_width + rx, ry);
  }
}

template <class Store>
void plot_points_with(const Store& store, PixelRect clip, const float* x, const float* y, std::size_t count) {
  std::size_t whole = 0;
#ifdef TORVAN_X86
  static const bool avx2 = processor_has_avx2();
  whole = avx2 ? count / 8 * 8 : 0;
  if (whole > 0) plot_points_avx2(store, clip, x, y, whole);
#elif defined(TORVAN_SIMD128)
  whole = count / 4 * 4;
  if (whole > 0) plot_points_simd128(store, clip, x, y, whole);
#endif
  plot_points_one_by_one(store, clip, x, y, whole, count);
}

}  // namespace

void DisplaySurface::plot_points(const float* x, const float* y, std::size_t count, int colour) {
  if (count == 0) return;  // as plot_point no times: not even the colour is looked at
  plot_points_with(RasterStore{raster_.data(), drawing_colour(colour)}, clip_, x, y, count);
}

void DisplaySurface::mark_points(PixelMask& mask, const float* x, const float* y, std::size_t count) const {
  // Only the rows marked last time hold marks: the rest are clear already,
  // and stay in whatever cache they are in.
  for (std::size_t w = 0; w < mask.rows.size(); ++w) {
    for (std::uint64_t marked = mask.rows[w]; marked != 0; marked &= marked - 1) {
      const std::size_t row = w * 64 + static_cast<std::size_t>(std::countr_zero(marked));
      std::fill_n(&mask.bits[row * PixelMask::words_per_row], PixelMask::words_per_row, std::uint64_t{0});
    }
    mask.rows[w] = 0;
  }
  plot_points_with(MaskStore{mask}, clip_, x, y, count);
}

void DisplaySurface::paint_marks(const PixelMask* masks, std::size_t mask_count, int first_row, int last_row,
                                 PaletteIndex colour) {
  for (int row = std::max(first_row, 0); row <= std::min(last_row, screen_height - 1); ++row) {
    const std::size_t w = static_cast<std::size_t>(row) / 64;
    const std::uint64_t bit = std::uint64_t{1} << (row % 64);
    const std::size_t first_word = static_cast<std::size_t>(row) * PixelMask::words_per_row;
    for (std::size_t m = 0; m < mask_count; ++m) {
      if ((masks[m].rows[w] & bit) == 0) continue;
      for (std::size_t k = first_word; k < first_word + PixelMask::words_per_row; ++k) {
        for (std::uint64_t marks = masks[m].bits[k]; marks != 0; marks &= marks - 1) {
          raster_[k * 64 + static_cast<std::size_t>(std::countr_zero(marks))] = colour;
        }
      }
    }
  }
}

void DisplaySurface::draw_line(int x1, int y1, int x2, int y2, int colour) {
  const PaletteIndex c = drawing_colour(colour);
  const int dx = std::abs(x2 - x1);
  const int dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  int x = x1;
  int y = y1;
  for (;;) {
    set_pixel_clipped(x, y, c);
    if (x == x2 && y == y2) break;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

void DisplaySurface::draw_box(int x1, int y1, int x2, int y2, int colour) {
  draw_line(x1, y1, x2, y1, colour);
  draw_line(x2, y1, x2, y2, colour);
  draw_line(x2, y2, x1, y2, colour);
  draw_line(x1, y2, x1, y1, colour);
}

void DisplaySurface::set_viewport(int x1, int y1, int x2, int y2, int border_colour) {
  const PaletteIndex border = drawing_colour(border_colour);
  if (x1 == x2 || y1 == y2) illegal_function_call();
  const PixelRect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  if (r.x1 < 0 || r.y1 < 0 || r.x2 > screen_width - 1 || r.y2 > screen_height - 1) {
    illegal_function_call();
  }
  // The border lies outside the new clip region, so draw it against the whole screen.
  clip_ = {0, 0, screen_width - 1, screen_height - 1};
  draw_box(r.x1 - 1, r.y1 - 1, r.x2 + 1, r.y2 + 1, border);
  viewport_ = r;
  clip_ = r;
  has_viewport_ = true;
}

void DisplaySurface::draw_circle(float x, float y, float radius, int colour) {
  const PaletteIndex c = drawing_colour(colour);
  if (radius < 0.0f) illegal_function_call();
  const float rounded_radius = std::nearbyint(radius);
  if (!(rounded_radius < 32768.0f)) raise_fatal_error(error_number::overflow, here);
  int cx = 0;
  int cy = 0;
  if (!round_coordinate(x, cx) || !round_coordinate(y, cy)) return;
  const int r = static_cast<int>(rounded_radius);
  int px = 0;
  int py = r;
  int e = 1 - r;
  for (;;) {
    set_pixel_clipped(cx + px, cy + py, c);
    set_pixel_clipped(cx - px, cy + py, c);
    set_pixel_clipped(cx + px, cy - py, c);
    set_pixel_clipped(cx - px, cy - py, c);
    set_pixel_clipped(cx + py, cy + px, c);
    set_pixel_clipped(cx - py, cy + px, c);
    set_pixel_clipped(cx + py, cy - px, c);
    set_pixel_clipped(cx - py, cy - px, c);
    if (px >= py) break;
    if (e >= 0) {
      e = e - 2 * py + 2;
      --py;
    }
    e = e + 2 * px + 3;
    ++px;
  }
}

bool DisplaySurface::fillable(int x, int y, PaletteIndex border) const {
  if (x < clip_.x1 || x > clip_.x2 || y < clip_.y1 || y > clip_.y2) return false;
  const std::size_t at = static_cast<std::size_t>(y * screen_width + x);
  if (raster_[at] == border) return false;
  return fill_visited_.empty() || !fill_visited_[at];
}

// Span by span: fill the run of the seed's row, then look for fillable runs
// in the rows above and below it. When the fill colour is also the border
// colour, painted pixels stop the fill by themselves; otherwise a visited map
// keeps the fill from returning to pixels it has painted.
void DisplaySurface::flood_fill(int x, int y, int fill_colour, int border_colour) {
  const PaletteIndex fill = drawing_colour(fill_colour);
  const PaletteIndex border = drawing_colour(border_colour);
  if (x < clip_.x1 || x > clip_.x2 || y < clip_.y1 || y > clip_.y2) return;
  if (fill != border) fill_visited_.assign(raster_.size(), false);

  fill_stack_.clear();
  fill_stack_.emplace_back(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
  while (!fill_stack_.empty()) {
    const auto [sx, sy] = fill_stack_.back();
    fill_stack_.pop_back();
    if (!fillable(sx, sy, border)) continue;
    int left = sx;
    int right = sx;
    while (fillable(left - 1, sy, border)) --left;
    while (fillable(right + 1, sy, border)) ++right;
    for (int px = left; px <= right; ++px) {
      const std::size_t at = static_cast<std::size_t>(sy * screen_width + px);
      raster_[at] = fill;
      if (!fill_visited_.empty()) fill_visited_[at] = true;
    }
    for (int ny : {sy - 1, sy + 1}) {
      bool in_run = false;
      for (int px = left; px <= right; ++px) {
        const bool open = fillable(px, ny, border);
        if (open && !in_run) {
          fill_stack_.emplace_back(static_cast<std::int16_t>(px), static_cast<std::int16_t>(ny));
        }
        in_run = open;
      }
    }
  }
  fill_visited_.clear();
}

KeyInput DisplaySurface::poll_key() { return keys_.poll_key(raster_); }

KeyInput DisplaySurface::wait_key() { return keys_.wait_key(raster_); }

void DisplaySurface::beep() { console_.beep(); }

}  // namespace torvan
