// The stream is parsed as runs: a run's first byte goes as a literal, the
// rest as copies a distance of one back (3 to 258 bytes each, the one or
// two left over as literals again), which is what zlib's run-length
// strategy finds too, with no hash to keep and no search. A block of 32 KB
// is read once for its runs, which are then gone through twice: once to
// count the symbols and once to write them in a code made from the counts,
// which fits the block exactly.
#include "capture/run_deflate.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <thread>

namespace torvan {
namespace {

constexpr int literal_symbols = 286;  // the literals 0-255, the block's end, the 29 lengths
constexpr int end_of_block = 256;
constexpr int longest_copy = 258;
constexpr int longest_code = 15;
constexpr int longest_length_code = 7;
constexpr std::uint32_t adler_modulus = 65521;
// A block's codes fit its own stretch of the data: a picture's text, its
// stars and its black differ, and on a sweep's screens and atlas blocks of
// 32 KB made files 8 to 13 % smaller than one block a part, at no cost in time.
constexpr std::size_t block_bytes = std::size_t{1} << 15;
static_assert(block_bytes < std::size_t{1} << 16, "a block's runs are shorter than Adler-32's sums allow between reductions");

struct LengthCode {
  std::uint16_t symbol = 0;
  std::uint8_t extra_bits = 0;
  std::uint8_t extra = 0;
};

// Each copy's length as RFC 1951 codes it; 258 has a code of its own.
constexpr std::array<LengthCode, longest_copy + 1> length_codes = [] {
  constexpr int base[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr int extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::array<LengthCode, longest_copy + 1> codes{};
  for (int c = 0; c < 28; ++c) {
    for (int k = 0; k < 1 << extra[c] && base[c] + k < longest_copy; ++k) {
      codes[static_cast<std::size_t>(base[c] + k)] = {static_cast<std::uint16_t>(257 + c), static_cast<std::uint8_t>(extra[c]),
                                                      static_cast<std::uint8_t>(k)};
    }
  }
  codes[longest_copy] = {285, 0, 0};
  return codes;
}();

// Where the run of `byte` that goes on at `at` ends, eight bytes at a turn.
std::size_t run_end(const std::uint8_t* data, std::size_t at, std::size_t size, std::uint8_t byte) {
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t pattern = 0x0101010101010101u * byte;
    for (; at + 8 <= size; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      word ^= pattern;
      if (word != 0) return at + static_cast<std::size_t>(std::countr_zero(word) / 8);
    }
  }
  while (at < size && data[at] == byte) ++at;
  return at;
}

// The runs of a block, each as its length (under 2^24: a block is far
// shorter) above its byte; their count.
std::size_t find_runs(const std::uint8_t* data, std::size_t size, std::uint32_t* runs) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < size;) {
    const std::uint8_t byte = data[at];
    const std::size_t end = run_end(data, at + 1, size, byte);
    runs[count++] = static_cast<std::uint32_t>(end - at) << 8 | byte;
    at = end;
  }
  return count;
}

// Tells `to` of every run (`run`), and of the literals and copies it goes as.
template <class Visitor>
void visit_runs(const std::uint32_t* runs, std::size_t count, Visitor& to) {
  for (std::size_t k = 0; k < count; ++k) {
    const auto byte = static_cast<std::uint8_t>(runs[k]);
    const std::size_t length = runs[k] >> 8;
    to.run(byte, length);
    to.literals(byte, 1);
    std::size_t rest = length - 1;
    while (rest >= 3) {
      // A copy never leaves one or two bytes behind it that could have been in it.
      const std::size_t copy = rest <= longest_copy ? rest : rest - longest_copy < 3 ? rest - 3 : longest_copy;
      to.copy(copy);
      rest -= copy;
    }
    if (rest > 0) to.literals(byte, rest);
  }
}

// The lengths of a prefix code for the symbols' counts, none longer than
// `limit`; a symbol never seen gets none. At least two symbols get one
// (the first unseen ones, where fewer were seen), since an inflater
// refuses a code of a single symbol. A code too long for the limit is made
// again from the counts halved, which levels them, until it fits.
void code_lengths(const std::uint32_t* counts, int symbols, int limit, std::uint8_t* lengths) {
  std::array<std::uint32_t, literal_symbols> weight{};
  std::copy_n(counts, symbols, weight.begin());
  int seen = static_cast<int>(std::count_if(weight.begin(), weight.begin() + symbols, [](std::uint32_t w) { return w > 0; }));
  for (int s = 0; s < symbols && seen < 2; ++s) {
    if (weight[static_cast<std::size_t>(s)] == 0) weight[static_cast<std::size_t>(s)] = 1, ++seen;
  }
  std::array<int, literal_symbols> leaves{};  // the symbols seen, lightest first
  std::array<std::uint64_t, 2 * literal_symbols> node_weight{};
  std::array<int, 2 * literal_symbols> parent{};
  std::array<int, 2 * literal_symbols> depth{};
  for (;;) {
    int n = 0;
    for (int s = 0; s < symbols; ++s) {
      if (weight[static_cast<std::size_t>(s)] > 0) leaves[static_cast<std::size_t>(n++)] = s;
    }
    // Equal weights in the symbols' order, with no buffer to allocate as a stable sort would.
    std::sort(leaves.begin(), leaves.begin() + n, [&](int a, int b) {
      const std::uint32_t wa = weight[static_cast<std::size_t>(a)], wb = weight[static_cast<std::size_t>(b)];
      return wa < wb || (wa == wb && a < b);
    });
    for (int k = 0; k < n; ++k) node_weight[static_cast<std::size_t>(k)] = weight[static_cast<std::size_t>(leaves[static_cast<std::size_t>(k)])];
    // Leaves 0 to n-1, the joined nodes after them in the order made, each
    // no lighter than the one before: the two lightest are always at the
    // fronts of the two lists.
    int next_leaf = 0, next_joined = n, made = n;
    const auto lightest = [&] {
      if (next_leaf < n && (next_joined == made || node_weight[static_cast<std::size_t>(next_leaf)] <= node_weight[static_cast<std::size_t>(next_joined)])) {
        return next_leaf++;
      }
      return next_joined++;
    };
    while (made < 2 * n - 1) {
      const int a = lightest(), b = lightest();
      node_weight[static_cast<std::size_t>(made)] = node_weight[static_cast<std::size_t>(a)] + node_weight[static_cast<std::size_t>(b)];
      parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(b)] = made;
      ++made;
    }
    // A parent is made after its children: from the root down, each node is one deeper than its parent.
    int deepest = 0;
    depth[static_cast<std::size_t>(made - 1)] = 0;
    for (int k = made - 2; k >= 0; --k) {
      depth[static_cast<std::size_t>(k)] = depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(k)])] + 1;
      deepest = std::max(deepest, depth[static_cast<std::size_t>(k)]);
    }
    if (deepest <= limit) {
      std::fill_n(lengths, symbols, std::uint8_t{0});
      for (int k = 0; k < n; ++k) lengths[leaves[static_cast<std::size_t>(k)]] = static_cast<std::uint8_t>(depth[static_cast<std::size_t>(k)]);
      return;
    }
    for (std::uint32_t& w : weight) w = w == 0 ? 0 : w / 2 + 1;
  }
}

// The canonical code of each symbol from the lengths (RFC 1951, 3.2.2),
// its bits reversed, as deflate sends a code's first bit first.
void canonical_codes(const std::uint8_t* lengths, int symbols, std::uint16_t* codes) {
  std::array<int, longest_code + 1> of_length{};
  for (int s = 0; s < symbols; ++s) ++of_length[lengths[s]];
  of_length[0] = 0;
  std::array<unsigned, longest_code + 1> next{};
  unsigned code = 0;
  for (int bits = 1; bits <= longest_code; ++bits) {
    code = (code + static_cast<unsigned>(of_length[static_cast<std::size_t>(bits - 1)])) << 1;
    next[static_cast<std::size_t>(bits)] = code;
  }
  for (int s = 0; s < symbols; ++s) {
    const int length = lengths[s];
    if (length == 0) continue;
    unsigned c = next[static_cast<std::size_t>(length)]++, reversed = 0;
    for (int k = 0; k < length; ++k, c >>= 1) reversed = reversed << 1 | (c & 1);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

// Bits first bit first, as deflate packs them, into room the caller made.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) : out_(out) {}

  void put(std::uint32_t value, int count) {  // count at most 32
    bits_ |= std::uint64_t{value} << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      for (int k = 0; k < 4; ++k) *out_++ = static_cast<std::uint8_t>(bits_ >> (8 * k));
      bits_ >>= 32;
      filled_ -= 32;
    }
  }

  // The last byte's unused bits are zero.
  void to_byte() {
    for (; filled_ > 0; filled_ -= 8) {
      *out_++ = static_cast<std::uint8_t>(bits_);
      bits_ >>= 8;
    }
    filled_ = 0;
    bits_ = 0;
  }

  void byte(std::uint8_t b) { *out_++ = b; }  // after to_byte
  std::uint8_t* end() const { return out_; }

 private:
  std::uint8_t* out_;
  std::uint64_t bits_ = 0;
  int filled_ = 0;
};

// The block's header: the two codes' lengths, themselves in runs (RFC 1951,
// 3.2.7) in a code of their own.
void put_header(BitWriter& out, bool last, const std::uint8_t* literal_lengths, const std::uint8_t* distance_lengths) {
  int literals = literal_symbols;
  while (literals > 257 && literal_lengths[literals - 1] == 0) --literals;
  constexpr int distances = 2;
  struct Item {
    std::uint8_t symbol, extra;
  };
  std::array<Item, literal_symbols + distances> items{};
  std::size_t count = 0;
  const auto add_runs = [&](const std::uint8_t* lengths, int n) {
    for (int at = 0; at < n;) {
      const std::uint8_t length = lengths[at];
      int run = 1;
      while (at + run < n && lengths[at + run] == length) ++run;
      at += run;
      if (length == 0) {
        for (; run >= 11; run -= std::min(run, 138)) items[count++] = {18, static_cast<std::uint8_t>(std::min(run, 138) - 11)};
        if (run >= 3) items[count++] = {17, static_cast<std::uint8_t>(run - 3)}, run = 0;
      } else {
        items[count++] = {length, 0};
        for (--run; run >= 3; run -= std::min(run, 6)) items[count++] = {16, static_cast<std::uint8_t>(std::min(run, 6) - 3)};
      }
      for (; run > 0; --run) items[count++] = {length, 0};
    }
  };
  add_runs(literal_lengths, literals);
  add_runs(distance_lengths, distances);
  std::array<std::uint32_t, 19> counts{};
  for (std::size_t k = 0; k < count; ++k) ++counts[items[k].symbol];
  std::array<std::uint8_t, 19> lengths{};
  std::array<std::uint16_t, 19> codes{};
  code_lengths(counts.data(), 19, longest_length_code, lengths.data());
  canonical_codes(lengths.data(), 19, codes.data());
  constexpr std::array<int, 19> order = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  int sent = 19;
  while (sent > 4 && lengths[static_cast<std::size_t>(order[static_cast<std::size_t>(sent - 1)])] == 0) --sent;
  out.put(last ? 1 : 0, 1);
  out.put(2, 2);  // Huffman codes of the block's own
  out.put(static_cast<std::uint32_t>(literals - 257), 5);
  out.put(distances - 1, 5);
  out.put(static_cast<std::uint32_t>(sent - 4), 4);
  for (int k = 0; k < sent; ++k) out.put(lengths[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])], 3);
  for (std::size_t k = 0; k < count; ++k) {
    const Item item = items[k];
    out.put(codes[item.symbol], lengths[item.symbol]);
    if (item.symbol >= 16) out.put(item.extra, item.symbol == 16 ? 2 : item.symbol == 17 ? 3 : 7);
  }
}

struct Counter {
  std::array<std::uint32_t, literal_symbols> counts{};
  void run(std::uint8_t, std::size_t) {}
  void literals(std::uint8_t byte, std::size_t n) { counts[byte] += static_cast<std::uint32_t>(n); }
  void copy(std::size_t length) { ++counts[length_codes[length].symbol]; }
};

struct Writer {
  BitWriter& out;
  const std::uint8_t* literal_lengths;
  const std::uint16_t* literal_codes;
  std::array<std::uint32_t, longest_copy + 1> copy_bits{};  // a copy's length code, its extra bits and the distance's code
  std::array<std::uint8_t, longest_copy + 1> copy_bit_count{};
  // Adler-32 of the part as it goes: a run of n bytes b adds n b to the
  // sum, and to the sum of sums n times the sum before it and b n (n + 1) / 2.
  // Both are reduced at each block's end (reduce()): from below 2^16 they
  // stay under 2^24 and 2^40 over a block's 32 KB.
  std::uint64_t sum = 1, sum_of_sums = 0;

  void run(std::uint8_t byte, std::size_t n) {
    const std::uint64_t length = n;
    sum_of_sums += length * sum + byte * (length * (length + 1) / 2);
    sum += length * byte;
  }
  void reduce() {
    sum %= adler_modulus;
    sum_of_sums %= adler_modulus;
  }
  void literals(std::uint8_t byte, std::size_t n) {
    for (; n > 0; --n) out.put(literal_codes[byte], literal_lengths[byte]);
  }
  void copy(std::size_t length) { out.put(copy_bits[length], copy_bit_count[length]); }
};

struct Part {
  std::unique_ptr<std::uint8_t[]> bytes;  // written up to `length`
  std::size_t length = 0;
  std::uint32_t sum = 1, sum_of_sums = 0;  // the part's Adler-32, as if alone
};

// Room for any part: a literal is at most 15 bits, a copy of three or more
// bytes at most 21, and a block's header under 600 bytes.
std::size_t most_bytes(std::size_t size) { return size * 2 + (size / block_bytes + 2) * 600; }

// One part as blocks of its own codes, each made for its stretch of the
// data; all but the last part end on a byte with an empty stored block, as
// zlib's full flush does, so that the parts join as they are.
void deflate_part(const std::uint8_t* data, std::size_t size, bool last, Part& part) {
  part.bytes.reset(new std::uint8_t[most_bytes(size)]);
  BitWriter out(part.bytes.get());
  std::array<std::uint8_t, literal_symbols> literal_lengths{};
  std::array<std::uint16_t, literal_symbols> literal_codes{};
  Writer writer{out, literal_lengths.data(), literal_codes.data()};
  // Every copy is one byte back: distance code 0, and code 1 beside it, unused, for a code of two.
  const std::uint8_t distance_lengths[2] = {1, 1};
  const std::unique_ptr<std::uint32_t[]> runs(new std::uint32_t[std::min(size, block_bytes) + 1]);
  std::size_t begin = 0;
  do {
    const std::size_t end = std::min(size, begin + block_bytes);
    const std::size_t count = find_runs(data + begin, end - begin, runs.get());
    Counter counter;
    visit_runs(runs.get(), count, counter);
    counter.counts[end_of_block] = 1;
    code_lengths(counter.counts.data(), literal_symbols, longest_code, literal_lengths.data());
    canonical_codes(literal_lengths.data(), literal_symbols, literal_codes.data());
    put_header(out, last && end == size, literal_lengths.data(), distance_lengths);
    for (int length = 3; length <= longest_copy; ++length) {
      const LengthCode code = length_codes[static_cast<std::size_t>(length)];
      const int bits = literal_lengths[code.symbol];
      writer.copy_bits[static_cast<std::size_t>(length)] = literal_codes[code.symbol] | std::uint32_t{code.extra} << bits;  // then distance code 0: a 0 bit
      writer.copy_bit_count[static_cast<std::size_t>(length)] = static_cast<std::uint8_t>(bits + code.extra_bits + 1);
    }
    visit_runs(runs.get(), count, writer);
    writer.reduce();
    out.put(literal_codes[end_of_block], literal_lengths[end_of_block]);
    begin = end;
  } while (begin < size);
  if (!last) out.put(0, 3);  // an empty stored block: its header, then its lengths on a byte
  out.to_byte();
  if (!last) {
    for (std::uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) out.byte(b);
  }
  part.length = static_cast<std::size_t>(out.end() - part.bytes.get());
  part.sum = static_cast<std::uint32_t>(writer.sum);
  part.sum_of_sums = static_cast<std::uint32_t>(writer.sum_of_sums);
}

}  // namespace

std::vector<std::uint8_t> run_zlib_stream(const std::uint8_t* data, std::size_t size, int threads) {
  // Parts of a quarter of a megabyte or more, many more than the threads
  // where the data is large: a picture's parts differ in what they cost
  // (an atlas's title and margins are black, its thumbnails dense with
  // stars), and one part to a thread left fifteen threads waiting on the
  // slowest for twice as long as an even share would take.
  constexpr std::size_t least_part = std::size_t{1} << 18;
  const std::size_t count = threads > 1 ? std::max<std::size_t>(1, size / least_part) : 1;
  std::vector<Part> parts(count);
  const auto part_begin = [&](std::size_t k) { return size * k / count; };
  std::atomic<std::size_t> next{0};
  const auto deflate = [&] {
    for (std::size_t k = next++; k < count; k = next++) {
      deflate_part(data + part_begin(k), part_begin(k + 1) - part_begin(k), k + 1 == count, parts[k]);
    }
  };
  const std::size_t helpers = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(threads, 1))) - 1;
  {
    std::vector<std::thread> workers;
    for (std::size_t k = 0; k < helpers; ++k) workers.emplace_back(deflate);
    deflate();
    for (std::thread& worker : workers) worker.join();
  }
  // A 32 KB window and the fastest level's flag, as zlib heads a stream at level 1.
  std::vector<std::uint8_t> stream = {0x78, 0x01};
  std::size_t length = stream.size() + 4;
  for (const Part& part : parts) length += part.length;
  stream.reserve(length);
  // The parts' Adler-32s joined: the sums of sums of a later part gain its
  // length times the sum before it (less the sum's starting 1).
  std::uint64_t sum = 1, sum_of_sums = 0;
  for (std::size_t k = 0; k < count; ++k) {
    stream.insert(stream.end(), parts[k].bytes.get(), parts[k].bytes.get() + parts[k].length);
    const std::uint64_t n = (part_begin(k + 1) - part_begin(k)) % adler_modulus;
    sum_of_sums = (sum_of_sums + parts[k].sum_of_sums + n * ((sum + adler_modulus - 1) % adler_modulus)) % adler_modulus;
    sum = (sum + parts[k].sum + adler_modulus - 1) % adler_modulus;
  }
  const std::uint32_t check = static_cast<std::uint32_t>(sum_of_sums << 16 | sum);
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<std::uint8_t>(check >> shift));
  return stream;
}

}  // namespace torvan
