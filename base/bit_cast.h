// std::bit_cast, also where the C++ library lacks it (the browser's libc++ 13):
// both compilers have the builtin that the library's version is made of.
#pragma once

#include <type_traits>

namespace torvan {

template <class To, class From>
  requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

}  // namespace torvan
