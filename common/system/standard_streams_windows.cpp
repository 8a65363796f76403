#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>

#include "standard_streams.h"

namespace {

// A descriptor without a system handle behind it (the console was not
// given to the process, or the handle was closed).
bool is_open(int fd) {
    const intptr_t handle = ::_get_osfhandle(fd);
    return handle != -1 && handle != -2;
}

void fill(int fd, std::FILE* stream) {
    const int opened = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (opened >= 0 && opened != fd) {
        ::_dup2(opened, fd);
        ::_close(opened);
    }
    if (::_fileno(stream) < 0) {
        // the stream was never tied to a descriptor; should this fail, the
        // stream stays as it was (writes to it fail, nothing else is hit)
        if (std::freopen("NUL", fd == 0 ? "r" : "w", stream) == nullptr) {
            return;
        }
    }
}

}  // namespace

StandardStreams open_standard_streams() {
    StandardStreams streams;
    std::FILE* const standard[] = {stdin, stdout, stderr};
    for (int fd = 0; fd <= 2; ++fd) {
        if (is_open(fd)) {
            continue;
        }
        fill(fd, standard[fd]);
        if (fd == 1) {
            streams.output_was_closed = true;
        } else if (fd == 2) {
            streams.error_was_closed = true;
        }
    }
    return streams;
}
