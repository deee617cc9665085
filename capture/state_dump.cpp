/*
 * Writes simulation states as CSV rows under a heading of comment lines. The heading goes first,
 * then any number of blocks, then finish, which may add a comment before it commits the file. Rows
 * are put together in Row, and numbers go through write_shortest_float so that they read back
 * exactly. Each writing method returns true without doing anything when no file is open, and on an
 * error goes through failed, which discards the file.
 */
#include "capture/state_dump.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/shortest_float.h"

namespace torvan {
namespace {

// The order of the columns must match the calls in write_block: name or number, body(), mass, and
// the step that put() adds.
constexpr const char* header_row = "body,x,y,z,vx,vy,vz,mass,step\n";

// A row is built in a fixed buffer and written at once: no allocation per
// row, and a row never ends up half in the file.
class Row {
 public:
  // None of the appending methods checks for room, so a new column means counting the buffer's
  // size again.
  void text(std::string_view t) {
    std::memcpy(end_, t.data(), t.size());
    end_ += t.size();
  }
  void number(float value) { end_ = write_shortest_float(end_, value); }
  void whole(int value) { end_ = std::to_chars(end_, buffer_ + sizeof buffer_, value).ptr; }
  void comma() { *end_++ = ','; }
  // Begins with a comma, because the row's name is already there, and ends with one, ready for the
  // mass.
  void body(const Vec3& position, const Vec3& velocity) {
    for (float v : {position.x, position.y, position.z, velocity.x, velocity.y, velocity.z}) {
      comma();
      number(v);
    }
    comma();
  }
  bool put(std::FILE* file, int step) {
    comma();
    whole(step);
    *end_++ = '\n';
    const std::size_t length = static_cast<std::size_t>(end_ - buffer_);
    // Reset before the write, so the Row is ready for the next line whether or not this one
    // succeeds.
    end_ = buffer_;
    return std::fwrite(buffer_, 1, length, file) == length;
  }

 private:
  // Nine fields of at most 15 characters each and their separators.
  char buffer_[192];
  // Points into the object's own buffer, so a copied Row would go on writing into the first one's.
  char* end_ = buffer_;
};

}  // namespace

// The view looks into the caller's buffer and is good only as long as that is. Its length marks
// the end, not a closing null, which is why it is printed with %.*s.
std::string_view shortest_text(float value, char (&buffer)[32]) {
  return {buffer, static_cast<std::size_t>(write_shortest_float(buffer, value) - buffer)};
}

bool StateDump::write_heading(const SimulationState& state, std::string& why) {
  std::FILE* f = file_.stream();
  if (f == nullptr) return true;
  const SimulationParameters& p = state.parameters;
  const auto singles = [f](const char* name, std::initializer_list<float> values) {
    std::fprintf(f, "# %s", name);
    for (float v : values) {
      char buffer[32];
      const std::string_view text = shortest_text(v, buffer);
      std::fprintf(f, " %.*s", static_cast<int>(text.size()), text.data());
    }
    std::fputc('\n', f);
  };
  std::fputs("# torvan 1.0.0: the state of a run, every value exactly as the simulation stored it\n", f);
  std::fprintf(f, "# ring_count %d\n# stars_per_ring %d\n", int{p.ring_count}, int{p.stars_per_ring});
  singles("mass_ratio", {p.mass_ratio});
  singles("initial_position", {p.initial_position.x, p.initial_position.y, p.initial_position.z});
  singles("initial_velocity", {p.initial_velocity.x, p.initial_velocity.y, p.initial_velocity.z});
  std::fprintf(f, "# step_count %d\n", int{p.step_count});
  singles("softening", {state.softening});
  // Named only when asked for, so that a dump of the program's own run is as it always was.
  if (state.substeps != 1) std::fprintf(f, "# substeps %d\n", int{state.substeps});
  if (state.phase != 0.0f) singles("phase", {state.phase});
  std::fputs(header_row, f);
  // One check covers all the lines above, since a stream's error flag stays set until it is
  // cleared.
  if (std::ferror(f) != 0) return failed(why);
  return true;
}

bool StateDump::write_block(const SimulationState& state, std::string& why) {
  std::FILE* f = file_.stream();
  if (f == nullptr) return true;
  Row row;
  const int step = state.step;
  bool written = true;
  for (const auto& [name, centre] : {std::pair<std::string_view, const PointMass*>{"target", &state.target},
                                     {"intruder", &state.intruder}}) {
    row.text(name);
    row.body(centre->position, centre->velocity);
    row.number(centre->mass);
    // put stands on the left of &&, so it still runs after an earlier failure and empties the
    // buffer for the next row.
    written = row.put(f, step) && written;
  }
  const StarField& s = state.stars;
  // Stars are counted from 1 in both the arrays and the file, and element 0 is not written.
  for (std::int16_t k = 1; k <= state.star_count; ++k) {
    row.whole(k);
    row.body({s.x[k], s.y[k], s.z[k]}, {s.vx[k], s.vy[k], s.vz[k]});
    written = row.put(f, step) && written;
  }
  if (!written || std::ferror(f) != 0) return failed(why);
  return true;
}

bool StateDump::finish(std::string_view closing_comment, std::string& why) {
  std::FILE* f = file_.stream();
  if (f == nullptr) return true;
  // The text goes out after a single #, so it must be one line to remain a comment.
  if (!closing_comment.empty()) {
    std::fprintf(f, "# %.*s\n", static_cast<int>(closing_comment.size()), closing_comment.data());
    if (std::ferror(f) != 0) return failed(why);
  }
  return file_.commit(why);
}

bool StateDump::failed(std::string& why) {
  // Read before discard, which could change errno.
  why = std::strerror(errno != 0 ? errno : EIO);
  file_.discard();
  return false;
}

}  // namespace torvan
