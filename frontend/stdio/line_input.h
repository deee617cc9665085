// What both desktop front ends read from the standard streams and the
// system: answer lines from a redirected input, and the signals that ask the
// program to stop, turned into something the devices can poll.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

#include "screen/screen_device.h"

namespace torvan {

// Reads one answer line: the text up to LF with a CR before it dropped. A
// last line without its LF still counts; nothing at all is the end. Of a
// line longer than the editor takes, only enough is kept to show that it is
// too long; the rest is read and dropped, so that a long line costs no
// memory. A line that goes on past `answer_line_bound` bytes before its LF
// is no answer line at all (/dev/zero, a binary file): it is told on
// standard error and counts as the end of the input, so that such an input
// ends the program at once.
// At the start of the input (`at_start`) a UTF-8 byte-order mark, which
// editors put at the head of a file, is skipped.
AnswerLine read_line_from(std::istream& in, std::string& line, bool at_start = false);

// The most of one answer line that is kept: one more than the editor's
// longest line, so that a longer line is still seen to be too long.
inline constexpr std::size_t answer_line_kept = 256;

// The longest line read before the input is taken as no answers at all: far
// above any answer, and read in a moment.
inline constexpr std::size_t answer_line_bound = 65536;

// SIGINT, SIGTERM and SIGHUP set a flag instead of killing the program; the
// devices read it, so that each ends the program through its normal end.
void catch_interrupts();
bool take_interrupt();

// SIGTERM or SIGHUP came: the program is to end, not only to break off, so
// that nothing may wait for a key any more (a closing prompt, a held frame).
bool stop_requested();

// A reader that went away (a closed pipe) or a file-size limit reached (a
// batch system's ulimit) makes writes fail instead of killing the program,
// which still ends as it would have, writes what it can and names the rest.
void ignore_write_signals();

// On Windows, a program started from Explorer gets a console of its own
// beside the window; it is hidden, since keys go to the window. Elsewhere,
// and when started from a console, nothing happens.
void hide_own_console();

}  // namespace torvan
