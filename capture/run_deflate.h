// A zlib stream (RFC 1950, 1951) of bytes that are mostly runs, made by the
// program itself rather than by zlib: each run of one byte is that byte
// and then copies of it a distance of one back, in blocks of Huffman codes
// made for each block's data. A sweep's pictures (black but for stars,
// text and rules) come out a little smaller than zlib's run-length
// strategy at level 1 makes them (7 % on the benchmark sweep's screens)
// in half its time, since it looks at eight bytes at a turn, never
// searches and keeps no hash. Any inflater reads it; its bytes are its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvan {

// Given more than one thread, data of half a megabyte or more is cut into
// parts of a quarter of a megabyte or more, each begun afresh and ended on a
// byte (as zlib_stream_in_parts does), which up to `threads` threads take
// in turn; the stream's bytes then differ from one thread's, but not from
// one count of threads to another.
std::vector<std::uint8_t> run_zlib_stream(const std::uint8_t* data, std::size_t size, int threads = 1);

}  // namespace torvan
