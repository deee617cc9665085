// Windows takes file names in wide characters; the program keeps them in
// UTF-8, as they come from the command line and go into messages.
#pragma once

#include <string>

namespace torvan {

std::wstring wide_path(const std::string& path);
std::string utf8_path(const std::wstring& path);

// The folder the program's own file lies in, in UTF-8: the zip's files lie
// beside it, wherever it was unpacked.
std::string program_folder();

}  // namespace torvan
