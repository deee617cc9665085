#include <zlib.h>

#include "capture/zlib_stream.h"

namespace torvan {

std::vector<std::uint8_t> zlib_stream(const std::uint8_t* data, std::size_t size, int window_bits, int level) {
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(size)));
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) return {};
  return out;
}

}  // namespace torvan
