/*
 * Turns a sweep's text into a grid of cells, each with its answer lines, substeps and phases. A
 * first pass over the lines gathers the base, the varied quantities and the settings in whatever
 * order they come; names are checked against the kind of base only after it, and then the cells
 * are built one by one. A cell starts from a fresh copy of the base, either orbit elements or the
 * six lines of an answer file, and has its own values put in. The first fault ends the work with a
 * message. The description and the answer file are both read through one size-limited file reader.
 */
#include "sweep/sweep_description.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>

#include "base/fatal_error.h"
#include "console/numeric_line.h"
#include "sweep/cell_run.h"
#include "sim/orbit_answers.h"
#include "sim/time_step.h"
#include "sim/simulation_state.h"

namespace torvan {
namespace {

constexpr int most_values = 1000;   // of one quantity
constexpr int most_cells = 100000;  // of a sweep
constexpr int max_phases = 64;      // runs of one cell
// Far above any description or answer file, and read in a moment.
constexpr std::size_t most_description_bytes = std::size_t{1} << 20;
constexpr std::size_t most_line_bytes = 65536;  // as an answer file's

// Cutting '\r' too makes a file with CRLF line ends read like any other, since std::getline leaves
// that byte on the line.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Empty parts are kept, so there is at least one part and the callers can go by their number:
// "1,,2" gives "1", "" and "2", and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(trimmed(text.substr(start, at == std::string::npos ? std::string::npos : at - start)));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The whole text must be used up, so "12x" is refused, and the finite test refuses "inf", "nan"
// and numbers too large for a double. `value` may be overwritten even when the result is false.
bool is_number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

bool whole_valued(const std::string& name) {
  return name == "rings" || name == "stars" || name == "steps" || name == "substeps";
}

// Not an answer but how the cell's run takes its steps.
constexpr const char* substeps_name = "substeps";

// "N is not a power of two from 1 to 64", or nothing for a number of substeps a run may take.
std::optional<std::string> substeps_error(const std::string& text, int& substeps) {
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || end != text.c_str() + text.size() || !valid_substeps(n)) {
    return "substeps is a power of two from 1 to " + std::to_string(max_substeps) + ", not '" + text + "'";
  }
  // Written only once the text is accepted, so a refused one leaves the caller's number alone.
  substeps = static_cast<int>(n);
  return std::nullopt;
}

// Where an answer-file base keeps each name: the line, and the component
// within it (-1: the whole line).
struct AnswerPlace {
  const char* name;
  int line;
  int component;
};
// Lines and components count from 0: y0 is the middle number of the fourth line. The three
// position components share one line, and so do the three of the velocity.
constexpr AnswerPlace answer_places[] = {
    {"rings", 0, -1}, {"stars", 1, -1}, {"mass-ratio", 2, -1}, {"x0", 3, 0}, {"y0", 3, 1}, {"z0", 3, 2},
    {"vx0", 4, 0},    {"vy0", 4, 1},    {"vz0", 4, 2},         {"steps", 5, -1},
};

// Null for a name outside the table, which is how a quantity that an answer-file base cannot vary
// is found out.
const AnswerPlace* answer_place(const std::string& name) {
  for (const AnswerPlace& p : answer_places) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

// Empty when a run takes the line as answer `k` (from 0), else why it is refused.
std::string refusal(std::size_t k, const std::string& line) {
  const LineConversion read = convert_numeric_line(line, answer_kinds[k]);
  if (read.accepted) return "";
  std::string why = "answer " + std::to_string(k + 1) + " '" + line + "' is refused";
  if (read.message != 0) why += ": " + std::string(fatal_message(read.message));
  // The form asked for follows the answer's place: three kinds mean a vector, the third answer (k
  // == 2) is the mass ratio, and the rest are whole numbers.
  return why + " (" + (answer_kinds[k].size() == 3 ? "three numbers" : k == 2 ? "a number" : "a whole number") + ")";
}

// The shortest text that reads back as the same double, so that a range's
// values that differ are written differently.
std::string number_text(double value) {
  char text[40];
  // std::to_chars writes no terminating zero, so the string is ended by the pointer it returns.
  // The shortest form of a double takes well under 40 characters.
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The values of "FROM:TO:COUNT" or "A, B, C"; false with the reason.
bool read_values(const std::string& name, const std::string& text, std::vector<std::string>& values,
                 std::string& error) {
  // The number of colons decides the form: two make a range, none a list, and any other number is
  // refused.
  const std::vector<std::string> range = split(text, ':');
  double number = 0.0;
  if (range.size() == 3) {
    double from = 0.0, to = 0.0, count = 0.0;
    // The count is tested while still a double, so that one far too large for an int is refused
    // before the cast below.
    if (!is_number(range[0], from) || !is_number(range[1], to) || !is_number(range[2], count) ||
        count != std::floor(count) || count < 1 || count > most_values) {
      error = "a range is FROM:TO:COUNT, two numbers and a count from 1 to 1000, not '" + text + "'";
      return false;
    }
    const int n = static_cast<int>(count);
    for (int k = 0; k < n; ++k) {
      // Both ends are included: 0:1:5 gives 0, 0.25, 0.5, 0.75 and 1. A count of 1 gives FROM
      // alone, which also avoids dividing by n - 1 = 0.
      values.push_back(number_text(n == 1 ? from : from + (to - from) * k / (n - 1)));
    }
  } else if (range.size() == 1) {
    // Counted before anything is made of them.
    if (std::count(text.begin(), text.end(), ',') >= most_values) {
      error = "more than 1000 values";
      return false;
    }
    values = split(text, ',');
    if (values.size() > static_cast<std::size_t>(most_values)) {
      error = "more than 1000 values";
      return false;
    }
  } else {
    error = "a range is FROM:TO:COUNT, not '" + text + "'";
    return false;
  }
  // A range's values are checked as well as a list's: stars = 1:4:3 is refused because its middle
  // value is 2.5. An empty list arrives here as one empty text and is refused as no number.
  for (const std::string& v : values) {
    if (!is_number(v, number)) {
      error = name + " takes numbers, not '" + v + "'";
      return false;
    }
    if (whole_valued(name) && number != std::floor(number)) {
      error = name + " takes whole numbers, not " + v;
      return false;
    }
  }
  return true;
}

}  // namespace

bool parse_sweep_description(const std::string& text, const std::string& name, const std::string& folder,
                             SweepDescription& d, std::string& error) {
  // Whatever the caller's description held is dropped first. After a failure it may be partly
  // filled, so it is of use only when the result is true.
  d = SweepDescription{};
  d.record = text;
  std::optional<std::string> orbit;
  std::vector<std::string> base_lines;
  bool has_base = false;
  int base_line = 0;
  int map_line = 0;
  int substeps = 1;
  int phases = 1;
  // Returns false so that a caller can report and leave in one statement. `why` may be `error`
  // itself, since the whole message is built before it is assigned.
  auto fail = [&](int line, const std::string& why) {
    error = name + ":" + std::to_string(line) + ": " + why;
    return false;
  };

  std::istringstream lines(text);
  std::string raw;
  for (int number = 1; std::getline(lines, raw); ++number) {
    if (raw.size() > most_line_bytes) return fail(number, "a line longer than 65536 bytes");
    const std::string line = trimmed(raw);
    // Tabs and bytes above 127 pass. The casts matter where char is signed: there a byte of UTF-8
    // text is negative and would count as below 32.
    for (const char c : line) {
      if ((static_cast<unsigned char>(c) < 32 && c != '\t') || c == 127) {
        char code[8];
        std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
        return fail(number, std::string("a control character (byte ") + code + ") in the line");
      }
    }
    if (line.empty() || line[0] == '#') continue;
    // The first '=' divides the line, so a value, such as a file's name, may hold others.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return fail(number, "a line is 'base = FILE', 'orbit = LIST', "
                                                         "'vary NAME = VALUES', 'map = SHARE', 'substeps = N' or "
                                                         "'phases = K', "
                                                         "not '" + line + "'");
    const std::string key = trimmed(line.substr(0, equals));
    const std::string value = trimmed(line.substr(equals + 1));
    if (key == "base" || key == "orbit") {
      if (has_base || orbit) return fail(number, "one base encounter only (base = or orbit =)");
      base_line = number;
      if (key == "orbit") {
        // Parsed here so that a bad list is reported at its own line. Only the text is kept, and
        // it is read again once all lines are in.
        OrbitElements elements;
        if (!parse_orbit_list(value, elements, error)) return fail(number, error);
        orbit = value;
      } else {
        has_base = true;
        if (value.find('\t') != std::string::npos) return fail(number, "a tab in the answer file's path");
        // A relative path starts from the description's folder: "start.txt" in "sweeps" becomes
        // "sweeps/start.txt". One that begins with '/' is taken as it stands, and with no folder
        // it is left to the current directory.
        const std::string path = !value.empty() && value[0] != '/' && !folder.empty() ? folder + "/" + value : value;
        std::string content, why;
        if (value.empty() || !read_regular_file(path, most_description_bytes, content, why)) {
          return fail(number, "the answer file " + value + " " + why);
        }
        // The answer file's content joins the record, so that an edit to that file alone also
        // shows as a change. An orbit base needs no such step, its list being in the text already.
        d.record += "\n# " + value + ":\n" + content;
        std::istringstream answer_lines(content);
        std::string answer;
        // Lines after the sixth are not used as answers, though the record has them.
        while (base_lines.size() < 6 && std::getline(answer_lines, answer)) {
          if (!answer.empty() && answer.back() == '\r') answer.pop_back();
          base_lines.push_back(answer);
        }
        if (base_lines.size() < 6) return fail(number, "the answer file " + value + " has fewer than six lines");
        // A UTF-8 byte order mark at the start of the file would otherwise stand before the first
        // number.
        if (base_lines[0].starts_with("\xEF\xBB\xBF")) base_lines[0].erase(0, 3);
      }
    } else if (key.starts_with("vary ") || key.starts_with("vary\t")) {
      SweepQuantity q;
      // The key is already trimmed, so "vary" without a name fails the test above and ends as an
      // unknown line. Cutting four characters leaves the blank, which trimming removes.
      q.name = trimmed(key.substr(4));
      q.line = number;
      if (d.quantities.size() == 2) return fail(number, "two varied quantities at most");
      for (const SweepQuantity& other : d.quantities) {
        if (other.name == q.name) return fail(number, q.name + " is varied twice");
      }
      if (!read_values(q.name, value, q.values, error)) return fail(number, error);
      if (q.name == substeps_name) {
        // Checked here because the cells' loop takes these values without looking at the result.
        // This is stricter than the whole-number test: "4.0" passes that one but is refused here,
        // as std::strtol stops at the point.
        for (const std::string& v : q.values) {
          int n = 1;
          if (const auto why = substeps_error(v, n)) return fail(number, *why);
        }
        d.step_columns = true;
      }
      d.quantities.push_back(q);
    } else if (key == "phases") {
      char* end = nullptr;
      // A number too large for a long comes back as the largest long, so the upper limit refuses
      // it too.
      const long k = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || end != value.c_str() + value.size() || k < 2 || k > max_phases) {
        return fail(number, "phases is a whole number from 2 to " + std::to_string(max_phases) + ", not '" + value + "'");
      }
      phases = static_cast<int>(k);
      d.step_columns = true;
    } else if (key == substeps_name) {
      if (const auto why = substeps_error(value, substeps)) return fail(number, *why);
      d.step_columns = true;
    } else if (key == "map") {
      bool known = false;
      for (const char* share : sweep_shares) known = known || value == share;
      if (!known) return fail(number, "the map shows bound, captured, pair or escaping, not '" + value + "'");
      d.map_share = value;
      map_line = number;
    } else {
      return fail(number, "unknown line '" + key + "'");
    }
  }
  (void)map_line;
  if (!has_base && !orbit) {
    error = name + ": no base encounter (base = ANSWER-FILE or orbit = LIST)";
    return false;
  }
  if (d.quantities.empty()) {
    error = name + ": nothing varied (vary NAME = FROM:TO:COUNT or vary NAME = A, B, C)";
    return false;
  }
  // Left until every line is read, because the base that decides which names are valid may stand
  // below the vary lines. Substeps can be varied over either kind of base.
  for (const SweepQuantity& q : d.quantities) {
    if (q.name == substeps_name) continue;
    if (orbit ? !is_orbit_name(q.name) : answer_place(q.name) == nullptr) {
      return fail(q.line, orbit ? "unknown orbit element '" + q.name + "'"
                                : "an answer-file base varies rings, stars, mass-ratio, x0, y0, z0, vx0, vy0, vz0 "
                                  "or steps, not '" + q.name + "'");
    }
  }
  // With one quantity there is a single column, and the indexing below comes down to the cell's
  // number. Two quantities of at most 1000 values give at most 1000000, so the product cannot
  // overflow before it is compared.
  const std::size_t columns = d.quantities.size() == 2 ? d.quantities[1].values.size() : 1;
  const std::size_t count = d.quantities[0].values.size() * columns;
  if (count > static_cast<std::size_t>(most_cells)) return fail(d.quantities.back().line, "more than 100000 cells");

  // Too many stars in the base itself is the base's line's fault, not a cell's.
  OrbitElements base_elements;  // each cell's start, the base's list read once
  if (orbit) {
    bool varies_stars = false;
    for (const SweepQuantity& q : d.quantities) varies_stars = varies_stars || q.name == "rings" || q.name == "stars";
    // This list was accepted when its line was read, so the result is not looked at. The product
    // below is taken in 64 bits, since two ints could overflow one.
    parse_orbit_list(*orbit, base_elements, error);
    if (!varies_stars && std::int64_t{base_elements.rings} * base_elements.stars > max_star_count) {
      return fail(base_line, std::to_string(base_elements.rings) + " rings of " + std::to_string(base_elements.stars) +
                                 " stars are more than 16384 stars");
    }
  }
  for (std::size_t c = 0; c < count; ++c) {
    SweepCell cell;
    // With 3 and 4 values, columns is 4 and cell 6 takes the first quantity's value 1 and the
    // second's value 2, counted from 0. The sweep's pictures find a cell by the same order.
    cell.values.push_back(d.quantities[0].values[c / columns]);
    if (d.quantities.size() == 2) cell.values.push_back(d.quantities[1].values[c % columns]);
    cell.substeps = substeps;
    cell.phases = phases;
    // A varied substeps replaces the number given by a `substeps =` line.
    for (std::size_t k = 0; k < cell.values.size(); ++k) {
      if (d.quantities[k].name == substeps_name) substeps_error(cell.values[k], cell.substeps);
    }
    std::string cell_name;
    for (std::size_t k = 0; k < cell.values.size(); ++k) {
      cell_name += (k > 0 ? "," : "") + d.quantities[k].name + "=" + cell.values[k];
    }
    // A start that fails may come from the two values together, so it is reported at the last
    // varied quantity's line; a value refused by itself is reported at its own.
    const int line = d.quantities[cell.values.size() - 1].line;
    if (orbit) {
      OrbitElements elements = base_elements;
      for (std::size_t k = 0; k < cell.values.size(); ++k) {
        if (d.quantities[k].name == substeps_name) continue;
        if (!set_orbit_value(elements, d.quantities[k].name, cell.values[k], error)) return fail(d.quantities[k].line, error);
      }
      const std::optional<OrbitStart> start = orbit_start(elements, error);
      if (!start) return fail(line, "the cell " + cell_name + " has no orbit: " + error);
      cell.answers = orbit_answer_text(elements, *start);
    } else {
      std::vector<std::string> answer = base_lines;
      for (std::size_t k = 0; k < cell.values.size(); ++k) {
        if (d.quantities[k].name == substeps_name) continue;
        const AnswerPlace& place = *answer_place(d.quantities[k].name);
        std::string& target = answer[static_cast<std::size_t>(place.line)];
        if (place.component < 0) {
          target = cell.values[k];
          continue;
        }
        // Two quantities may change the same line, so the second splits what the first wrote: "1,
        // 2, 3" with x0 = 5 and y0 = 7 becomes "5, 2, 3" and then "5, 7, 3".
        std::vector<std::string> parts = split(target, ',');
        if (parts.size() != 3) {
          return fail(base_line, "the answer file's line " + std::to_string(place.line + 1) +
                                     " is not three numbers separated by commas: '" + target + "'");
        }
        parts[static_cast<std::size_t>(place.component)] = cell.values[k];
        target = parts[0] + ", " + parts[1] + ", " + parts[2];
      }
      // Read as a run reads them, so that no cell re-asks a refused answer
      // and shifts the later ones into the wrong questions.
      for (std::size_t k = 0; k < answer.size(); ++k) {
        const std::string why = refusal(k, answer[k]);
        if (why.empty()) continue;
        int varied_at = 0;
        for (std::size_t q = 0; q < cell.values.size(); ++q) {
          if (static_cast<std::size_t>(answer_place(d.quantities[q].name)->line) == k) varied_at = d.quantities[q].line;
        }
        if (varied_at == 0) return fail(base_line, "the answer file's " + why);
        return fail(varied_at, "the cell " + cell_name + " has no answers a run takes: " + why);
      }
      for (const std::string& a : answer) cell.answers += a + "\n";
    }
    d.cells.push_back(std::move(cell));
  }
  return true;
}

bool read_regular_file(const std::string& path, std::size_t most_bytes, std::string& text, std::string& why) {
  text.clear();
#ifdef _WIN32
  // With an error code given, these queries answer false on a failure and do not throw.
  std::error_code failed;
  if (!std::filesystem::exists(path, failed)) {
    why = "cannot be read: no such file";
    return false;
  }
  if (!std::filesystem::is_regular_file(path, failed)) {
    why = "is not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot be read";
    return false;
  }
  char block[65536];
  // The last block is usually short, which sets the stream's fail state though bytes were read;
  // the count keeps them from being lost.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    text.append(block, static_cast<std::size_t>(in.gcount()));
    if (text.size() > most_bytes) break;
  }
  if (in.bad()) {
    why = "cannot be read";
    return false;
  }
#else
  // Opened without waiting, so that a FIFO at the name cannot hold the
  // program up; then only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  struct stat info {};
  // Asked of the open descriptor and not of the path, so the file tested is the one read even if
  // the name is given to another file meanwhile.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file";
    ::close(fd);
    return false;
  }
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    // A read broken off by a signal has taken nothing and is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The reason is written down before the close, which may change errno.
      why = std::string("cannot be read: ") + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(block, static_cast<std::size_t>(n));
    // Stopping at the first block past the limit keeps memory to about the limit and one block,
    // even for a file that goes on growing. The size test after the loop then refuses it.
    if (text.size() > most_bytes) break;
  }
  ::close(fd);
#endif
  if (text.size() > most_bytes) {
    why = "is longer than " + std::to_string(most_bytes) + " bytes";
    text.clear();
    return false;
  }
  return true;
}

bool read_sweep_description(const std::string& path, SweepDescription& description, std::string& error) {
  std::string text, why;
  if (!read_regular_file(path, most_description_bytes, text, why)) {
    error = path + ": " + why;
    return false;
  }
  const std::size_t slash = path.rfind('/');
  // "a/b.txt" gives "a" and "b.txt" gives nothing. For "/b.txt" the slash itself is kept, since an
  // empty folder would mean the current directory.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
  return parse_sweep_description(text, path, folder, description, error);
}

}  // namespace torvan
