#pragma once

#include <string>
#include <vector>

#include "app/options.h"

namespace torvan {

// A file the program reads and must not replace: the answer file, or the
// file standard input comes from. `descriptor` is -1 when it is known by name.
struct NamedInput {
  std::string what;  // "the answer file ring.txt"
  std::string path;
  int descriptor = -1;
};

// Two outputs that would replace one file, or an output that would replace
// an input: the message naming both, or empty when every output is a file of
// its own. Only what is on disk now is looked at; nothing is created.
std::string find_output_clash(const std::vector<NamedOutput>& outputs, const std::vector<NamedInput>& inputs);

}  // namespace torvan
