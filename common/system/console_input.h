// Menu answers typed at the console.
#pragma once

#include <cstdint>
#include <cstdio>

// The number on one console line (at most 63 characters are taken per
// call; a longer line is read in parts by later calls). Decimal, 0x hex or
// 0 octal, with an optional sign; -1 for anything else, and for a value
// that does not fit in 32 bits. An empty line, a line of blanks and the end
// of input give 0. When input_ended is given, it tells whether the input
// had ended (nothing could be read).
int32_t read_number(std::FILE* in = stdin, bool* input_ended = nullptr);

// The conversion read_number applies to the text of one line.
int32_t number_from_line(const char* line);
