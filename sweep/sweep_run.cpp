#include "sweep/sweep_run.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sstream>
#include <thread>
#include <vector>

#include "base/exit_status.h"
#include "capture/output_file.h"
#include "capture/png_image.h"
#include "capture/snapshot.h"
#include "sweep/cell_run.h"
#include "sweep/sweep_description.h"
#include "sweep/sweep_pictures.h"
#include "sweep/sweep_plot.h"

namespace torvan {
namespace {

// A sweep writes a screen for every cell and then an atlas of them all, the
// atlas alone taking longer at zlib's default level than the cells on every
// core: its fastest level packs each picture in a fraction of the time,
// looking only for runs (the pictures are mostly black) a little faster and
// smaller still, and the program's own coder of runs, which never searches,
// in half the time again; two indices to a byte halve the bytes to pack.
// The same pixels, in bytes that differ from what --snapshot writes of the
// same screen.
const Packing picture_packing = [] {
  Packing p{1, true, true};
  p.own_runs = true;
  return p;
}();

using Clock = std::chrono::steady_clock;

// What a sweep's folder holds for its description.
struct Prepared {
  SweepDescription description;
  std::string header;             // of cells.csv
  std::vector<std::string> rows;  // whole rows already in cells.csv, in order, without their line ends
  std::size_t kept = 0;           // bytes of cells.csv up to the last whole row
  FolderLock lock;                // held until the work on the folder ends
};

std::string in_folder(const SweepSettings& s, const std::string& name) { return s.folder + "/" + name; }

std::string numbered(const char* stem, std::size_t cell, const char* ending) {
  char name[64];
  std::snprintf(name, sizeof name, "%s/cell-%05zu%s", stem, cell + 1, ending);
  return name;
}

// The most a folder's files are read of: a description with its base, the
// table of the most cells, a row.
constexpr std::size_t most_record_bytes = std::size_t{4} << 20;
constexpr std::size_t most_table_bytes = std::size_t{128} << 20;
constexpr std::size_t most_row_bytes = 4096;

std::optional<std::string> file_content(const std::string& path, std::size_t most_bytes) {
  std::string text, why;
  if (!read_regular_file(path, most_bytes, text, why)) return std::nullopt;
  return text;
}

std::string row_prefix(const SweepCell& cell) {
  std::string prefix;
  for (const std::string& v : cell.values) prefix += v + ",";
  return prefix;
}

std::vector<std::string> split_row(const std::string& row) {
  std::vector<std::string> fields;
  std::stringstream in(row);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!row.empty() && row.back() == ',') fields.emplace_back();
  return fields;
}

// Whether `row` is the row of cell `k`: its cell's values, then fields a
// run of its answers could have written; else why not.
bool is_row_of(const SweepDescription& d, std::size_t k, const std::string& row, std::string& why) {
  const std::vector<std::string> fields = split_row(row);
  const SweepCell& cell = d.cells[k];
  if (fields.size() != cell.values.size() + cell_row_field_count(d.step_columns)) {
    why = std::to_string(fields.size()) + " fields where a row has " +
          std::to_string(cell.values.size() + cell_row_field_count(d.step_columns));
    return false;
  }
  for (std::size_t q = 0; q < cell.values.size(); ++q) {
    if (fields[q] != cell.values[q]) {
      why = "its " + d.quantities[q].name + " is '" + fields[q] + "', the cell's " + cell.values[q];
      return false;
    }
  }
  return check_cell_row_fields(std::span(fields).subspan(cell.values.size()), cell.answers, why, d.step_columns);
}

// A control character in a path would break the one-command-a-line files
// and the terminal that shows the path; such paths are refused.
bool has_control_character(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) return true;
  }
  return false;
}

// Reads the description and makes its folder ready, or says why not (the
// status to end with in `status`).
bool prepare(const SweepSettings& s, Prepared& p, FolderLock::Kind hold, std::FILE* messages, int& status) {
  std::string error;
  status = exit_status::command_line_refused;
  for (const auto& [option, path] : {std::pair{"--out", &s.folder}, std::pair{"--sweep", &s.description}}) {
    if (has_control_character(*path)) {
      std::fprintf(messages, "torvan: %s takes a path without control characters (tab, line end, ...)\n", option);
      return false;
    }
  }
  if (!read_sweep_description(s.description, p.description, error)) {
    std::fprintf(messages, "torvan: %s\n", error.c_str());
    return false;
  }
  for (const std::string& folder : {s.folder, in_folder(s, "screens"), in_folder(s, "rows")}) {
    if (!make_folder(folder, error)) {
      std::fprintf(messages, "torvan: cannot make the folder %s: %s\n", folder.c_str(), error.c_str());
      status = exit_status::output_not_written;
      return false;
    }
  }
  // A whole sweep or a collection has the folder alone; cells run one by
  // one, and the commands that list them, share it.
  const std::string lock_path = in_folder(s, "sweep.lock");
  bool busy = false;
  if (!p.lock.take(lock_path, hold, busy, error)) {
    if (busy) {
      std::fprintf(messages, "torvan: %s is in use by another sweep, --collect or --cell; let it end first\n",
                   s.folder.c_str());
    } else {
      std::fprintf(messages, "torvan: cannot use %s: %s\n", lock_path.c_str(), error.c_str());
    }
    return false;
  }
  // A runner killed while it wrote a file leaves that file's temporary
  // copy; with the folder alone, nobody else's can be there.
  if (hold == FolderLock::Kind::alone) {
    namespace fs = std::filesystem;
    for (const std::string& folder : {s.folder, in_folder(s, "screens"), in_folder(s, "rows")}) {
      std::error_code failed;
      for (const fs::directory_entry& e : fs::directory_iterator(folder, failed)) {
        if (e.path().filename().string().starts_with(".torvan-") && e.is_regular_file(failed)) fs::remove(e.path(), failed);
      }
    }
  }
  // The description is made the folder's only where the folder has none
  // yet, so that of two runners starting at once on an empty folder the
  // second finds the first one's.
  const std::string record_path = in_folder(s, "sweep.txt");
  std::optional<std::string> record = file_content(record_path, most_record_bytes);
  if (!record && name_taken(record_path)) record = std::string();  // something that is no description
  if (!record) {
    OutputFile out;
    bool taken = false;
    if (!out.open(record_path, error) || std::fputs(p.description.record.c_str(), out.stream()) < 0 ||
        !out.commit_new(taken, error)) {
      if (!taken) {
        std::fprintf(messages, "torvan: cannot write %s: %s\n", record_path.c_str(), error.c_str());
        status = exit_status::output_not_written;
        return false;
      }
      // Another runner's, or something that is no description at all.
      record = file_content(record_path, most_record_bytes).value_or(std::string());
    }
  }
  if (record && *record != p.description.record) {
    std::fprintf(messages,
                 "torvan: %s holds the results of another sweep description (%s); use another folder, or "
                 "empty it to start again\n",
                 s.folder.c_str(), record_path.c_str());
    return false;
  }

  for (const SweepQuantity& q : p.description.quantities) p.header += q.name + ",";
  p.header += cell_row_header(p.description.step_columns);
  const std::string table_path = in_folder(s, "cells.csv");
  const std::optional<std::string> table = file_content(table_path, most_table_bytes);
  if (!table && name_taken(table_path)) {
    // Never started again over: that would lose its rows.
    std::string why;
    read_regular_file(table_path, most_table_bytes, error, why);
    std::fprintf(messages, "torvan: %s %s; use another folder, or empty it\n", table_path.c_str(), why.c_str());
    return false;
  }
  if (!table || table->empty()) return true;
  // A killed sweep leaves whole rows, and at most one torn line after them.
  // Rows are kept up to the first that is not its cell's; that cell and
  // those after it are run again.
  std::size_t at = 0;
  for (std::size_t line_number = 1;; ++line_number) {
    const std::size_t end = table->find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = table->substr(at, end - at);
    if (line_number == 1 && line != p.header) {
      std::fprintf(messages, "torvan: %s is not this sweep's table (line 1 is not its header); use another folder, or "
                   "empty it\n", table_path.c_str());
      return false;
    }
    if (line_number > 1) {
      std::string why = "the table has one row for each of its cells only";
      if (p.rows.size() >= p.description.cells.size() || !is_row_of(p.description, p.rows.size(), line, why)) {
        std::fprintf(messages, "torvan: %s line %zu is not the row of cell %zu (%s); that cell and those after it "
                     "are run again\n", table_path.c_str(), line_number, p.rows.size() + 1, why.c_str());
        break;
      }
      p.rows.push_back(line);
    }
    at = end + 1;
    p.kept = at;
  }
  return true;
}

// The row of cell `k` in its own file, when the file holds that whole row
// and nothing else; a torn or junk file is no row.
std::optional<std::string> row_file(const SweepSettings& s, const Prepared& p, std::size_t k) {
  const std::optional<std::string> content = file_content(in_folder(s, numbered("rows", k, ".csv")), most_row_bytes);
  if (!content || content->empty() || content->find('\n') != content->size() - 1) return std::nullopt;
  std::string row = content->substr(0, content->size() - 1);
  std::string why;
  if (!is_row_of(p.description, k, row, why)) return std::nullopt;
  return row;
}

// The cells in no table row and no row file yet.
std::vector<std::size_t> missing_cells(const SweepSettings& s, const Prepared& p) {
  std::vector<std::size_t> missing;
  for (std::size_t k = p.rows.size(); k < p.description.cells.size(); ++k) {
    if (!row_file(s, p, k)) missing.push_back(k);
  }
  return missing;
}

// A cell's row and its final screen packed, the screen still to be written.
struct PackedCell {
  std::size_t index = 0;
  std::string row;
  std::vector<std::uint8_t> screen;  // the PNG file's bytes
};

// Runs one cell and packs its final screen (into `small` as a thumbnail
// too, when it is given).
PackedCell run_and_pack(const SweepCell& cell, bool step_columns, std::size_t index, const Font& font,
                        std::vector<std::uint8_t>* small) {
  const CellResult result = run_cell(cell.answers, font, cell.substeps, cell.phases);
  if (small != nullptr) *small = thumbnail(*result.screen);
  return {index, row_prefix(cell) + cell_row_fields(result, step_columns), indexed_png(*result.screen, picture_packing)};
}

// Writes a packed cell's screen; false with the reason when it cannot.
bool keep_screen(const SweepSettings& s, const PackedCell& packed, std::string& why) {
  const std::string screen = in_folder(s, numbered("screens", packed.index, ".png"));
  // A screen is made again wherever it is found lost or spoilt, so it does
  // not wait for the disk; the row, which says the cell ran, does.
  const bool written = write_output_file(
      screen,
      [&](std::FILE* file, std::string& reason) {
        if (packed.screen.empty()) {
          reason = "the picture could not be compressed";
          return false;
        }
        return std::fwrite(packed.screen.data(), 1, packed.screen.size(), file) == packed.screen.size();
      },
      why, Durability::made_again);
  if (!written) why = "cannot write " + screen + ": " + why;
  return written;
}

// Runs one cell and keeps its final screen; the row, or nothing when the
// screen could not be kept (with the reason).
std::optional<std::string> run_and_keep(const SweepSettings& s, const SweepCell& cell, bool step_columns,
                                        std::size_t index, const Font& font, std::vector<std::uint8_t>* small,
                                        std::string& why) {
  PackedCell packed = run_and_pack(cell, step_columns, index, font, small);
  if (!keep_screen(s, packed, why)) return std::nullopt;
  return std::move(packed.row);
}

// A row's point of the plot: its share and the share's error, from the
// table's error column where it has one, else binomial over its stars.
PlotPoint plot_point(const SweepDescription& d, const std::vector<std::string>& fields, std::size_t share_column,
                     bool ok) {
  PlotPoint p;
  p.ok = ok;
  if (!ok) return p;
  p.share = std::strtod(fields[share_column].c_str(), nullptr);
  // After the four shares: closest, closest_step and substeps, then the errors in the shares' order.
  const std::size_t error_column = share_column + 4 + 3;
  if (d.step_columns && error_column < fields.size()) {
    p.error = std::strtod(fields[error_column].c_str(), nullptr);
  } else {
    const std::size_t q = d.quantities.size();
    const double n = std::strtod(fields[q].c_str(), nullptr) * std::strtod(fields[q + 1].c_str(), nullptr);
    p.error = n > 0 ? std::sqrt(p.share * (1 - p.share) / n) : 0.0;
  }
  return p;
}

// The map, the plot and the atlas from the whole table, the atlas a page at
// a time; the thumbnails of cells run here are at hand when `thumbnails`
// holds them, the others' are read from their screens on disk. `atlas` says
// which files the atlas is.
bool draw_pictures(const SweepSettings& s, const Prepared& p, const std::vector<std::string>& rows,
                   const std::vector<std::vector<std::uint8_t>>& thumbnails, const Font& font, std::FILE* messages,
                   std::string& atlas) {
  const SweepDescription& d = p.description;
  const std::size_t workers =
      s.parallel_cells > 0 ? static_cast<std::size_t>(s.parallel_cells) : std::max(1u, std::thread::hardware_concurrency());
  std::size_t share_column = d.quantities.size() + 10;
  for (const char* share : sweep_shares) {
    if (d.map_share == share) break;
    ++share_column;
  }
  std::vector<double> shares;
  std::vector<PlotPoint> points;
  for (const std::string& row : rows) {
    const std::vector<std::string> fields = split_row(row);
    const bool ok = !fields.empty() && fields.back() == "ok" && share_column < fields.size();
    shares.push_back(ok ? std::strtod(fields[share_column].c_str(), nullptr) : std::nan(""));
    points.push_back(plot_point(d, fields, share_column, ok));
  }
  // The map and the plot are drawn beside the atlas, which takes longer
  // than both; what could not be written is said in the same order as ever.
  std::string map_and_plot_failures;
  const auto draw_map_and_plot = [&] {
    std::string why;
    // A table with its errors shows them in the map too.
    std::vector<double> errors;
    for (const PlotPoint& point : points) errors.push_back(point.error);
    {
      const IndexedPicture map = draw_sweep_map(d, shares, font, d.step_columns ? &errors : nullptr);
      const std::string map_path = in_folder(s, "map.png");
      if (!write_indexed_png(map.width, map.height, map.pixels.data(), map_path, why, picture_packing,
                             static_cast<int>(workers))) {
        map_and_plot_failures += "torvan: cannot write " + map_path + ": " + why + "\n";
      }
    }
    const IndexedPicture plot = draw_sweep_plot(d, points, font);
    const std::string plot_path = in_folder(s, "plot.png");
    if (!write_indexed_png(plot.width, plot.height, plot.pixels.data(), plot_path, why, picture_packing)) {
      map_and_plot_failures += "torvan: cannot write " + plot_path + ": " + why + "\n";
    }
  };
  std::exception_ptr map_and_plot_thrown;  // thrown again here, as when they were drawn on this thread
  std::jthread map_and_plot([&] {
    try {
      draw_map_and_plot();
    } catch (...) {
      map_and_plot_thrown = std::current_exception();
    }
  });
  std::string atlas_failures, why;
  // A cell's thumbnail, kept from its run or made from its screen on disk.
  const ThumbnailSource thumbnail_of = [&](std::size_t cell, std::vector<std::uint8_t>& room) -> const std::uint8_t* {
    if (cell < thumbnails.size() && !thumbnails[cell].empty()) return thumbnails[cell].data();
    std::string unread;
    const auto screen = std::make_unique_for_overwrite<Raster>();  // each pixel read, or the screen dropped
    if (read_snapshot_png(in_folder(s, numbered("screens", cell, ".png")), *screen, unread)) {
      room = thumbnail(*screen);
      return room.data();
    }
    // A screen lost or spoilt since its cell ran is made again: a cell's
    // run always ends on the same screen.
    return run_and_keep(s, d.cells[cell], d.step_columns, cell, font, &room, unread) ? room.data() : nullptr;
  };
  const std::vector<AtlasPage> pages = atlas_pages(d);
  const int count = static_cast<int>(pages.size());
  atlas = count == 1 ? in_folder(s, "atlas.png")
                     : in_folder(s, "atlas-1.png") + " to atlas-" + std::to_string(count) + ".png";
  for (int k = 0; k < count; ++k) {
    // The page's screens are read side by side, as its cells ran.
    const IndexedPicture picture =
        draw_sweep_atlas(d, pages[static_cast<std::size_t>(k)], k + 1, count, thumbnail_of, font, static_cast<int>(workers));
    const std::string path = in_folder(s, count == 1 ? std::string("atlas.png") : "atlas-" + std::to_string(k + 1) + ".png");
    if (!write_indexed_png(picture.width, picture.height, picture.pixels.data(), path, why, picture_packing,
                           static_cast<int>(workers))) {
      atlas_failures += "torvan: cannot write " + path + ": " + why + "\n";
    }
  }
  map_and_plot.join();
  if (map_and_plot_thrown) std::rethrow_exception(map_and_plot_thrown);
  std::fputs((map_and_plot_failures + atlas_failures).c_str(), messages);
  return map_and_plot_failures.empty() && atlas_failures.empty();
}

std::string duration_text(double seconds) {
  char text[48];
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%.0f s", std::ceil(seconds));
  } else if (seconds < 3600) {
    std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(seconds) / 60, static_cast<int>(seconds) % 60);
  } else {
    std::snprintf(text, sizeof text, "%d h %02d min", static_cast<int>(seconds) / 3600,
                  static_cast<int>(seconds) / 60 % 60);
  }
  return text;
}

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// True when the commands can name this program; else says why not.
bool program_nameable(const SweepSettings& s, std::FILE* messages) {
  if (!has_control_character(s.program)) return true;
  std::fprintf(messages, "torvan: this program's path holds a control character, which no command line can hold\n");
  return false;
}

std::string commands_text(const SweepSettings& s, const std::vector<std::size_t>& cells) {
  namespace fs = std::filesystem;
  const std::string start = shell_quoted(s.program) + " --sweep " +
                            shell_quoted(fs::absolute(s.description).lexically_normal().string()) + " --out " +
                            shell_quoted(fs::absolute(s.folder).lexically_normal().string()) + " --cell ";
  std::string text;
  for (std::size_t k : cells) text += start + std::to_string(k + 1) + "\n";
  return text;
}

}  // namespace

void keep_buffers_in_the_heap() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

int run_sweep(const SweepSettings& s, const Font& font, std::FILE* messages) {
  Prepared p;
  int status = exit_status::ended;
  if (!prepare(s, p, FolderLock::Kind::alone, messages, status)) return status;
  const std::string table_path = in_folder(s, "cells.csv");
  LineJournal table;
  std::string why;
  if (!table.open(table_path, p.kept, why) || (p.kept == 0 && !table.append(p.header + "\n", why))) {
    std::fprintf(messages, "torvan: cannot write %s: %s\n", table_path.c_str(), why.c_str());
    return exit_status::output_not_written;
  }
  const std::vector<SweepCell>& cells = p.description.cells;
  const std::size_t done_before = p.rows.size();
  const std::size_t to_run = cells.size() - done_before;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers =
      std::min<std::size_t>(to_run, s.parallel_cells > 0 ? static_cast<std::size_t>(s.parallel_cells) : cores);

  std::mutex lock;
  std::condition_variable finished;  // a row is ready, or the sweep stops
  std::vector<std::optional<std::string>> rows(cells.size());
  // Thumbnails are kept for a sweep of few cells, so that its atlas need
  // not read its screens back; a larger sweep reads them, and holds only
  // what a cell or a page needs.
  constexpr std::size_t most_kept_thumbnail_bytes = std::size_t{64} << 20;
  const std::size_t thumbnail_bytes = static_cast<std::size_t>(thumbnail_width) * thumbnail_height;
  std::vector<std::vector<std::uint8_t>> thumbnails(
      cells.size() * thumbnail_bytes <= most_kept_thumbnail_bytes ? cells.size() : 0);  // each written by its cell's thread only
  std::string failure;  // the first file that could not be written
  std::atomic<std::size_t> next{done_before};
  std::atomic<bool> stop{false};
  // The cells' screens are packed on their threads and written by one more:
  // threads making files side by side in one folder wait on each other in
  // the file system (on the benchmark sweep a screen's file took 0.3 ms of
  // a core among fifteen threads, 0.07 ms from one). Where the one cannot
  // keep up (`most_waiting` screens wait for it: a file system far away,
  // whose files take long to make but not to make side by side), a cell
  // writes its own screen. A row goes into the table only once its screen
  // is written. When one cannot be, the cells already run still keep theirs:
  // those waiting were run before it, and dropping them would leave out of
  // the table every row after the first of them.
  std::deque<PackedCell> to_write;
  std::condition_variable to_write_changed;
  const std::size_t most_waiting = 2 * workers;
  bool cells_ended = false;
  const Clock::time_point began = Clock::now();
  const auto asked_to_stop = [&s] { return s.stop != nullptr && s.stop->load(std::memory_order_relaxed); };
  // With the lock held: a cell's row is ready once its screen is written.
  const auto kept_or_not = [&](PackedCell& packed, bool kept, const std::string& why) {
    if (kept) {
      rows[packed.index] = std::move(packed.row);
    } else if (failure.empty()) {
      failure = why;
      stop = true;
      to_write_changed.notify_all();
    }
    finished.notify_one();
  };
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      for (;;) {
        if (stop || asked_to_stop()) return;
        const std::size_t k = next++;
        if (k >= cells.size()) return;
        PackedCell packed = run_and_pack(cells[k], p.description.step_columns, k, font, k < thumbnails.size() ? &thumbnails[k] : nullptr);
        std::unique_lock<std::mutex> hold(lock);
        if (to_write.size() < most_waiting) {
          to_write.push_back(std::move(packed));
          to_write_changed.notify_all();
          continue;
        }
        hold.unlock();
        std::string why;
        const bool kept = keep_screen(s, packed, why);
        hold.lock();
        kept_or_not(packed, kept, why);
      }
    });
  }
  std::thread writer([&] {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      to_write_changed.wait(hold, [&] { return !to_write.empty() || cells_ended; });
      if (to_write.empty()) return;
      PackedCell packed = std::move(to_write.front());
      to_write.pop_front();
      to_write_changed.notify_all();
      hold.unlock();
      std::string why;
      const bool kept = keep_screen(s, packed, why);
      hold.lock();
      kept_or_not(packed, kept, why);
    }
  });
  // The cells under way finish, and their screens are written.
  const auto end_cells = [&] {
    for (std::thread& t : threads) t.join();
    threads.clear();
    {
      const std::lock_guard<std::mutex> hold(lock);
      cells_ended = true;
      to_write_changed.notify_all();
    }
    if (writer.joinable()) writer.join();
  };
  // Rows go into the table in the cells' order, each as soon as those before
  // it are in; when the sweep stops, those done before the first missing
  // one still go in (their screens are written), unless the table failed.
  std::size_t written = done_before;
  bool shown = false;
  bool table_failed = false;
  const auto put_in_rows = [&] {
    while (written < cells.size() && rows[written] && !table_failed) {
      if (!table.append(*rows[written] + "\n", why)) {
        if (failure.empty()) failure = "cannot write " + table_path + ": " + why;
        table_failed = true;
        stop = true;
        to_write_changed.notify_all();
        break;
      }
      p.rows.push_back(*rows[written]);
      rows[written].reset();
      ++written;
    }
  };
  {
    std::unique_lock<std::mutex> hold(lock);
    while (written < cells.size() && !stop) {
      finished.wait_for(hold, std::chrono::milliseconds(asked_to_stop() ? 20 : 500));
      if (asked_to_stop()) {
        // What follows puts in the rows that are done.
        hold.unlock();
        end_cells();
        hold.lock();
        stop = true;
      }
      put_in_rows();
      if (s.progress && written < cells.size()) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
        const std::size_t done = written - done_before;
        const std::string left =
            done > 0 ? duration_text(elapsed / static_cast<double>(done) * static_cast<double>(cells.size() - written)) + " left"
                     : "";
        std::fprintf(messages, "\rtorvan: %zu of %zu cells, %s   ", written, cells.size(), left.c_str());
        std::fflush(messages);
        shown = true;
      }
    }
  }
  end_cells();
  put_in_rows();
  if (shown) std::fprintf(messages, "\r%60s\r", "");
  if (!failure.empty()) {
    std::fprintf(messages, "torvan: %s; %zu of %zu cells are in %s\n", failure.c_str(), written, cells.size(),
                 table_path.c_str());
    return exit_status::output_not_written;
  }
  if (written < cells.size()) {
    std::fprintf(messages, "torvan: stopped; %zu of %zu cells are in %s, and running the sweep again runs the rest\n",
                 written, cells.size(), table_path.c_str());
    return exit_status::broken_off;
  }
  std::string atlas;
  const bool drawn = draw_pictures(s, p, p.rows, thumbnails, font, messages, atlas);
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  std::fprintf(messages, "torvan: %zu cells (%zu run now, %zu at a time), %.2f s; wrote %s, %s/map.png, %s/plot.png, %s\n",
               cells.size(), to_run, workers, seconds, table_path.c_str(), s.folder.c_str(), s.folder.c_str(), atlas.c_str());
  return drawn ? exit_status::ended : exit_status::output_not_written;
}

int run_sweep_cell(const SweepSettings& s, int cell, const Font& font, std::FILE* messages) {
  Prepared p;
  int status = exit_status::ended;
  if (!prepare(s, p, FolderLock::Kind::shared, messages, status)) return status;
  if (cell < 1 || static_cast<std::size_t>(cell) > p.description.cells.size()) {
    std::fprintf(messages, "torvan: the sweep has cells 1 to %zu, not %d\n", p.description.cells.size(), cell);
    return exit_status::command_line_refused;
  }
  const std::size_t k = static_cast<std::size_t>(cell - 1);
  std::string why;
  const std::optional<std::string> row = run_and_keep(s, p.description.cells[k], p.description.step_columns, k, font, nullptr, why);
  const std::string row_path = in_folder(s, numbered("rows", k, ".csv"));
  if (!row || !write_output_file(row_path, [&](std::FILE* f) { return std::fprintf(f, "%s\n", row->c_str()) > 0; },
                                 why)) {
    std::fprintf(messages, "torvan: %s\n", row ? ("cannot write " + row_path + ": " + why).c_str() : why.c_str());
    return exit_status::output_not_written;
  }
  return exit_status::ended;
}

int print_sweep_commands(const SweepSettings& s, std::FILE* out, std::FILE* messages) {
  Prepared p;
  int status = exit_status::ended;
  if (!prepare(s, p, FolderLock::Kind::shared, messages, status)) return status;
  if (!program_nameable(s, messages)) return exit_status::command_line_refused;
  std::fputs(commands_text(s, missing_cells(s, p)).c_str(), out);
  return std::fflush(out) == 0 ? exit_status::ended : exit_status::output_not_written;
}

int write_slurm_script(const SweepSettings& s, std::FILE* messages) {
  Prepared p;
  int status = exit_status::ended;
  if (!prepare(s, p, FolderLock::Kind::shared, messages, status)) return status;
  if (!program_nameable(s, messages)) return exit_status::command_line_refused;
  const std::vector<std::size_t> missing = missing_cells(s, p);
  if (missing.empty()) {
    std::fprintf(messages, "torvan: every cell has its row; collect them with --collect\n");
    return exit_status::ended;
  }
  namespace fs = std::filesystem;
  const std::string folder = fs::absolute(s.folder).lexically_normal().string();
  const std::string commands = in_folder(s, "commands.txt");
  const std::string script = in_folder(s, "sweep.sbatch");
  std::string why;
  const std::string text = commands_text(s, missing);
  // sbatch reads its #SBATCH lines without a shell, so the log's path,
  // which may hold any character, is given in the script's own redirection
  // instead, quoted for the shell.
  const std::string job =
      "#!/bin/sh\n"
      "# The sweep's missing cells as a Slurm job array: task N runs line N of commands.txt.\n"
      "#SBATCH --job-name=torvan-sweep\n"
      "#SBATCH --array=1-" + std::to_string(missing.size()) + "\n"
      "#SBATCH --ntasks=1\n"
      "#SBATCH --cpus-per-task=1\n"
      "#SBATCH --output=/dev/null\n"
      "exec >" + shell_quoted(folder + "/rows/slurm-") + "\"${SLURM_ARRAY_TASK_ID:?no array index}.out\" 2>&1\n"
      "line=$(sed -n \"${SLURM_ARRAY_TASK_ID}p\" " + shell_quoted(folder + "/commands.txt") + ")\n"
      "[ -n \"$line\" ] || { echo \"commands.txt has no line $SLURM_ARRAY_TASK_ID\" >&2; exit 1; }\n"
      "exec sh -c \"$line\"\n";
  for (const auto& [path, content] : {std::pair{commands, text}, std::pair{script, job}}) {
    const std::string& body = content;  // older clang cannot capture a structured binding
    if (!write_output_file(path, [&](std::FILE* f) { return std::fputs(body.c_str(), f) >= 0; }, why)) {
      std::fprintf(messages, "torvan: cannot write %s: %s\n", path.c_str(), why.c_str());
      return exit_status::output_not_written;
    }
  }
  std::fprintf(messages, "torvan: wrote %s for %zu cells: sbatch %s, then collect them with --collect\n",
               script.c_str(), missing.size(), shell_quoted(script).c_str());
  return exit_status::ended;
}

int collect_sweep(const SweepSettings& s, const Font& font, std::FILE* messages) {
  Prepared p;
  int status = exit_status::ended;
  if (!prepare(s, p, FolderLock::Kind::alone, messages, status)) return status;
  const std::vector<SweepCell>& cells = p.description.cells;
  std::vector<std::string> rows = p.rows;
  std::size_t missing = 0, first_missing = 0;
  for (std::size_t k = rows.size(); k < cells.size(); ++k) {
    std::optional<std::string> row = row_file(s, p, k);
    if (!row) {
      if (missing++ == 0) first_missing = k;
      rows.emplace_back();
      continue;
    }
    rows.push_back(std::move(*row));
  }
  if (missing > 0) {
    std::fprintf(messages, "torvan: %zu of %zu cells have no row yet (the first is cell %zu); run their commands "
                 "(--commands) and collect again\n", missing, cells.size(), first_missing + 1);
    return exit_status::output_not_written;
  }
  const std::string table_path = in_folder(s, "cells.csv");
  std::string why;
  if (!write_output_file(table_path,
                         [&](std::FILE* f) {
                           bool ok = std::fprintf(f, "%s\n", p.header.c_str()) > 0;
                           for (const std::string& row : rows) ok = ok && std::fprintf(f, "%s\n", row.c_str()) > 0;
                           return ok;
                         },
                         why)) {
    std::fprintf(messages, "torvan: cannot write %s: %s\n", table_path.c_str(), why.c_str());
    return exit_status::output_not_written;
  }
  std::string atlas;
  const bool drawn = draw_pictures(s, p, rows, {}, font, messages, atlas);
  std::fprintf(messages, "torvan: %zu cells; wrote %s, %s/map.png, %s/plot.png, %s\n", cells.size(), table_path.c_str(),
               s.folder.c_str(), s.folder.c_str(), atlas.c_str());
  return drawn ? exit_status::ended : exit_status::output_not_written;
}

}  // namespace torvan
