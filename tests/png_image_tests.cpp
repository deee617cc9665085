// The snapshot's own PNG writer against libpng with its defaults, the way the
// program wrote snapshots before it had its own writer: the files must be the
// same bytes, on pictures that compress into one IDAT chunk and into many,
// and on pictures small enough for libpng to narrow zlib's window; and at
// another zlib level or strategy, libpng's file with those. The program's
// own coder of runs is read back by zlib and by libpng.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "capture/png_image.h"
#include "capture/run_deflate.h"
#include "screen/palette.h"

namespace torvan {
namespace {

std::vector<std::uint8_t> libpng_file(int width, int height, const std::uint8_t* pixels, int level = -1,
                                      int strategy = Z_DEFAULT_STRATEGY, int bit_depth = 8) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, [](png_structp p, png_bytep data, png_size_t size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
    bytes->insert(bytes->end(), data, data + size);
  }, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bit_depth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = {vga_palette[i].r, vga_palette[i].g, vga_palette[i].b};
  png_set_PLTE(png, info, colours, 16);
  if (level >= 0) png_set_compression_level(png, level);
  png_set_compression_strategy(png, strategy);
  png_write_info(png, info);
  // Rows of one index a byte, packed by libpng to the file's depth.
  if (bit_depth < 8) png_set_packing(png);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(IndexedPng, SameBytesAsLibpng) {
  std::mt19937 random(23);
  struct Case {
    const char* name;
    Raster raster;
  };
  std::vector<Case> cases(4);
  cases[0].name = "black";
  cases[0].raster.fill(0);
  // A frame's look: a few hundred scattered stars in two colours and a rule.
  cases[1].name = "stars";
  cases[1].raster.fill(0);
  for (int i = 0; i < 600; ++i) cases[1].raster[random() % cases[1].raster.size()] = 9 + random() % 2;
  for (int x = 0; x < screen_width; ++x) cases[1].raster[240 * screen_width + x] = 7;
  // Noise compresses to far more than one chunk.
  cases[2].name = "noise";
  for (auto& p : cases[2].raster) p = static_cast<std::uint8_t>(random() % 16);
  // Every index in turn, every row shifted by one.
  cases[3].name = "bands";
  for (std::size_t i = 0; i < cases[3].raster.size(); ++i) cases[3].raster[i] = static_cast<std::uint8_t>((i / 7 + i / screen_width) % 16);
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> expected = libpng_file(screen_width, screen_height, c.raster.data());
    ASSERT_FALSE(expected.empty()) << c.name;
    EXPECT_EQ(indexed_png(c.raster), expected) << c.name << ": " << expected.size() << " bytes from libpng";
    // The sweep's screens, at zlib's fastest level: libpng's file at that
    // level, not the default's bytes.
    const std::vector<std::uint8_t> fastest = libpng_file(screen_width, screen_height, c.raster.data(), 1);
    EXPECT_EQ(indexed_png(c.raster, 1), fastest) << c.name << " at level 1";
    EXPECT_NE(fastest, expected) << c.name << ": level 1 made the default's bytes";
    // And looking only for runs, as the sweep's pictures are packed.
    const std::vector<std::uint8_t> runs = libpng_file(screen_width, screen_height, c.raster.data(), 1, Z_RLE);
    EXPECT_EQ(indexed_png(c.raster, Packing{1, true}), runs) << c.name << " in runs at level 1";
    EXPECT_NE(runs, fastest) << c.name << ": runs made the usual search's bytes";
  }
}

TEST(IndexedPng, SameBytesAsLibpngAtAnySize) {
  std::mt19937 random(9);
  // From one pixel, through the sizes whose window libpng narrows (up to
  // 16384 bytes of rows), to a wide map.
  for (const auto& [width, height] : {std::pair{1, 1}, {3, 2}, {16, 16}, {100, 50}, {127, 129}, {128, 127}, {300, 200}, {1281, 7}}) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 16 : i % 5);
    const std::vector<std::uint8_t> expected = libpng_file(width, height, pixels.data());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(indexed_png(width, height, pixels.data()), expected) << width << " x " << height;
    // Two indices a byte, as a sweep packs its pictures: libpng's file of
    // depth 4, an odd width's last byte half empty.
    const std::vector<std::uint8_t> nibbles = libpng_file(width, height, pixels.data(), 1, Z_RLE, 4);
    ASSERT_FALSE(nibbles.empty());
    EXPECT_EQ(indexed_png(width, height, pixels.data(), Packing{1, true, true}), nibbles) << width << " x " << height << ", depth 4";
  }
}

// The indices of a palette PNG as libpng reads them; empty when it cannot.
std::vector<std::uint8_t> libpng_indices(const std::vector<std::uint8_t>& file, int& width, int& height) {
  struct Source {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
  } source{&file};
  std::vector<std::uint8_t> pixels;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t size) {
    auto* from = static_cast<Source*>(png_get_io_ptr(p));
    if (from->at + size > from->bytes->size()) png_error(p, "past the end");
    std::copy_n(from->bytes->data() + from->at, size, data);
    from->at += size;
  });
  png_read_info(png, info);
  png_set_packing(png);  // one index a byte, whatever the file's depth
  width = static_cast<int>(png_get_image_width(png, info));
  height = static_cast<int>(png_get_image_height(png, info));
  pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) png_read_row(png, pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return pixels;
}

// A sweep's atlas is deflated by threads side by side, each a part of it
// begun afresh: libpng reads back the same indices, whatever the threads and
// wherever the parts fall, while one thread, or a picture too small to
// share, makes libpng's own bytes. The largest is laid out in rows by three
// threads, in bands of uneven heights.
TEST(IndexedPng, ThreadsShareALargePictureThatLibpngReadsBack) {
  std::mt19937 random(31);
  for (const auto& [width, height] : {std::pair{1500, 1000}, {1001, 263}, {640, 480}, {3001, 1001}}) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    // Runs that cross the parts' edges, so that a part looking back at the
    // one before would find matches there.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(random() % 7 == 0 ? random() % 16 : i / 97 % 16);
    for (const int threads : {1, 2, 3, 16}) {
      const bool runs = threads == 3;  // the sweep's own packing, in parts
      const std::vector<std::uint8_t> file = indexed_png(width, height, pixels.data(), Packing{1, runs}, threads);
      int packed_width = 0, packed_height = 0;
      EXPECT_EQ(libpng_indices(indexed_png(width, height, pixels.data(), Packing{1, true, true}, threads), packed_width,
                               packed_height),
                pixels)
          << width << " x " << height << ", " << threads << " threads, depth 4";
      int read_width = 0, read_height = 0;
      EXPECT_EQ(libpng_indices(file, read_width, read_height), pixels) << width << " x " << height << ", " << threads << " threads";
      EXPECT_EQ(read_width, width);
      EXPECT_EQ(read_height, height);
      const bool shared = threads > 1 && static_cast<std::size_t>(width + 1) * height >= 2 << 18;
      EXPECT_EQ(file == libpng_file(width, height, pixels.data(), 1, runs ? Z_RLE : Z_DEFAULT_STRATEGY), !shared)
          << width << " x " << height << ", " << threads << " threads";
    }
  }
}

// What zlib's inflater makes of a stream; nothing when it refuses it (a
// bad code, a wrong Adler-32, bytes after its end).
std::optional<std::vector<std::uint8_t>> inflated(const std::vector<std::uint8_t>& stream, std::size_t expected_size) {
  std::vector<std::uint8_t> out(expected_size + 1);
  uLongf size = static_cast<uLongf>(out.size());
  uLong used = static_cast<uLong>(stream.size());
  if (uncompress2(out.data(), &size, stream.data(), &used) != Z_OK || used != stream.size()) return std::nullopt;
  out.resize(size);
  return out;
}

// Bytes of the values 0, 1, 2 ... as often as `counts` says, none next to
// itself while others are left (each the one most often left of those
// other than the byte before): literals, not runs.
std::vector<std::uint8_t> in_turns(std::vector<int> left) {
  std::vector<std::uint8_t> data;
  for (;;) {
    std::size_t next = left.size();
    for (std::size_t b = 0; b < left.size(); ++b) {
      if (left[b] > 0 && (data.empty() || b != data.back()) && (next == left.size() || left[b] > left[next])) next = b;
    }
    if (next == left.size()) return data;
    data.push_back(static_cast<std::uint8_t>(next));
    --left[next];
  }
}

// Data with the features a coder of runs can get wrong: none at all, runs
// ending on either side of 258-byte copies, runs of megabytes across
// blocks and parts, single bytes of every value, byte values with 10 and
// 11 unused ones between them (the two sides of the code-length code's
// long run of zeros), and counts in a block so uneven that the plain
// Huffman codes would be deeper than deflate allows: the literals' past 15
// bits, and the code of the code lengths past 7.
TEST(RunZlibStream, AnyInflaterGetsItsDataBack) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
  };
  std::vector<Case> cases;
  cases.push_back({"nothing", {}});
  cases.push_back({"one byte", {7}});
  cases.push_back({"two bytes", {7, 7}});
  {
    std::vector<std::uint8_t> data;
    // Every run length from 1 to 800, each a byte other than its neighbours'.
    for (int length = 1; length <= 800; ++length) data.insert(data.end(), static_cast<std::size_t>(length), static_cast<std::uint8_t>(length % 2 == 0 ? 0 : 0xFF - length % 200));
    cases.push_back({"runs of every length to 800", data});
  }
  {
    std::vector<std::uint8_t> data(std::size_t{3} << 20, 0);
    data[70000] = 0x55;
    data[70001] = 0xAA;
    std::fill(data.begin() + (1 << 21), data.end(), 0xFF);
    cases.push_back({"runs of megabytes", data});
  }
  {
    std::mt19937 random(5);
    std::vector<std::uint8_t> data(std::size_t{700} << 10);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    cases.push_back({"noise", data});
  }
  {
    // Bytes 1 to 18 appear 1, 1, 2, 4 ... 2^16 times, each followed by
    // byte 19 (2^17 times in all): no runs at all.
    std::vector<std::uint8_t> data;
    for (int k = 0; k < 18; ++k) {
      for (int n = 0; n < (k == 0 ? 1 : 1 << (k - 1)); ++n) data.insert(data.end(), {static_cast<std::uint8_t>(k + 1), 19});
    }
    cases.push_back({"counts that double", data});
  }
  {
    // Bytes 2 to 17 seen as often as the Fibonacci numbers 1, 2, 3 ... 1597,
    // beside the block's end once: a code 16 deep, one past the limit.
    std::vector<int> counts(18);
    counts[1] = counts[2] = 1;
    for (std::size_t b = 3; b < counts.size(); ++b) counts[b] = counts[b - 1] + counts[b - 2];
    counts[1] = 0;
    cases.push_back({"Fibonacci counts", in_turns(counts)});
  }
  {
    // 219 byte values, each seen 2^(15 - L) times so that L is exactly its
    // code's length; the lengths (a code of 32767 bytes and the block's
    // end) are spread so that their own code, plainly made, is 8 deep, one
    // past its limit.
    const std::pair<int, int> lengths_used[] = {{2, 3}, {6, 13}, {8, 8}, {11, 1}, {13, 89}, {14, 34}, {15, 71}};
    std::vector<int> lengths;
    for (const auto& [length, symbols] : lengths_used) lengths.insert(lengths.end(), static_cast<std::size_t>(symbols), length);
    std::vector<int> counts(lengths.size());
    for (std::size_t b = 0; b < counts.size(); ++b) counts[b] = 1 << (15 - lengths[b * 31 % lengths.size()]);
    cases.push_back({"code lengths with uneven counts", in_turns(counts)});
  }
  {
    std::vector<int> counts(24);
    counts[0] = counts[11] = counts[23] = 100;
    cases.push_back({"10 and 11 unused values between", in_turns(counts)});
  }
  for (const Case& c : cases) {
    std::vector<std::uint8_t> shared;
    for (const int threads : {1, 2, 3, 16}) {
      const std::vector<std::uint8_t> stream = run_zlib_stream(c.data.data(), c.data.size(), threads);
      EXPECT_EQ(inflated(stream, c.data.size()), std::optional(c.data)) << c.name << ", " << threads << " threads";
      // The parts are the data's, not the threads': any count past one makes the same bytes.
      if (threads == 2) shared = stream;
      if (threads > 2) {
        EXPECT_EQ(stream, shared) << c.name << ", " << threads << " threads";
      }
    }
  }
}

// A sweep's pictures in the program's own coder: the same indices as
// libpng reads them, at any size, whatever the threads, and packed about
// as well as zlib's run-length strategy (a coder that lost its codes'
// fit to the data would be larger by half).
TEST(IndexedPng, OwnRunsArePicturesLibpngReadsBack) {
  std::mt19937 random(17);
  Packing own{1, true, true};
  own.own_runs = true;
  for (const auto& [width, height] : {std::pair{1, 1}, {3, 2}, {127, 129}, {640, 480}, {1001, 263}, {3001, 1001}}) {
    // A frame's look: scattered stars in two colours on black, and a rule.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size() / 250 + 1; ++i) pixels[random() % pixels.size()] = static_cast<std::uint8_t>(9 + random() % 2);
    std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(pixels.size() / 2), width, std::uint8_t{7});
    const std::vector<std::uint8_t> zlib_runs = indexed_png(width, height, pixels.data(), Packing{1, true, true});
    for (const int threads : {1, 3}) {
      const std::vector<std::uint8_t> file = indexed_png(width, height, pixels.data(), own, threads);
      int read_width = 0, read_height = 0;
      EXPECT_EQ(libpng_indices(file, read_width, read_height), pixels) << width << " x " << height << ", " << threads << " threads";
      EXPECT_EQ(read_width, width);
      EXPECT_EQ(read_height, height);
      if (pixels.size() >= 10000) {
        EXPECT_LT(file.size(), zlib_runs.size() * 6 / 5) << width << " x " << height << ", " << threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace torvan
