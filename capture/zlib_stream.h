// A zlib stream (RFC 1950) of the bytes at zlib's default level and memory,
// with a window of 2^window_bits bytes: what libpng asks of zlib for an
// unfiltered palette image. Another packing (a level from 1, fastest, to 9,
// smallest; runs only) gives other bytes of the same data, libpng's with
// the same settings. The
// desktop's build takes it from zlib (zlib_stream_zlib.cpp); the page's from
// the page's port of the same deflate (frontend/web/page_zlib_stream.cpp),
// which gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvan {

inline constexpr int zlib_default_level = -1;

// How a stream is deflated: zlib's level, and whether only runs of one byte
// are looked for (zlib's run-length strategy), which packs pictures of a few
// colours smaller, and faster, than its usual search at its fastest level.
struct Packing {
  int level = zlib_default_level;
  bool runs = false;
  // For a picture of the 16 colours' indices (capture/png_image.h): two to a
  // byte (PNG's bit depth 4), half the bytes to deflate. The stream itself
  // takes no notice.
  bool two_to_a_byte = false;
  // Deflated by the program's own coder of runs (capture/run_deflate.h), not
  // by zlib, whatever the level and the strategy say: a sweep's pictures,
  // in half the time of zlib's runs, in bytes no other writer makes. indexed_png
  // takes notice; the stream functions here do not.
  bool own_runs = false;
  Packing() = default;
  // A level alone (implicitly, as the level was once passed): zlib's usual search.
  Packing(int zlib_level, bool only_runs = false, bool two_indices_a_byte = false)
      : level(zlib_level), runs(only_runs), two_to_a_byte(two_indices_a_byte) {}
};

std::vector<std::uint8_t> zlib_stream(const std::uint8_t* data, std::size_t size, int window_bits,
                                      Packing packing = {});

// The same data as one zlib stream deflated by up to `threads` threads side
// by side, each a part of at least a quarter of a megabyte begun afresh
// (no part looks back into the one before) and ended on a byte by a full
// flush: any inflater reads it back whole, in other bytes than
// zlib_stream's and a little longer. With one thread, or data too small to
// share, it is zlib_stream. The page's build has one thread.
std::vector<std::uint8_t> zlib_stream_in_parts(const std::uint8_t* data, std::size_t size, int window_bits,
                                               Packing packing, int threads);

}  // namespace torvan
