// Writing numbers onto the screen through a picture. An output is an object
// the caller holds: it begins when it is made (start_picture_output) and ends
// with it (end_picture_output); each write_formatted writes the literals
// before the next field, the value in that field and the literals after it.
// Characters go to the screen one at a time at the cursor, with no fit check,
// in the current colour.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/numeric_value.h"
#include "base/picture_format.h"

namespace torvan {

class DisplaySurface;

class PictureOutput {
 public:
  // Through a picture parsed beforehand, which must outlive the output; this
  // is the form for the step loop, since it allocates nothing.
  PictureOutput(DisplaySurface& screen, const PictureFormat& picture);
  // Through a picture given as text, parsed here.
  PictureOutput(DisplaySurface& screen, std::string_view picture);
  PictureOutput(const PictureOutput&) = delete;
  PictureOutput& operator=(const PictureOutput&) = delete;

  // A picture without a field, or with a field wider than any value can
  // fill, cannot serve: "Illegal function call".
  void write_formatted(NumericValue value);

 private:
  void write_literals();

  DisplaySurface& screen_;
  PictureFormat parsed_;  // used only when the picture came as text
  const PictureFormat& picture_;
  std::size_t position_ = 0;  // the next element of the picture to process
};

}  // namespace torvan
