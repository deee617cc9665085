// Windows takes file names in wide characters; the program keeps them in
// UTF-8, as they come from the command line and go into messages.
#pragma once

#include <string>

namespace torvan {

std::wstring wide_path(const std::string& path);
std::string utf8_path(const std::wstring& path);

}  // namespace torvan
