/*
 * Compares files by identity rather than by path text: each output against the outputs before it,
 * then against the inputs, stopping at the first match.
 */
#include "app/output_clash.h"

#include "capture/output_file.h"

namespace torvan {

std::string find_output_clash(const std::vector<NamedOutput>& outputs, const std::vector<NamedInput>& inputs) {
  std::vector<FileIdentity> seen;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const FileIdentity identity = identify_output(outputs[i].path);
    const std::string named = outputs[i].option + " " + outputs[i].path;
    // Each pass adds one identity, so seen[j] belongs to outputs[j].
    for (std::size_t j = 0; j < seen.size(); ++j) {
      if (seen[j] == identity) {
        return outputs[j].option + " " + outputs[j].path + " and " + named + " are the same file";
      }
    }
    seen.push_back(identity);
    for (const NamedInput& input : inputs) {
      FileIdentity read;
      // An open input that cannot be identified, or a named one that does not exist, is passed
      // over.
      if (input.descriptor >= 0 ? identify_open_file(input.descriptor, read)
                                : (read = identify_output(input.path)).exists) {
        if (read == identity) return named + " would replace " + input.what;
      }
    }
  }
  return "";
}

}  // namespace torvan
