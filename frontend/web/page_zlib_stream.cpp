// The page has no zlib: capture/zlib_stream.h is met here by the page's own
// script, pako (Debian's node-pako, a port of zlib's deflate that gives the
// same bytes), which the page loads as pako_deflate.min.js. The stream comes
// back in memory the program allocates.
#include <emscripten.h>

#include <cstdlib>

#include "capture/zlib_stream.h"

namespace torvan {
namespace {

EM_JS(std::uint8_t*, page_zlib_stream, (const std::uint8_t* data, std::size_t size, int window_bits, int level, int strategy, std::size_t* out_size), {
  if (typeof pako === 'undefined') return 0;
  const stream = pako.deflate(HEAPU8.subarray(data, data + size),
                              {level: level, windowBits: window_bits, memLevel: 8, strategy: strategy});
  const out = _malloc(stream.length);
  if (!out) return 0;
  HEAPU8.set(stream, out);
  HEAPU32[out_size >> 2] = stream.length;
  return out;
});

}  // namespace

std::vector<std::uint8_t> zlib_stream(const std::uint8_t* data, std::size_t size, int window_bits, Packing packing) {
  std::size_t length = 0;
  constexpr int default_strategy = 0, runs_strategy = 3;  // zlib's and pako's Z_DEFAULT_STRATEGY and Z_RLE
  std::uint8_t* stream = page_zlib_stream(data, size, window_bits, packing.level,
                                          packing.runs ? runs_strategy : default_strategy, &length);
  if (stream == nullptr) return {};
  std::vector<std::uint8_t> out(stream, stream + length);
  std::free(stream);
  return out;
}

std::vector<std::uint8_t> zlib_stream_in_parts(const std::uint8_t* data, std::size_t size, int window_bits,
                                               Packing packing, int) {
  return zlib_stream(data, size, window_bits, packing);
}

}  // namespace torvan
