// The sweep's two pictures, drawn in the program's own palette and font:
// a map of one share over the varied quantities, and an atlas of every
// cell's final screen. Both are pictures of palette indices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "display/run_layout.h"
#include "screen/font.h"
#include "screen/screen_device.h"
#include "sweep/sweep_description.h"

namespace torvan {

// An allocator whose new bytes are left unwritten: a large picture drawn by
// threads is cleared by each thread in its own part, where clearing it all
// on one thread first took as long as drawing it.
template <class T>
struct LeftUnwritten : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = LeftUnwritten<U>;
  };
  LeftUnwritten() = default;
  template <class U>
  LeftUnwritten(const LeftUnwritten<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};

struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t, LeftUnwritten<std::uint8_t>> pixels;  // row after row
};

// The colour of a share from 0 to `top` in the map's key: five steps from
// dark to light, the last one taking `top` and above.
std::uint8_t map_colour(double share, double top = 1.0);

// The top of the map's key: the least of 1/8, 1/4, 1/2 and 1 that no share
// is above, so that small shares still spread over the colours.
double map_top(const std::vector<double>& shares);

// `shares` holds each cell's value of the description's map share, in the
// cells' order; a cell that failed is NaN. With `errors` (the same order),
// each cell shows its share with its standard error, "24.1±0.5".
IndexedPicture draw_sweep_map(const SweepDescription& description, const std::vector<double>& shares,
                              const Font& font, const std::vector<double>* errors = nullptr);

// A page of the atlas: a block of the cells' columns (the first quantity's
// values) and rows (the second's).
struct AtlasPage {
  int first_column = 0;
  int columns = 0;
  int first_row = 0;
  int rows = 0;
};

// The most pixels a picture of a sweep has a side: a larger atlas is split
// into pages, a larger map drawn with small cells.
inline constexpr int most_picture_side = 8192;

// The pages of a sweep's atlas: one when it fits within `most_picture_side`,
// else blocks of cells that each fit, a block of columns after another,
// each block of columns from its first row down.
std::vector<AtlasPage> atlas_pages(const SweepDescription& description);

// `thumbnail_of` gives the thumbnail of a cell's final screen (by its place
// in the cells' order; thumbnail_width x thumbnail_height indices, as
// thumbnail() makes), or null when it has none; it may put it in the vector
// it is handed (one for each thread) and point there. The page's
// cells are drawn by up to `threads` threads side by side, each calling
// `thumbnail_of` for the cells it draws. `number` and `count` name the page
// in its title when there is more than one.
using ThumbnailSource = std::function<const std::uint8_t*(std::size_t cell, std::vector<std::uint8_t>& room)>;
IndexedPicture draw_sweep_atlas(const SweepDescription& description, const AtlasPage& page, int number, int count,
                                const ThumbnailSource& thumbnail_of, const Font& font, int threads = 1);

// A half-size copy of a screen's two panels, inside the frame they share,
// where the discs are: each 2 x 2 block takes its commonest colour other
// than black, so that single stars stay visible.
std::vector<std::uint8_t> thumbnail(const Raster& screen);

inline constexpr int thumbnail_left = run_screen::viewport_x1 + 1;  // the first screen column it shows
inline constexpr int thumbnail_top = run_screen::viewport_y1 + 1;   // the first screen row
inline constexpr int thumbnail_width = (run_screen::viewport_x2 - run_screen::viewport_x1 - 1) / 2;
inline constexpr int thumbnail_height = (run_screen::viewport_y2 - run_screen::viewport_y1 - 1) / 2;

}  // namespace torvan
