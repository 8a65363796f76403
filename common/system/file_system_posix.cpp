/*
 * POSIX implementation of the file helpers. stat and lstat classify paths; O_TMPFILE, or a
 * mkostemp file unlinked at once, gives a nameless scratch file. open_regular_descriptor is the
 * one gate through which both open_regular_file_for_reading and read_regular_file open files, so
 * both open only the regular file that was looked at. Write checks ask access(), and private
 * directories come from mkdtemp in $TMPDIR or /tmp.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "file_system.h"

namespace {

// Anything neither regular nor a directory is kOther: a device, FIFO or socket, or a link when the
// status came from lstat.
FileKind kind_of(const struct stat& info) {
    if (S_ISREG(info.st_mode)) {
        return FileKind::kRegular;
    }
    return S_ISDIR(info.st_mode) ? FileKind::kDirectory : FileKind::kOther;
}

std::string directory_or_current(const std::string& directory) {
    return directory.empty() ? std::string(".") : directory;
}

}  // namespace

FileKind file_kind(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? kind_of(info) : FileKind::kMissing;
}

FileKind entry_kind(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? kind_of(info) : FileKind::kMissing;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    // Either stat failing, as for a missing path, answers false before anything is compared.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::FILE* open_unnamed_file(const std::string& directory) {
    const std::string place = directory_or_current(directory);
    int fd = -1;
#ifdef O_TMPFILE
    // Where the file system cannot make an unnamed file, this open fails and the named route below
    // runs.
    fd = ::open(place.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {  // no unnamed files here: a named one, unlinked at once
        // The leading dot keeps the short-lived name out of plain listings; mkostemp replaces the
        // six X's.
        std::string pattern = join_path(place, ".hmXXXXXX");
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        ::unlink(pattern.c_str());
    }
    // "w+b" gives reading and writing on the descriptor already open, without truncating.
    std::FILE* stream = ::fdopen(fd, "w+b");
    if (stream == nullptr) {
        ::close(fd);
    }
    return stream;
}

namespace {

// The descriptor of a regular file, opened as open_regular_file_for_reading
// opens it, and its status; -1 for anything else.
int open_regular_descriptor(const std::string& path, struct stat& opened) {
    // Look before opening: opening a device or a FIFO can act on it (a
    // watchdog, a serial line, a writer waiting on the other end).
    struct stat seen {};
    // lstat first, so that a link is seen as a link and not silently followed.
    if (::lstat(path.c_str(), &seen) != 0) {
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (S_ISLNK(seen.st_mode)) {
        // A link is accepted only when its target is regular; that target's status is what the
        // opened file is matched against.
        if (::stat(path.c_str(), &seen) != 0) {
            return -1;
        }
    } else {
        flags |= O_NOFOLLOW;  // it was no link: it must not have become one
    }
    if (!S_ISREG(seen.st_mode)) {
        return -1;
    }
    // If the name was swapped between the look and the open, the device and inode check that
    // follows catches it.
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        return -1;
    }
    // what was opened must be the file that was looked at
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != seen.st_dev ||
        opened.st_ino != seen.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::FILE* open_regular_file_for_reading(const std::string& path) {
    struct stat opened {};
    const int fd = open_regular_descriptor(path, opened);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "r");
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
}

bool read_regular_file(const std::string& path, const std::function<std::span<char>()>& room,
                       const std::function<bool(std::size_t)>& take) {
    struct stat opened {};
    const int fd = open_regular_descriptor(path, opened);
    if (fd < 0) {
        return false;
    }
    bool read_well = true;
    for (;;) {
        const std::span<char> place = room();
        const ssize_t got = ::read(fd, place.data(), place.size());
        // A read cut short by a signal is retried with a fresh room().
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            read_well = false;
            break;
        }
        // take(0) is still called at the end of the file so the caller sees the end; its answer
        // then changes nothing.
        if (!take(static_cast<std::size_t>(got)) || got == 0) {
            break;
        }
    }
    ::close(fd);
    return read_well;
}

int directory_write_error(const std::string& directory) {
    // Adding an entry needs both write and search permission on the directory.
    return ::access(directory.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int file_write_error(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

std::string join_path(const std::string& directory, const std::string& name) {
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    // No separator is merged: "/tmp/" and "a" give "/tmp//a".
    path.append(directory).append(1, '/').append(name);
    return path;
}

bool make_private_directory(const std::string& stem, std::string& path) {
    const char* place = std::getenv("TMPDIR");
    for (std::string directory :
         {std::string(place != nullptr && place[0] == '/' ? place : ""), std::string("/tmp")}) {
        // Trailing slashes are trimmed, e.g. "/var/tmp//" becomes "/var/tmp", but "/" stays.
        while (directory.size() > 1 && directory.back() == '/') {
            directory.pop_back();
        }
        if (directory.empty()) {
            continue;
        }
        // For the root, the empty directory plus the slash join_path adds gives "/stem.XXXXXX" and
        // not "//stem.XXXXXX".
        std::string pattern = join_path(directory == "/" ? "" : directory, stem + ".XXXXXX");
        // mkdtemp writes the chosen name into pattern; when both places fail, errno is left from
        // the last attempt.
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
            return true;
        }
    }
    return false;
}
