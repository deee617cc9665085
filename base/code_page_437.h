#pragma once

#include <cstdint>
#include <optional>

namespace torvan {

// The Unicode character that a code-page-437 byte is drawn as; codes below 32
// and 127 are their graphic forms (smileys, arrows, the house).
char32_t cp437_to_unicode(std::uint8_t code);

// The byte that stands for a Unicode character, if code page 437 has one.
std::optional<std::uint8_t> unicode_to_cp437(char32_t character);

}  // namespace torvan
