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
// too long; the rest is read and dropped, so that an endless line costs no
// memory. At the start of the input (`at_start`) a UTF-8 byte-order mark,
// which editors put at the head of a file, is skipped.
AnswerLine read_line_from(std::istream& in, std::string& line, bool at_start = false);

// The most of one answer line that is kept: one more than the editor's
// longest line, so that a longer line is still seen to be too long.
inline constexpr std::size_t answer_line_kept = 256;

// SIGINT, SIGTERM and SIGHUP set a flag instead of killing the program; the
// devices read it, so that each ends the program through its normal end.
void catch_interrupts();
bool take_interrupt();

// A reader that went away (a closed pipe) makes writes fail instead of
// killing the program, which still ends as it would have and writes its files.
void ignore_broken_pipes();

}  // namespace torvan
