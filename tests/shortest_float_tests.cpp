// The printf-and-strtof way to the shortest text of a single (the page's,
// whose library has no floating-point to_chars) against the C++ library's
// to_chars: the dump must be the same file in the page as on the desktop.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/shortest_float.h"

namespace torvan {
namespace {

std::string library_text(float value) {
  char buffer[64];
  return {buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr};
}

std::string portable_text(float value) {
  char buffer[64];
  return {buffer, write_shortest_float_portable(buffer, value)};
}

TEST(ShortestFloat, PortableTextIsTheLibrarys) {
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 0.34f, -0.34f, 7.5f, 35.0f, 1e-4f, 1e-5f, 123456.0f,
                               1234567.0f, 1e7f, 1e16f, 1e20f, 3.0e38f, 123456789.0f, 0.001f, 16384.0f,
                               std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::lowest(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  // Beside every power of two the interval that reads back is lopsided.
  for (std::uint32_t exponent = 0; exponent < 255; ++exponent) {
    for (std::uint32_t offset : {0u, 1u, 0x7FFFFFu}) values.push_back(std::bit_cast<float>((exponent << 23) | offset));
  }
  std::mt19937 random(23);
  for (int i = 0; i < 40000; ++i) values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
  // The range of a run's coordinates and velocities, more densely.
  std::uniform_real_distribution<float> coordinate(-200.0f, 200.0f);
  for (int i = 0; i < 20000; ++i) values.push_back(coordinate(random));
  int differing = 0;
  for (float v : values) {
    const std::string expected = library_text(v);
    if (portable_text(v) != expected && ++differing <= 10) {
      ADD_FAILURE() << "0x" << std::hex << std::bit_cast<std::uint32_t>(v) << ": " << portable_text(v)
                    << " where to_chars gives " << expected;
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace torvan
