// Keystrokes from the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "base/key_text.h"

namespace torvan::fuzz {

// The keys of a byte string: a zero byte and the byte after it make an
// extended key, any other byte is a character key.
inline std::deque<KeyText> keys_of(const std::uint8_t* data, std::size_t size) {
  std::deque<KeyText> keys;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && i + 1 < size) {
      keys.push_back(KeyText::extended(data[++i]));
    } else {
      keys.push_back(KeyText::character(data[i]));
    }
  }
  return keys;
}

}  // namespace torvan::fuzz
