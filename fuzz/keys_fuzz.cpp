// Key translation and the code page: any key press gives nothing, a control
// character or an extended key; typed UTF-8 becomes code-page-437 bytes that,
// written back as UTF-8, come out again unchanged; and the code page's two
// directions agree.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/code_page_437.h"
#include "fuzz/fuzz_check.h"
#include "keyboard/keymap.h"

using namespace torvan;

namespace {

std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  KeyPress press;
  press.key = static_cast<PhysicalKey>(data[0] % (static_cast<int>(PhysicalKey::backslash) + 1));
  press.letter = static_cast<char>('a' + data[1] % 26);
  press.digit = data[1] % 10;
  press.function_number = 1 + data[1] % 12;
  press.shift = (data[2] & 1) != 0;
  press.ctrl = (data[2] & 2) != 0;
  press.alt = (data[2] & 4) != 0;
  const KeyText key = translate_key(press);
  FUZZ_CHECK(key.length <= 2);
  if (key.is_character()) FUZZ_CHECK(key.code() < 32 || key.code() == 127);  // Ctrl+Backspace is DEL
  if (key.is_extended()) FUZZ_CHECK(key.code() == 0);
  if (press.key == PhysicalKey::other) FUZZ_CHECK(key.empty());

  const char32_t from_byte = cp437_to_unicode(data[3]);
  if (data[3] >= 32) FUZZ_CHECK(unicode_to_cp437(from_byte) == data[3]);

  const std::string_view typed(reinterpret_cast<const char*>(data + 4), size - 4);
  const std::vector<std::uint8_t> bytes = typed_text_to_cp437(typed);
  FUZZ_CHECK(bytes.size() <= typed.size());
  std::string written;
  for (std::uint8_t b : bytes) written += utf8_of(cp437_to_unicode(b));
  FUZZ_CHECK(typed_text_to_cp437(written) == bytes);
  return 0;
}
