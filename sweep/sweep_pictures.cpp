#include "sweep/sweep_pictures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "sweep/picture_canvas.h"

namespace torvan {
namespace {

using namespace picture;

// Dark to light in one family, blue to light cyan and white, so that the
// key reads by lightness alone: the five are the palette's only blues and
// cyans, and each is lighter than the one before by a step the eye sees.
constexpr std::array<std::uint8_t, 5> ramp = {1, 9, 3, 11, 15};

}  // namespace

double map_top(const std::vector<double>& shares) {
  double top = 0.125;
  for (double share : shares) {
    while (share > top && top < 1.0) top *= 2.0;
  }
  return top;
}

std::uint8_t map_colour(double share, double top) {
  const int step = std::clamp(static_cast<int>(std::floor(share / top * static_cast<double>(ramp.size()))), 0,
                              static_cast<int>(ramp.size()) - 1);
  return ramp[static_cast<std::size_t>(step)];
}

IndexedPicture draw_sweep_map(const SweepDescription& d, const std::vector<double>& shares, const Font& font,
                              const std::vector<double>* errors) {
  const SweepQuantity& across = d.quantities[0];
  const bool two = d.quantities.size() == 2;
  const std::vector<std::string> single_row = {""};
  const std::vector<std::string>& up_values = two ? d.quantities[1].values : single_row;
  const int columns = static_cast<int>(across.values.size());
  const int rows = static_cast<int>(up_values.size());

  int cell_width = 7 * glyph_width;
  int widest_value = 0;
  for (const std::string& v : across.values) widest_value = std::max(widest_value, text_width(v) + glyph_width);
  cell_width = std::max(cell_width, widest_value);
  // "24.1±0.5" and a margin.
  if (errors != nullptr) cell_width = std::max(cell_width, 10 * glyph_width);
  int cell_height = 2 * glyph_height;
  // A grid too large for a picture has small square cells with no numbers
  // in them, and its axes name every few values.
  const bool compact = columns * cell_width > most_picture_side - 64 * glyph_width ||
                       rows * cell_height > most_picture_side - 16 * glyph_height;
  if (compact) {
    cell_width = cell_height = std::clamp((most_picture_side / 2) / std::max(columns, rows), 1, glyph_height);
  }
  const int every_column = compact ? (widest_value + cell_width - 1) / cell_width : 1;
  const int every_row = compact ? (glyph_height + cell_height - 1) / cell_height : 1;
  int label_width = two ? text_width(d.quantities[1].name) : 0;
  for (const std::string& v : up_values) label_width = std::max(label_width, text_width(v));
  const int left = label_width + 2 * glyph_width;
  const int top = 3 * glyph_height;
  const int grid_width = columns * cell_width;
  const int grid_height = rows * cell_height;
  const int key_left = left + grid_width + 2 * glyph_width;
  const int key_width = 16 * glyph_width;
  const int width = std::max(key_left + key_width, left + text_width(across.name) + glyph_width);
  const int key_height = static_cast<int>(ramp.size()) * glyph_height + 2 * glyph_height;
  const int height = top + std::max(grid_height + 3 * glyph_height, key_height) + glyph_height;

  const double top_share = map_top(shares);
  Canvas canvas(width, height);
  canvas.text(font, glyph_width, glyph_height / 2,
              "Share of stars " + share_title(d.map_share) + (errors != nullptr ? ", % \xF1 standard error" : ""),
              white);
  for (int c = 0; c < columns; ++c) {
    for (int r = 0; r < rows; ++r) {
      // The second quantity grows upwards, as on a graph.
      const int x = left + c * cell_width;
      const int y = top + (rows - 1 - r) * cell_height;
      const double share = shares[static_cast<std::size_t>(c * rows + r)];
      if (std::isnan(share)) {
        canvas.fill(x, y, cell_width, cell_height, dark_grey);
        if (!compact) canvas.centred(font, x + cell_width / 2, y + glyph_height / 2, "--", white);
      } else {
        const std::uint8_t colour = map_colour(share, top_share);
        canvas.fill(x, y, cell_width, cell_height, colour);
        const bool bright = colour == 3 || colour >= 10;
        std::string value = percent(share);
        const std::size_t cell = static_cast<std::size_t>(c * rows + r);
        if (errors != nullptr && cell < errors->size()) {
          char text[32];
          // 0xF1 is the console font's plus-minus sign.
          std::snprintf(text, sizeof text, "%.1f\xF1%.1f", 100.0 * share, 100.0 * (*errors)[cell]);
          value = text;
        }
        if (!compact) canvas.centred(font, x + cell_width / 2, y + glyph_height / 2, value, bright ? black : white);
      }
    }
  }
  canvas.frame(left - 1, top - 1, grid_width + 2, grid_height + 2, grey);
  // The axes: values beside and under the cells, the names by them.
  for (int c = 0; c < columns; c += every_column) {
    canvas.centred(font, left + c * cell_width + cell_width / 2, top + grid_height + 4, across.values[static_cast<std::size_t>(c)], grey);
  }
  canvas.centred(font, left + grid_width / 2, top + grid_height + 4 + glyph_height + 4, across.name, white);
  if (two) {
    for (int r = 0; r < rows; r += every_row) {
      const std::string& v = up_values[static_cast<std::size_t>(r)];
      canvas.text(font, left - glyph_width - text_width(v), top + (rows - 1 - r) * cell_height + glyph_height / 2, v, grey);
    }
    canvas.text(font, glyph_width, top - glyph_height - 2, d.quantities[1].name, white);
  }
  // The key: each colour and the shares it stands for.
  canvas.text(font, key_left, top, "key", white);
  for (std::size_t k = 0; k < ramp.size(); ++k) {
    const int y = top + static_cast<int>(ramp.size() - k) * glyph_height + 2;
    canvas.fill(key_left, y + 2, 3 * glyph_width, glyph_height - 4, ramp[k]);
    char range[32];
    std::snprintf(range, sizeof range, "%.1f-%.1f%%", 100.0 * top_share * static_cast<double>(k) / ramp.size(),
                  100.0 * top_share * static_cast<double>(k + 1) / ramp.size());
    canvas.text(font, key_left + 4 * glyph_width, y, range, grey);
  }
  return canvas.take();
}

namespace {

using Sixteen = std::uint8_t __attribute__((vector_size(16)));
using SixteenPairs = std::uint16_t __attribute__((vector_size(32)));

Sixteen larger(Sixteen p, Sixteen q) {
  const auto p_larger = reinterpret_cast<Sixteen>(p > q);
  return (p & p_larger) | (q & ~p_larger);
}

// The block rule for sixteen blocks side by side, from the 32 pixels of their
// upper row and of their lower one: each colour other than black is keyed by
// how many of its block's four have it (high half) and then by 15 less its
// index (low half), so that the greatest key is the commonest colour, the
// lowest of equally common ones; black has no key, and a block of black
// alone is black.
Sixteen sixteen_blocks(const std::uint8_t* upper, const std::uint8_t* lower) {
  SixteenPairs up, down;
  std::memcpy(&up, upper, sizeof up);
  std::memcpy(&down, lower, sizeof down);
  const Sixteen a = __builtin_convertvector(up & 15, Sixteen), b = __builtin_convertvector(up >> 8 & 15, Sixteen);
  const Sixteen c = __builtin_convertvector(down & 15, Sixteen), d = __builtin_convertvector(down >> 8 & 15, Sixteen);
  const auto key = [&](Sixteen x) {
    // Each comparison is -1 where it holds.
    const auto count = reinterpret_cast<Sixteen>(-((x == a) + (x == b) + (x == c) + (x == d)));
    return ((count << 4) | (15 - x)) & reinterpret_cast<Sixteen>(x != 0);
  };
  const Sixteen best = larger(larger(key(a), key(b)), larger(key(c), key(d)));
  return (15 - (best & 15)) & ~reinterpret_cast<Sixteen>(best == 0);
}

}  // namespace

std::vector<std::uint8_t> thumbnail(const Raster& screen) {
  std::vector<std::uint8_t> small(static_cast<std::size_t>(thumbnail_width) * thumbnail_height, black);
  for (int by = 0; by < thumbnail_height; ++by) {
    const std::size_t top = static_cast<std::size_t>(thumbnail_top + 2 * by) * screen_width;
    std::uint8_t* const row = &small[static_cast<std::size_t>(by) * thumbnail_width];
    int bx = 0;
    for (; bx + 16 <= thumbnail_width; bx += 16) {
      const std::size_t at = top + static_cast<std::size_t>(thumbnail_left + 2 * bx);
      const Sixteen blocks = sixteen_blocks(&screen[at], &screen[at + screen_width]);
      std::memcpy(row + bx, &blocks, sizeof blocks);
    }
    for (; bx < thumbnail_width; ++bx) {
      const std::size_t at = top + static_cast<std::size_t>(thumbnail_left + 2 * bx);
      const std::uint8_t p[4] = {static_cast<std::uint8_t>(screen[at] & 15), static_cast<std::uint8_t>(screen[at + 1] & 15),
                                 static_cast<std::uint8_t>(screen[at + screen_width] & 15),
                                 static_cast<std::uint8_t>(screen[at + screen_width + 1] & 15)};
      // The colour other than black that most of the four have, the lowest
      // of equally many; black only where there is no other.
      std::uint8_t best = 0;
      int most = 0;
      for (const std::uint8_t c : p) {
        if (c == 0) continue;
        const int n = (p[0] == c) + (p[1] == c) + (p[2] == c) + (p[3] == c);
        if (n > most || (n == most && c < best)) best = c, most = n;
      }
      row[bx] = best;
    }
  }
  return small;
}

namespace {

constexpr int atlas_gap = glyph_width;
constexpr int atlas_title_height = 2 * glyph_height;

int atlas_cell_width() { return thumbnail_width + atlas_gap; }
int atlas_cell_height(const SweepDescription& d) {
  return thumbnail_height + static_cast<int>(d.quantities.size()) * glyph_height + 4 + atlas_gap;
}

}  // namespace

std::vector<AtlasPage> atlas_pages(const SweepDescription& d) {
  const int columns = static_cast<int>(d.quantities[0].values.size());
  const int rows = d.quantities.size() == 2 ? static_cast<int>(d.quantities[1].values.size()) : 1;
  const int across = std::max(1, (most_picture_side - atlas_gap) / atlas_cell_width());
  const int down = std::max(1, (most_picture_side - atlas_title_height) / atlas_cell_height(d));
  std::vector<AtlasPage> pages;
  for (int c = 0; c < columns; c += across) {
    for (int r = 0; r < rows; r += down) pages.push_back({c, std::min(across, columns - c), r, std::min(down, rows - r)});
  }
  return pages;
}

IndexedPicture draw_sweep_atlas(const SweepDescription& d, const AtlasPage& page, int number, int count,
                                const ThumbnailSource& thumbnail_of, const Font& font, int threads) {
  const bool two = d.quantities.size() == 2;
  const int rows = two ? static_cast<int>(d.quantities[1].values.size()) : 1;
  const int gap = atlas_gap;
  const int cell_width = atlas_cell_width();
  const int cell_height = atlas_cell_height(d);
  const int top = atlas_title_height;
  // Each cell owns the block from the row and column before its frame to
  // the gap after its labels, and clears it; the blocks tile the picture
  // but for the title, which is cleared first, and the margins at the left,
  // right and foot, which the cells beside them clear. A thread clearing
  // the left margin alone, a few bytes of every row, took longer than all
  // the cells: the memory is new, and each row its own page.
  Canvas canvas(gap + page.columns * cell_width, top + page.rows * cell_height, true);
  canvas.fill(0, 0, canvas.width(), top - 1, black);
  std::string title = "The final screen of each cell";
  if (count > 1) title += ", page " + std::to_string(number) + " of " + std::to_string(count);
  canvas.text(font, gap, glyph_height / 2, title, white);
  const int most_characters = thumbnail_width / glyph_width;
  const auto draw_cell = [&](int c, int r, std::vector<std::uint8_t>& room) {
    // Rows top to bottom, as a table reads.
    const std::size_t cell = static_cast<std::size_t>((page.first_column + c) * rows + page.first_row + r);
    const int x = gap + c * cell_width;
    const int y = top + r * cell_height;
    const int left = c == 0 ? 0 : x - 1, right = c + 1 == page.columns ? canvas.width() : x - 1 + cell_width;
    const int bottom = r + 1 == page.rows ? canvas.height() : y - 1 + cell_height;
    canvas.fill(left, y - 1, right - left, bottom - (y - 1), black);
    if (const std::uint8_t* small = thumbnail_of(cell, room)) {
      canvas.copy(x, y, thumbnail_width, thumbnail_height, small);
    } else {
      canvas.fill(x, y, thumbnail_width, thumbnail_height, dark_grey);
    }
    canvas.frame(x - 1, y - 1, thumbnail_width + 2, thumbnail_height + 2, dark_grey);
    for (std::size_t q = 0; q < d.quantities.size(); ++q) {
      std::string label = d.quantities[q].name + " " + d.cells[cell].values[q];
      if (static_cast<int>(label.size()) > most_characters) label.resize(static_cast<std::size_t>(most_characters));
      canvas.text(font, x, y + thumbnail_height + 2 + static_cast<int>(q) * glyph_height, label, grey);
    }
  };
  const int cells = page.columns * page.rows;
  std::atomic<int> next{0};
  // What a thread's cells threw (out of memory, say) ends the others' work
  // and is thrown again here once they have stopped; a thread that could not
  // be started is thrown as the others are joined.
  std::mutex failed_lock;
  std::exception_ptr failure;
  const auto draw_cells = [&] {
    try {
      std::vector<std::uint8_t> room;
      for (int k = next++; k < cells; k = next++) draw_cell(k / page.rows, k % page.rows, room);
    } catch (...) {
      next = cells;
      const std::lock_guard<std::mutex> hold(failed_lock);
      if (!failure) failure = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;  // joined however this block is left
    for (int t = 1; t < std::min(threads, cells); ++t) helpers.emplace_back(draw_cells);
    draw_cells();
  }
  if (failure) std::rethrow_exception(failure);
  return canvas.take();
}

}  // namespace torvan
