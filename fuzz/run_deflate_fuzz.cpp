// The coder of runs: zlib's inflater gives back exactly the data, whatever
// its runs. The input is read as pairs of a byte and a run length (in
// runs of up to 1024 bytes, so that a few kilobytes of input reach the
// long copies and, past half a megabyte, the threads' parts); its first
// byte says how many threads share the work.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/run_deflate.h"
#include "fuzz/fuzz_check.h"

using namespace torvan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int threads = data[0] % 4 + 1;
  std::vector<std::uint8_t> bytes;
  for (std::size_t k = 1; k + 1 < size; k += 2) {
    const std::size_t length = data[k + 1] < 128 ? data[k + 1] % 4 + 1 : (data[k + 1] - 127) * 8;
    bytes.insert(bytes.end(), length, data[k]);
  }
  const std::vector<std::uint8_t> stream = run_zlib_stream(bytes.data(), bytes.size(), threads);
  std::vector<std::uint8_t> back(bytes.size() + 1);
  uLongf back_size = static_cast<uLongf>(back.size());
  uLong used = static_cast<uLong>(stream.size());
  FUZZ_CHECK(uncompress2(back.data(), &back_size, stream.data(), &used) == Z_OK);
  FUZZ_CHECK(used == stream.size());
  back.resize(back_size);
  FUZZ_CHECK(back == bytes);
  return 0;
}
