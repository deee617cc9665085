#include <zlib.h>

#include <algorithm>
#include <thread>

#include "capture/zlib_stream.h"

namespace torvan {

namespace {

int strategy_of(Packing packing) { return packing.runs ? Z_RLE : Z_DEFAULT_STRATEGY; }

}  // namespace

std::vector<std::uint8_t> zlib_stream(const std::uint8_t* data, std::size_t size, int window_bits, Packing packing) {
  std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(size)));
  z_stream z{};
  if (deflateInit2(&z, packing.level, Z_DEFLATED, window_bits, 8, strategy_of(packing)) != Z_OK) return {};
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

namespace {

// One part as raw deflate blocks: all but the last end with a full flush, on
// a byte and with nothing carried into the next, the last with the final block.
bool deflate_part(const std::uint8_t* data, std::size_t size, int window_bits, Packing packing, bool last,
                  std::vector<std::uint8_t>& out) {
  out.assign(compressBound(static_cast<uLong>(size)) + 16, 0);
  z_stream z{};
  if (deflateInit2(&z, packing.level, Z_DEFLATED, -window_bits, 8, strategy_of(packing)) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH);
  const bool whole = last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0 && z.avail_out > 0;
  out.resize(z.total_out);
  deflateEnd(&z);
  return whole;
}

}  // namespace

std::vector<std::uint8_t> zlib_stream_in_parts(const std::uint8_t* data, std::size_t size, int window_bits,
                                               Packing packing, int threads) {
  constexpr std::size_t least_part = std::size_t{1} << 18;
  const std::size_t parts = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), size / least_part);
  if (parts <= 1) return zlib_stream(data, size, window_bits, packing);
  std::vector<std::vector<std::uint8_t>> deflated(parts);
  std::vector<uLong> checks(parts);
  std::vector<char> whole(parts, 0);
  const auto part_begin = [&](std::size_t k) { return size * k / parts; };
  {
    std::vector<std::jthread> workers;
    for (std::size_t k = 0; k < parts; ++k) {
      workers.emplace_back([&, k] {
        const std::size_t begin = part_begin(k), length = part_begin(k + 1) - begin;
        whole[k] = deflate_part(data + begin, length, window_bits, packing, k + 1 == parts, deflated[k]);
        checks[k] = adler32_z(adler32_z(0, nullptr, 0), data + begin, length);
      });
    }
  }
  if (std::find(whole.begin(), whole.end(), 0) != whole.end()) return {};
  // The header zlib writes for this window and level, the parts, and the
  // Adler-32 of all the data from those of the parts.
  const unsigned method = static_cast<unsigned>((window_bits - 8) << 4 | 8);
  // zlib's own choice of the level's two bits: the fastest and the runs-only
  // packings 0, then 1 below level 6, 2 at 6 (the default), 3 above.
  const int level = packing.level < 0 ? 6 : packing.level;
  const unsigned level_flag = packing.runs || level < 2 ? 0u : level < 6 ? 1u : level == 6 ? 2u : 3u;
  unsigned flags = level_flag << 6;
  flags += 31 - ((method << 8) + flags) % 31;
  std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(method), static_cast<std::uint8_t>(flags)};
  uLong check = checks[0];
  for (std::size_t k = 0; k < parts; ++k) {
    out.insert(out.end(), deflated[k].begin(), deflated[k].end());
    if (k > 0) check = adler32_combine(check, checks[k], static_cast<z_off_t>(part_begin(k + 1) - part_begin(k)));
  }
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(check >> shift));
  return out;
}

}  // namespace torvan
