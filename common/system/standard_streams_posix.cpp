#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "standard_streams.h"

namespace {

bool is_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Puts the null device (or, where there is none, the root directory, on
// which every read and write fails) on descriptor fd.
void fill(int fd) {
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
        opened = ::open("/", O_RDONLY | O_DIRECTORY);
    }
    if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
    }
}

}  // namespace

StandardStreams open_standard_streams() {
    StandardStreams streams;
    // in order: the lowest free descriptor is the one an open takes
    for (int fd = 0; fd <= 2; ++fd) {
        if (is_open(fd)) {
            continue;
        }
        fill(fd);
        if (fd == 1) {
            streams.output_was_closed = true;
        } else if (fd == 2) {
            streams.error_was_closed = true;
        }
    }
    return streams;
}
