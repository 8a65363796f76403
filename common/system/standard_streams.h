// Standard input, output and error as the tools rely on them.
//
// A tool started with one of them closed (">&-") would hand its descriptor
// to the next file it opens, and its console text would land in that file.
// So each tool first puts the null device where a standard stream is
// missing, before it opens anything else.
#pragma once

struct StandardStreams {
    bool output_was_closed = false;
    bool error_was_closed = false;
};

// Opens the null device on each of standard input, output and error that
// is not open. Answers which of the two output streams were closed.
StandardStreams open_standard_streams();

// Whether all that was written to standard output reached it: flushes it,
// and answers false after a failed write, or when it was closed at start
// (what was written went to the null device). error receives the reason.
bool standard_output_delivered(const StandardStreams& streams, const char*& error);
