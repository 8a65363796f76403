/*
 * Reports whether standard output took everything written to it, checking the closed-at-start note
 * before any write error.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "standard_streams.h"

bool standard_output_delivered(const StandardStreams& streams, const char*& error) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // Saved at once, since later calls may change errno.
    const int flush_error = errno;
    if (streams.output_was_closed) {
        error = "it was closed";
        return false;
    }
    if (!flushed || std::ferror(stdout) != 0) {
        error = flush_error != 0 ? std::strerror(flush_error) : "a write failed";
        return false;
    }
    return true;
}
