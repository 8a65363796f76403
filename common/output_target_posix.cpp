// How a file is written here:
// - A new file, or a regular file of the user's own with one link, is
//   written to an unnamed file in its directory (O_TMPFILE), which is
//   flushed to the disk and then linked in under the target's name (or under
//   a short name renamed over the target). Until then the file has no name:
//   a killed run leaves nothing behind. Where the file system has no unnamed
//   files, a short-named temporary file stands in.
// - An appended record goes the same way: the new file is a copy of the old
//   one with the record after it, so the old file stays whole until the new
//   one replaces it. The file is locked (flock) from before the copy until
//   it has been replaced, so that appends of two runs never mix. Where
//   there is no room for the copy, the record is appended in place.
// - Everything else is written in place, through the kernel's own open of
//   the name given, as an open for writing would: a file the user may write
//   but not replace (someone else's, several links, a mode or group or ACL
//   the new file could not get, a directory the user cannot create files
//   in), a symbolic link (the kernel's checks for links apply, such as
//   fs.protected_symlinks in sticky directories), a device, a FIFO. An
//   appended record is then cut back when it cannot be written whole.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>

#include "file_system.h"
#include "output_target.h"

namespace {

std::string parent_directory(const std::string& path) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? std::string(".") : parent;
}

// A short name no other file of directory is likely to have: ".hm" and 8
// random letters, so that it never needs more room than any target's name.
std::string short_temporary_name(const std::string& directory) {
    static std::minstd_rand generator(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = ".hm";
    for (int i = 0; i < 8; ++i) {
        name += kLetters[generator() % (sizeof kLetters - 1)];
    }
    return join_path(directory, name);
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A new file in directory for output: unnamed where the file system allows
// it, else with a short name of its own (temporary receives it). -1 when no
// file can be created there.
int create_new_file(const std::string& directory, std::string& temporary) {
#ifdef O_TMPFILE
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = short_temporary_name(directory);
        const int named = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (named >= 0) {
            ::fchmod(named, new_file_mode());
            temporary = name;
            return named;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

bool has_access_list(int fd) {
    return ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0;
}

// Gives the new file the group and mode of old; false when it cannot have
// them (the user is not in that group, say), or old has an access list.
bool make_like(int fd, const struct stat& old, int old_fd) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) {
        return false;
    }
    if (made.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        return false;
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0 || ::fstat(fd, &made) != 0) {
        return false;
    }
    return made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
           (made.st_mode & 07777) == (old.st_mode & 07777) && !has_access_list(old_fd);
}

void remove_temporary(OutputTarget& output) {
    if (!output.temporary.empty()) {
        ::unlink(output.temporary.c_str());
        output.temporary.clear();
    }
}

void close_descriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The replacement of path, for a file like old (none: a new file) whose
// descriptor is old_fd. false when it cannot be made: then path is written
// in place.
bool start_replacement(OutputTarget& output, const struct stat* old, int old_fd) {
    const int fd = create_new_file(parent_directory(output.path), output.temporary);
    if (fd < 0) {
        return false;
    }
    if (old != nullptr && !make_like(fd, *old, old_fd)) {
        ::close(fd);
        remove_temporary(output);
        return false;
    }
    output.descriptor = fd;
    output.replacing = true;
    return true;
}

// Copies the first size bytes of from to the end of to.
bool copy_content(int from, int to, long long size) {
    off_t offset = 0;
    bool plain = false;  // the kernel cannot copy between these files itself
    while (offset < size) {
        // at most 1 GiB a call: what is left may not fit a 32-bit size_t
        const auto left = static_cast<std::size_t>(std::min(size - offset, 1LL << 30));
        if (!plain) {
            const ssize_t copied = ::copy_file_range(from, &offset, to, nullptr, left, 0);
            if (copied > 0) {
                continue;
            }
            if (copied == 0 ||
                (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)) {
                return false;
            }
            plain = true;
        }
        char buffer[1 << 16];
        const ssize_t got = ::pread(from, buffer, std::min(left, sizeof buffer), offset);
        if (got <= 0 || ::write(to, buffer, static_cast<std::size_t>(got)) != got) {
            return false;
        }
        offset += got;
    }
    return true;
}

bool attach_stream(OutputTarget& output, const char* mode) {
    output.stream = ::fdopen(output.descriptor, mode);
    if (output.stream == nullptr) {
        discard_output(output);
        return false;
    }
    return true;
}

// Whether a symbolic link at path is one the tool may follow. A link in a
// sticky directory that others may write (such as /tmp), owned neither by
// this user nor by the directory's owner, may have been planted there to
// turn a write of the user's onto a file of the user's elsewhere: it is not
// followed (EACCES), as the kernel does with fs.protected_symlinks on; the
// tool applies the rule itself where that setting is off. Such a link
// cannot be swapped for another by its planter between this look and the
// open without still being the planter's.
bool link_may_be_followed(const std::string& path) {
    struct stat link {};
    struct stat directory {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) ||
        ::stat(parent_directory(path).c_str(), &directory) != 0) {
        return true;
    }
    const bool shared_sticky =
        (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
    if (shared_sticky && link.st_uid != ::geteuid() && link.st_uid != directory.st_uid) {
        errno = EACCES;
        return false;
    }
    return true;
}

// The kernel's own open for writing of the name given (links followed with
// the kernel's checks): the target is written in place.
OutputOpening open_in_place(OutputTarget& output) {
    if (!link_may_be_followed(output.path)) {
        return OutputOpening::kFailed;
    }
    output.descriptor =
        ::open(output.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (output.descriptor < 0) {
        return OutputOpening::kFailed;
    }
    return attach_stream(output, "w") ? OutputOpening::kOpened : OutputOpening::kFailed;
}

OutputOpening open_for_replacing(OutputTarget& output) {
    struct stat entry {};
    if (::lstat(output.path.c_str(), &entry) != 0) {
        if (errno == ENOENT && start_replacement(output, nullptr, -1)) {
            return attach_stream(output, "w") ? OutputOpening::kOpened : OutputOpening::kFailed;
        }
        return open_in_place(output);
    }
    if (!S_ISREG(entry.st_mode)) {  // a link, a device, a FIFO, a directory
        return open_in_place(output);
    }
    // Whether the user may write the file is the kernel's answer to an open
    // for writing (without emptying it yet): a read-only file is refused.
    // O_NONBLOCK: should a FIFO have taken its place, do not wait for it.
    const int fd = ::open(output.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return OutputOpening::kFailed;
    }
    struct stat info {};
    const bool replaceable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                             info.st_ino == entry.st_ino && info.st_dev == entry.st_dev &&
                             info.st_uid == ::geteuid() && info.st_nlink == 1;
    if (replaceable && start_replacement(output, &info, fd)) {
        ::close(fd);
        return attach_stream(output, "w") ? OutputOpening::kOpened : OutputOpening::kFailed;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return OutputOpening::kFailed;
    }
    output.descriptor = fd;
    return attach_stream(output, "w") ? OutputOpening::kOpened : OutputOpening::kFailed;
}

// Opens (and with wait, waits for) the file to append to, held locked.
OutputOpening lock_for_append(OutputTarget& output, bool wait, struct stat& info) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (output.locked < 0) {
            struct stat before {};
            const bool existed = ::stat(output.path.c_str(), &before) == 0;
            if (!link_may_be_followed(output.path)) {
                return OutputOpening::kFailed;
            }
            output.locked = ::open(output.path.c_str(),
                                   O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
            if (output.locked < 0) {
                return OutputOpening::kFailed;
            }
            output.created = attempt == 0 && !existed;
        }
        if (::fstat(output.locked, &info) != 0) {
            return OutputOpening::kFailed;
        }
        if (!S_ISREG(info.st_mode)) {
            return OutputOpening::kOpened;  // a device or a FIFO: nothing to hold
        }
        if (::flock(output.locked, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK && !wait) {
                return OutputOpening::kBusy;
            }
            if (errno == EINTR) {
                return OutputOpening::kFailed;  // the run was asked to stop
            }
            // a file system without locks: the file is written unlocked
        }
        if (::fstat(output.locked, &info) != 0) {
            return OutputOpening::kFailed;
        }
        if (info.st_nlink > 0) {
            return OutputOpening::kOpened;
        }
        // another run replaced the file while this one waited: take the new one
        close_descriptor(output.locked);
        wait = true;
    }
    return OutputOpening::kFailed;
}

OutputOpening open_for_append(OutputTarget& output, bool wait) {
    struct stat info {};
    const OutputOpening locked = lock_for_append(output, wait, info);
    if (locked != OutputOpening::kOpened) {
        if (locked == OutputOpening::kFailed) {
            discard_output(output);
        }
        return locked;
    }
    output.appending = true;
    output.original_size = S_ISREG(info.st_mode) ? static_cast<long long>(info.st_size) : 0;
    struct stat entry {};
    const bool replaceable = S_ISREG(info.st_mode) && ::lstat(output.path.c_str(), &entry) == 0 &&
                             S_ISREG(entry.st_mode) && entry.st_ino == info.st_ino &&
                             entry.st_dev == info.st_dev && info.st_uid == ::geteuid() &&
                             info.st_nlink == 1;
    if (replaceable) {
        const int reader = ::open(output.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat read_info {};
        const bool readable = reader >= 0 && ::fstat(reader, &read_info) == 0 &&
                              read_info.st_ino == info.st_ino && read_info.st_dev == info.st_dev;
        if (readable && start_replacement(output, &info, reader) &&
            !copy_content(reader, output.descriptor, output.original_size)) {
            // no room for a copy (a full disk, a size limit): the record is
            // appended in place, where it needs room for itself only
            close_descriptor(output.descriptor);
            remove_temporary(output);
            output.replacing = false;
        }
        if (reader >= 0) {
            ::close(reader);
        }
    }
    if (output.replacing) {
        return attach_stream(output, "w") ? OutputOpening::kOpened : OutputOpening::kFailed;
    }
    // in place, at the end; the lock stays with the first descriptor, so that
    // a failed record is cut back before another run may write
    output.descriptor = ::fcntl(output.locked, F_DUPFD_CLOEXEC, 0);
    if (output.descriptor < 0) {
        discard_output(output);
        return OutputOpening::kFailed;
    }
    return attach_stream(output, "a") ? OutputOpening::kOpened : OutputOpening::kFailed;
}

// Links the finished unnamed file in: under the target's name when there is
// none yet, else under a short name that is then renamed over the target.
bool link_in(OutputTarget& output) {
    if (!output.temporary.empty()) {
        return true;  // it has a name already
    }
    const std::string own = "/proc/self/fd/" + std::to_string(output.descriptor);
    const auto link_to = [&](const std::string& name) {
        if (::linkat(AT_FDCWD, own.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        return errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0 &&
               ::linkat(output.descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
    };
    if (!output.appending && link_to(output.path)) {
        return true;
    }
    if (!output.appending && errno != EEXIST) {
        return false;
    }
    const std::string directory = parent_directory(output.path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = short_temporary_name(directory);
        if (link_to(name)) {
            output.temporary = name;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool put_in_place(OutputTarget& output) {
    if (!link_in(output)) {
        return false;
    }
    if (!output.temporary.empty()) {
        if (::rename(output.temporary.c_str(), output.path.c_str()) != 0) {
            return false;
        }
        output.temporary.clear();
    }
    // the new name itself must survive a power cut too
    const int directory =
        ::open(parent_directory(output.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

bool flushed_to_disk(int fd) {
    // devices, FIFOs and terminals have nothing to flush
    return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

}  // namespace

OutputOpening open_output(const std::string& target, bool append, OutputTarget& output) {
    discard_output(output);
    output = OutputTarget{};
    output.path = target;
    return append ? open_for_append(output, false) : open_for_replacing(output);
}

bool wait_for_output(OutputTarget& output) {
    return open_for_append(output, true) == OutputOpening::kOpened;
}

bool complete_output(OutputTarget& output) {
    if (output.stream == nullptr) {
        discard_output(output);
        return false;
    }
    const bool written = std::fflush(output.stream) == 0 && std::ferror(output.stream) == 0 &&
                         flushed_to_disk(output.descriptor) &&
                         (!output.replacing || put_in_place(output));
    if (!written) {
        discard_output(output);
        return false;
    }
    const bool closed = std::fclose(output.stream) == 0;
    output.stream = nullptr;
    output.descriptor = -1;
    close_descriptor(output.locked);  // the lock ends only now that the new file is in place
    output = OutputTarget{};
    return closed;
}

void discard_output(OutputTarget& output) {
    if (output.stream != nullptr) {
        std::fclose(output.stream);
        output.stream = nullptr;
        output.descriptor = -1;
    }
    close_descriptor(output.descriptor);
    remove_temporary(output);
    struct stat held {};
    if (output.appending && output.locked >= 0 && ::fstat(output.locked, &held) == 0 &&
        S_ISREG(held.st_mode)) {
        // still holding the lock: no other run has written since
        if (!output.replacing) {
            // best effort: the run fails already, and says so
            const int cut = ::ftruncate(output.locked, static_cast<off_t>(output.original_size));
            (void)cut;
        }
        // a file this run created for its record goes again
        struct stat entry {};
        if (output.created && output.original_size == 0 &&
            ::lstat(output.path.c_str(), &entry) == 0 && held.st_ino == entry.st_ino &&
            held.st_dev == entry.st_dev) {
            ::unlink(output.path.c_str());
        }
    }
    close_descriptor(output.locked);
    output.replacing = false;
    output.appending = false;
    output.created = false;
}
