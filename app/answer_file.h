#pragma once

#include <fstream>
#include <string>

namespace torvan {

// Opens a file of answer lines for reading. False, with the system's reason
// in `why`, when it cannot be read: missing, unreadable, or a folder (which
// the stream library would open and then read nothing from).
bool open_answer_file(const std::string& path, std::ifstream& in, std::string& why);

}  // namespace torvan
