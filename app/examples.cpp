/*
 * Keeps the table of examples and finds a name's answer file by trying the folders in order. The
 * caller gets the folders from example_folders and hands them to find_example, which tests each
 * file by opening it; the table also gives the listing its lines.
 */
#include "app/examples.h"

#include <fstream>

#include "app/answer_file.h"

namespace torvan {

const std::vector<Example>& examples() {
  // Built on the first call and kept until the program ends, so the reference and the views into
  // the literals stay valid.
  static const std::vector<Example> all = {
      {"ring", "an equal mass falls through the disc beside its centre: a ring (100 steps)"},
      {"bridge", "a light intruder passes the disc: a bridge of stars to it (200 steps)"},
      {"whirlpool", "a light mass passing over the disc tears it into a spiral (300 steps)"},
      {"prograde", "an equal mass on a parabolic pass turning with the disc: bridge and tail (300 steps)"},
      {"retrograde", "the same pass against the disc: a lopsided oval (350 steps)"},
      {"plunge", "an equal mass falls straight through the centre: an expanding ring (160 steps)"},
      {"polar", "a pass over the poles: the disc is warped out of its plane (350 steps)"},
      {"capture", "a heavy intruder takes a cloud of captured stars away (300 steps)"},
      {"merger", "a light intruder on a bound orbit falls back again and again (450 steps)"},
      {"passage-direct", "a passage going round with the disc's stars: about 38% stay bound (250 steps)"},
      {"passage-retrograde", "the same passage against them: about 81% stay bound (250 steps)"},
  };
  return all;
}

// Folders joined with '/', which Windows takes too; the names stay UTF-8
// as the program keeps every name.
std::vector<std::string> example_folders(const std::string& program_folder) {
  return {program_folder + "/examples", program_folder + "/../share/torvan/examples"};
}

std::optional<std::string> find_example(std::string_view name, const std::vector<std::string>& folders) {
  bool known = false;
  for (const Example& example : examples()) known = known || example.name == name;
  // A name outside the table never becomes part of a path: "../x" ends here, before any folder is
  // looked in.
  if (!known) return std::nullopt;
  for (const std::string& folder : folders) {
    const std::string file = folder + "/" + std::string(name) + ".txt";
    std::ifstream in;
    std::string why;
    // The stream closes at the end of each turn; only the path is handed back.
    if (open_answer_file(file, in, why)) return file;
  }
  return std::nullopt;
}

std::string example_list() {
  std::string text;
  for (const Example& example : examples()) {
    std::string name(example.name);
    // The longest name, passage-retrograde, has 18 characters, so 20 leaves two spaces before its
    // description. A name of 20 would touch the description and a longer one would be cut.
    name.resize(20, ' ');
    text += name + std::string(example.description) + "\n";
  }
  return text;
}

}  // namespace torvan
