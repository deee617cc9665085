// The example encounters that come with the program, by name: their answer
// files lie in a folder found beside the program, as each way of having it
// lays them out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvan {

struct Example {
  std::string_view name;         // the answer file is NAME.txt
  std::string_view description;  // one line
};

// Every example, the title screen's three samples, the gallery and the passages.
const std::vector<Example>& examples();

// The folders an example is looked for in, in turn, for a program in
// `program_folder`: its own examples/ (the Windows zip, and the build tree,
// which links the sources' folder there), then the install prefix's
// share/torvan/examples.
std::vector<std::string> example_folders(const std::string& program_folder);

// The answer file of example `name` in the first of `folders` that holds
// it; nothing for a name that is no example or whose file is nowhere.
std::optional<std::string> find_example(std::string_view name, const std::vector<std::string>& folders);

// "ring        an equal mass falls through the disc ...", a line each.
std::string example_list();

}  // namespace torvan
