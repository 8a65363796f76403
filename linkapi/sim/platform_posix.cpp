/*
 * Provides the POSIX side of the simulator's platform layer: whole-file locks held by an open
 * descriptor, reading a file whole, replacing a file through a temporary sibling that is renamed
 * over it, and a delay that runs its full length. Each function that can fail returns an empty
 * string on success and otherwise a text built from errno. A taken lock lives in FileLock::fd
 * until release_file_lock closes it and sets it back to -1.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "file_descriptor.h"
#include "platform.h"

namespace linkapi_sim {
namespace {

std::string system_error_text() {
    return std::strerror(errno);
}

// write may accept only part of the text, so each pass drops the bytes already written; an EINTR
// retries the same remainder instead of failing.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool close_descriptor(int fd) {
    return ::close(fd) == 0;
}

std::string take_file_lock(const std::filesystem::path& file, FileLock& lock) {
    // O_CREAT makes the lock file on first use; only the descriptor matters, since nothing is ever
    // written to it.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return "cannot be opened: " + system_error_text();
    }
    // flock blocks until no other holder has the lock; a signal interrupting the wait restarts it,
    // and any other error closes the descriptor and reports why.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            // The message is built before close so that errno still describes the flock failure.
            std::string problem = "cannot be taken: " + system_error_text();
            ::close(fd);
            return problem;
        }
    }
    lock.fd = fd;
    return {};
}

void release_file_lock(FileLock& lock) {
    if (lock.fd >= 0) {
        ::close(lock.fd);  // closing the file releases the lock
        lock.fd = -1;
    }
}

std::string read_file_text(const std::filesystem::path& file, std::string& text, bool& missing) {
    // A missing file is no error: missing is set and text stays empty, so callers can tell absence
    // from a failure to open or read.
    text.clear();
    missing = false;
    FileDescriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) {
        if (errno == ENOENT) {
            missing = true;
            return {};
        }
        return "cannot be opened: " + system_error_text();
    }
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(in.fd, block, sizeof block);
        // A read of 0 is end of file, so the whole file is now in text.
        if (got == 0) {
            return {};
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return "cannot be read: " + system_error_text();
        }
        text.append(block, static_cast<std::size_t>(got));
    }
}

std::string replace_file_text(const std::filesystem::path& file, std::string_view text) {
    // mkostemp replaces the six X characters with a unique suffix, so the temporary sits in the
    // target's own directory and the final rename stays within one file system.
    std::string temporary = file.string() + ".tmp-XXXXXX";
    FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.fd < 0) {
        return system_error_text();
    }
    // mkostemp creates the file with mode 0600, so fchmod widens it to 0644 first; fsync puts the
    // bytes on disk before the rename can show them under the real name.
    bool written = ::fchmod(out.fd, 0644) == 0 && write_all(out.fd, text) && ::fsync(out.fd) == 0;
    std::string problem = written ? "" : system_error_text();
    // A failing close can still lose written data, so it counts as a failure, but it only sets
    // problem when no earlier step already failed.
    if (!out.close() && written) {
        written = false;
        problem = system_error_text();
    }
    if (written && ::rename(temporary.c_str(), file.c_str()) != 0) {
        written = false;
        problem = system_error_text();
    }
    // On any failure the temporary is removed and the target keeps its old contents.
    if (!written) {
        ::unlink(temporary.c_str());
        return problem;
    }
    return {};
}

void simulate_delay(uint32_t ms) {
    // poll, not a sleep: the tests' virtual time must not shorten a call's
    // own duration, and a signal must not cut it short either
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now()) {
        // Each early return of poll loops back with the time left; the +1 makes up for truncation
        // to whole milliseconds, e.g. 2.4 ms left gives a 3 ms poll rather than a 2 ms one that
        // would wake early.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
        ::poll(nullptr, 0, static_cast<int>(left.count()) + 1);
    }
}

}  // namespace linkapi_sim
