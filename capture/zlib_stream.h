// A zlib stream (RFC 1950) of the bytes at zlib's default level and memory,
// with a window of 2^window_bits bytes: what libpng asks of zlib for an
// unfiltered palette image. Another level (1, fastest, to 9, smallest)
// gives other bytes of the same data. The
// desktop's build takes it from zlib (zlib_stream_zlib.cpp); the page's from
// the page's port of the same deflate (frontend/web/page_zlib_stream.cpp),
// which gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvan {

inline constexpr int zlib_default_level = -1;

std::vector<std::uint8_t> zlib_stream(const std::uint8_t* data, std::size_t size, int window_bits,
                                      int level = zlib_default_level);

// The same data as one zlib stream deflated by up to `threads` threads side
// by side, each a part of at least a quarter of a megabyte begun afresh
// (no part looks back into the one before) and ended on a byte by a full
// flush: any inflater reads it back whole, in other bytes than
// zlib_stream's and a little longer. With one thread, or data too small to
// share, it is zlib_stream. The page's build has one thread.
std::vector<std::uint8_t> zlib_stream_in_parts(const std::uint8_t* data, std::size_t size, int window_bits, int level,
                                               int threads);

}  // namespace torvan
