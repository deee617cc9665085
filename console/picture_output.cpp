/*
 * Writes each number into the next field of a picture, together with the literals around it.
 * position_ carries the place in the picture from one write_formatted to the next, so successive
 * values fill successive fields and start over after the last.
 */
#include "console/picture_output.h"

#include "base/fatal_error.h"
#include "screen/display_surface.h"

namespace torvan {
namespace {

[[noreturn]] void picture_cannot_serve() {
  raise_fatal_error(error_number::illegal_function_call, where::write_formatted);
}

}  // namespace

PictureOutput::PictureOutput(DisplaySurface& screen, const PictureFormat& picture)
    : screen_(screen), picture_(picture) {}

// parsed_ is declared before picture_ and so is filled before the reference is bound to it.
PictureOutput::PictureOutput(DisplaySurface& screen, std::string_view picture)
    : screen_(screen), parsed_(parse_picture(picture)), picture_(parsed_) {}

void PictureOutput::write_literals() {
  const auto& elements = picture_.elements;
  while (position_ < elements.size() && !elements[position_].is_field) {
    screen_.put_char(static_cast<std::uint8_t>(elements[position_++].literal));
  }
}

void PictureOutput::write_formatted(NumericValue value) {
  const auto& elements = picture_.elements;
  if (elements.empty()) picture_cannot_serve();
  // Past the last field the picture is used again from its start.
  if (position_ == elements.size()) position_ = 0;

  // Prints something only at the start of the picture, since each write also puts out the literals
  // behind its field.
  write_literals();
  // A field always follows here unless the picture has none.
  if (position_ == elements.size()) picture_cannot_serve();

  const NumericField& field = elements[position_++].field;
  // The point takes a place too: three positions, a point and two decimals make 6.
  if (field.positions_before_point + (field.has_point ? 1 : 0) + field.decimals > widest_field) {
    picture_cannot_serve();
  }
  const FieldText text = format_in_field(field, value);
  for (char c : text.view()) screen_.put_char(static_cast<std::uint8_t>(c));
  write_literals();
}

}  // namespace torvan
