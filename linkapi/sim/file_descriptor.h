// A file descriptor that is closed on every path.
#pragma once

#include "platform.h"

namespace linkapi_sim {

struct FileDescriptor {
    int fd = -1;
    explicit FileDescriptor(int opened) : fd(opened) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // Answers whether the close went well (a failed close can lose data).
    bool close() {
        if (fd < 0) {
            return true;
        }
        const bool closed = close_descriptor(fd);
        fd = -1;
        return closed;
    }
};

}  // namespace linkapi_sim
