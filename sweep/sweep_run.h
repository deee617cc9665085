// A sweep's runs and its folder: DIR/sweep.txt (the description it holds the
// results of), DIR/cells.csv (one whole row per cell, in the cells' order,
// grown a row at a time so that a killed sweep loses no finished row),
// DIR/screens/ (each cell's final screen), DIR/rows/ (the rows of cells run
// one by one by other runners), DIR/map.png and DIR/atlas.png (or its pages,
// DIR/atlas-N.png), and DIR/sweep.lock, which lets one whole sweep or
// collection at a time have the folder, or cells run one by one share it.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

#include "screen/font.h"

namespace torvan {

struct SweepSettings {
  std::string description;  // the description file
  std::string folder;       // DIR
  std::string program;      // this program, as the printed commands start it
  int parallel_cells = 0;   // cells run at once; 0: the machine's cores
  bool progress = false;    // a progress line on the message stream
  // Where given and set (by another thread), the sweep starts no more cells:
  // the rows of cells finished before are put in the table, the others are
  // left for a later run, and the sweep ends with `broken_off`.
  const std::atomic<bool>* stop = nullptr;
};

// Each returns the exit status (base/exit_status.h): `ended` when done,
// `output_not_written` for a file that could not be written or cells still
// missing, `command_line_refused` for a bad description or path, a folder of
// another one, or a folder in use.

// For a process that runs many cells side by side: every cell allocates and
// frees screens and buffers of a few hundred kilobytes, which the C library
// would map afresh each time and unmap on freeing, stopping every other
// thread of the process to forget the mapping. Kept in the heap instead, they
// cost no other thread anything (a tenth of a 4096-star sweep's time). The
// program's sweep commands ask for it; a library caller (the Python module)
// need not.
void keep_buffers_in_the_heap();

// Runs every cell not yet in cells.csv, then draws the pictures.
int run_sweep(const SweepSettings& settings, const Font& font, std::FILE* messages);

// One cell, alone, into DIR/rows/ and DIR/screens/.
int run_sweep_cell(const SweepSettings& settings, int cell, const Font& font, std::FILE* messages);

// One command a line for each cell neither in cells.csv nor in DIR/rows/.
int print_sweep_commands(const SweepSettings& settings, std::FILE* out, std::FILE* messages);

// DIR/commands.txt with those commands and DIR/sweep.sbatch, a Slurm job
// array whose index picks a line of it.
int write_slurm_script(const SweepSettings& settings, std::FILE* messages);

// cells.csv from its own rows and DIR/rows/, then the pictures.
int collect_sweep(const SweepSettings& settings, const Font& font, std::FILE* messages);

}  // namespace torvan
