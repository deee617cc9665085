/*
 * Converts paths between UTF-8 and Windows wide strings and finds the folder of the running
 * program. Both conversions call the system twice, first for the length and then to fill a string
 * of that size; an empty path returns early because the system rejects a length of zero.
 */
#include "base/wide_path.h"

#include <windows.h>

namespace torvan {

std::wstring wide_path(const std::string& path) {
  if (path.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
  return wide;
}

std::string utf8_path(const std::wstring& path) {
  if (path.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), narrow.data(), length, nullptr,
                      nullptr);
  return narrow;
}

std::string program_folder() {
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    // A return equal to the buffer size means the name was cut off, so the buffer doubles and the
    // call is repeated.
    if (length < program.size()) {
      program.resize(length);
      break;
    }
    program.resize(program.size() * 2);
  }
  const std::size_t slash = program.find_last_of(L"\\/");
  return slash == std::wstring::npos ? "." : utf8_path(program.substr(0, slash));
}

}  // namespace torvan
