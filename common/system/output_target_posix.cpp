// How a file is written here:
// - The name given is followed one component at a time, each directory
//   held open and each symbolic link looked at before it is followed (see
//   resolve_place); the target is then reached only through the directory
//   it lies in, and nothing the file is opened by follows a link again.
// - A new file, or a regular file of the user's own with one link, is
//   written to an unnamed file in its directory (O_TMPFILE), which is
//   flushed to the disk and then linked in under the target's name (or under
//   a short name renamed over the target). Until then the file has no name:
//   a killed run leaves nothing behind. Where the file system has no unnamed
//   files, a short-named temporary file stands in, locked while it is
//   written; a later run for the same target removes one that a killed run
//   left (see remove_debris).
// - The new file gets the old one's group, mode, access ACL, user.* extended
//   attributes and the inode flags a user may set; where it cannot (or the
//   old file is append-only or immutable) the old file is written in place.
// - An appended record goes the same way: the new file is a copy of the old
//   one with the record after it, so the old file stays whole until the new
//   one replaces it. Where there is no room for the copy, the record is
//   appended in place. A record always starts on a line of its own: an old
//   file that ends inside a line (a record a killed run left cut off) gets
//   its line ended first.
// - Every writer holds the file's lock (flock on the file itself), with an
//   appended record or a whole new content: from before it copies or empties
//   the old file until the new one is in place; the new file is locked
//   before it takes the name, so that a run that waited on the old file and
//   finds it replaced waits again on the new one (see still_named). So two
//   runs writing one file never mix, and neither undoes the other. A new
//   file for a name that did not exist is held from the moment it takes the
//   name; should another run have made the file since, its lock is taken
//   before it is replaced (hold_target_made_meanwhile).
// - Everything else is written in place, as an open for writing would: a
//   file the user may write but not replace (someone else's, several links,
//   attributes the new file could not get, a directory the user cannot
//   create files in), the target of a symbolic link, a device, a FIFO. An
//   appended record is then cut back when it cannot be written whole.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <vector>

#include "file_system.h"
#include "output_target.h"

namespace {

void close_descriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// ---------------------------------------------------------------------------
// Following the name given

// The most links one name may lead through, as the kernel allows.
constexpr int kMostLinks = 40;

// Whether the symbolic link link, in the directory described by directory,
// is one the tool may follow. A link in a sticky directory that others may
// write (such as /tmp), owned neither by this user nor by the directory's
// owner, may have been planted there to turn a write of the user's onto a
// file of the user's elsewhere: it is not followed, as the kernel does with
// fs.protected_symlinks on; the tool applies the rule itself, at every link
// of the name, where that setting is off.
bool link_may_be_followed(const struct stat& link, const struct stat& directory) {
    const bool shared_sticky =
        (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
    return !shared_sticky || link.st_uid == ::geteuid() || link.st_uid == directory.st_uid;
}

std::deque<std::string> components_of(const std::string& path) {
    std::deque<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            components.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

// Replaces directory by the directory name leads to from it (no link
// followed: a link there was resolved before); false (errno) when it is none.
bool enter(int& directory, const char* name) {
    const int next = ::openat(directory, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
        return false;
    }
    ::close(directory);
    directory = next;
    return true;
}

// Whether directory is of the proc file system, whose links the kernel
// makes itself (/proc/self, /proc/self/fd/1 behind /dev/stdout): they lead
// to open files and processes, not to names, and only the kernel can follow
// them. No user plants them.
bool in_proc(int directory) {
    constexpr long kProcMagic = 0x9fa0;
    struct statfs info {};
    return ::fstatfs(directory, &info) == 0 && static_cast<long>(info.f_type) == kProcMagic;
}

bool enter_root(int& directory) {
    close_descriptor(directory);
    directory = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    return directory >= 0;
}

// Finds where path leads for writing: output.directory (held open) and
// output.name in it, each symbolic link on the way followed only when
// link_may_be_followed allows it (EACCES otherwise). The name found is no
// link; it may not exist yet. false (errno set) when path leads nowhere.
bool resolve_place(OutputTarget& output) {
    const std::string& path = output.path;
    if (path.empty() || path.back() == '/') {
        errno = path.empty() ? ENOENT : EISDIR;
        return false;
    }
    int directory = path.front() == '/' ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                        : ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::deque<std::string> left = components_of(path);
    int links = 0;
    bool ok = directory >= 0;
    while (ok && !left.empty()) {
        const std::string component = left.front();
        left.pop_front();
        // "." and ".." last: no file can be written there
        const bool last = left.empty();
        if (component == "." || component == "..") {
            if (last) {
                errno = EISDIR;
                ok = false;
            } else if (component == "..") {
                ok = enter(directory, "..");
            }
            continue;
        }
        struct stat entry {};
        if (::fstatat(directory, component.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                output.name = component;  // a file still to be made
                break;
            }
            ok = false;
            continue;
        }
        if (S_ISLNK(entry.st_mode) && in_proc(directory)) {
            if (last) {
                output.name = component;  // opened through the kernel's link
                output.through_link = true;
                output.kernel_link = true;
                break;
            }
            const int next =
                ::openat(directory, component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ok = next >= 0;
            if (ok) {
                ::close(directory);
                directory = next;
            }
            continue;
        }
        if (S_ISLNK(entry.st_mode)) {
            struct stat held {};
            if (::fstat(directory, &held) != 0) {
                ok = false;
                continue;
            }
            if (!link_may_be_followed(entry, held)) {
                errno = EACCES;
                ok = false;
                continue;
            }
            if (++links > kMostLinks) {
                errno = ELOOP;
                ok = false;
                continue;
            }
            std::vector<char> target(static_cast<std::size_t>(entry.st_size) + 256);
            const ssize_t length =
                ::readlinkat(directory, component.c_str(), target.data(), target.size());
            if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
                errno = length == 0 ? ENOENT : (length < 0 ? errno : ENAMETOOLONG);
                ok = false;
                continue;
            }
            const std::string text(target.data(), static_cast<std::size_t>(length));
            if (last) {
                output.through_link = true;
                if (text.back() == '/') {
                    errno = EISDIR;
                    ok = false;
                    continue;
                }
            }
            std::deque<std::string> more = components_of(text);
            left.insert(left.begin(), more.begin(), more.end());
            if (text.front() == '/') {
                ok = enter_root(directory);
            }
            if (left.empty()) {
                errno = EISDIR;  // a link to "/"
                ok = false;
            }
            continue;
        }
        if (last) {
            output.name = component;
            break;
        }
        ok = enter(directory, component.c_str());
    }
    if (!ok || output.name.empty()) {
        const int error = errno;
        close_descriptor(directory);
        errno = error;
        return false;
    }
    output.directory = directory;
    return true;
}

// ---------------------------------------------------------------------------
// New files

// The name of the temporary file for a target: ".hm" and 8 letters, so that
// it never needs more room than any target's name. The first 5 letters
// come from the target's name, so that a later run for the same target
// knows a file a killed run left (remove_debris); the last 3 are random.
std::string short_temporary_name(const std::string& target) {
    static std::minstd_rand generator(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr unsigned kCount = sizeof kLetters - 1;
    // FNV-1a of the name
    unsigned long long hash = 14695981039346656037ULL;
    for (char c : target) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    std::string name = ".hm";
    for (int i = 0; i < 5; ++i) {
        name += kLetters[hash % kCount];
        hash /= kCount;
    }
    for (int i = 0; i < 3; ++i) {
        name += kLetters[generator() % kCount];
    }
    return name;
}

bool is_temporary_of(const std::string& entry, const std::string& target) {
    const std::string own = short_temporary_name(target);
    return entry.size() == own.size() && entry.compare(0, 8, own, 0, 8) == 0;
}

// Removes what killed runs left for this target where the file system has
// no unnamed files: regular files of the user's own, of one link, named as
// this target's temporary files are, that no run holds locked.
void remove_debris(const OutputTarget& output) {
    const int listing = ::openat(output.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return;
    }
    std::vector<std::string> found;
    std::error_code error;
    const std::string here = "/proc/self/fd/" + std::to_string(listing);
    for (std::filesystem::directory_iterator entry(here, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (is_temporary_of(name, output.name)) {
            found.push_back(name);
        }
    }
    for (const std::string& name : found) {
        const int fd = ::openat(output.directory, name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid() && info.st_nlink == 1 &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat entry {};
            if (::fstatat(output.directory, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                entry.st_ino == info.st_ino && entry.st_dev == info.st_dev) {
                ::unlinkat(output.directory, name.c_str(), 0);
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ::close(listing);
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A new file beside the target: unnamed where the file system allows it,
// else with a short name of its own (output.temporary receives it), locked
// while this run writes it. -1 when no file can be created there.
int create_new_file(OutputTarget& output) {
#ifdef O_TMPFILE
    const int fd = ::openat(output.directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
#endif
    remove_debris(output);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = short_temporary_name(output.name);
        const int named = ::openat(output.directory, name.c_str(),
                                   O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (named >= 0) {
            ::flock(named, LOCK_EX | LOCK_NB);  // not debris: a run writes it
            ::fchmod(named, new_file_mode());
            output.temporary = name;
            return named;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

constexpr const char* kAccessList = "system.posix_acl_access";

// The value of an extended attribute; false when fd has none of that name.
bool attribute(int fd, const char* name, std::string& value) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    return false;
}

// The names of fd's user.* extended attributes.
std::vector<std::string> user_attributes(int fd) {
    std::vector<std::string> names;
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size <= 0) {
        return names;
    }
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    for (std::size_t at = 0; got > 0 && at < static_cast<std::size_t>(got);) {
        // each name ends at its NUL
        const std::string_view name(list.data() + at, std::strlen(list.data() + at));
        if (name.starts_with("user.")) {
            names.emplace_back(name);
        }
        at += name.size() + 1;
    }
    return names;
}

// The inode flags (chattr) a user may give a file, kept from the old file.
// (The kernel takes and gives them as an int, whatever the ioctl's name says.)
constexpr int kUserFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                           FS_NOATIME_FL | FS_NOCOMP_FL | FS_NOCOW_FL | FS_NOTAIL_FL;

// Gives the new file fd the inode flags of old_fd; false when it cannot
// have them, or old_fd is append-only or immutable (then it is written in
// place, as those flags allow).
bool same_flags(int fd, int old_fd) {
    int old_flags = 0;
    if (::ioctl(old_fd, FS_IOC_GETFLAGS, &old_flags) != 0) {
        return true;  // a file system without inode flags
    }
    if ((old_flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) {
        return false;
    }
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        return (old_flags & kUserFlags) == 0;
    }
    if ((flags & kUserFlags) == (old_flags & kUserFlags)) {
        return true;
    }
    int wanted = (flags & ~kUserFlags) | (old_flags & kUserFlags);
    return ::ioctl(fd, FS_IOC_SETFLAGS, &wanted) == 0 &&
           ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & kUserFlags) == (old_flags & kUserFlags);
}

// Gives the new file the group, access ACL, mode, user.* extended
// attributes and inode flags of old; false when it cannot have them all
// (the user is not in that group, say).
bool make_like(int fd, const struct stat& old, int old_fd) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) {
        return false;
    }
    if (made.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        return false;
    }
    // the access ACL: the old one, or none (not one the directory's default
    // ACL gave the new file)
    std::string old_list;
    if (attribute(old_fd, kAccessList, old_list)) {
        if (::fsetxattr(fd, kAccessList, old_list.data(), old_list.size(), 0) != 0) {
            return false;
        }
    } else if (::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA && errno != EOPNOTSUPP) {
        return false;
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0 || ::fstat(fd, &made) != 0) {
        return false;
    }
    std::string new_list;
    const bool has_list = attribute(fd, kAccessList, new_list);
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid ||
        (made.st_mode & 07777) != (old.st_mode & 07777) || has_list != !old_list.empty() ||
        new_list != old_list) {
        return false;
    }
    for (const std::string& name : user_attributes(old_fd)) {
        std::string value;
        if (!attribute(old_fd, name.c_str(), value) ||
            ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    return same_flags(fd, old_fd);
}

void remove_temporary(OutputTarget& output) {
    if (!output.temporary.empty()) {
        ::unlinkat(output.directory, output.temporary.c_str(), 0);
        output.temporary.clear();
    }
}

// The replacement of the target, for a file like old (none: a new file)
// whose descriptor is old_fd. false when it cannot be made: then the target
// is written in place.
bool start_replacement(OutputTarget& output, const struct stat* old, int old_fd) {
    const int fd = create_new_file(output);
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

// ---------------------------------------------------------------------------
// Opening

// O_NOFOLLOW for the target's name, unless it is a link only the kernel
// can follow.
int no_follow(const OutputTarget& output) {
    return output.kernel_link ? 0 : O_NOFOLLOW;
}

// Whether fd is still the file that the target's name leads to: not
// replaced or removed by another run while this one waited for its lock.
// info receives the file's status.
bool still_named(const OutputTarget& output, int fd, struct stat& info) {
    struct stat entry {};
    return ::fstat(fd, &info) == 0 && info.st_nlink > 0 &&
           ::fstatat(output.directory, output.name.c_str(), &entry,
                     output.kernel_link ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
           entry.st_ino == info.st_ino && entry.st_dev == info.st_dev;
}

// Takes the lock of the open file fd, with wait waiting for it. kBusy:
// another process holds it; kFailed: a signal cut the wait short (the run
// was asked to stop). A file system without locks leaves the file unlocked.
OutputOpening take_lock(int fd, bool wait) {
    if (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) {
        return OutputOpening::kOpened;
    }
    if (errno == EWOULDBLOCK && !wait) {
        return OutputOpening::kBusy;
    }
    return errno == EINTR ? OutputOpening::kFailed : OutputOpening::kOpened;
}

// The new file is held locked from the start, so that it is held from the
// moment it takes the target's name. (No other process has it open yet.)
void hold_new_file(const OutputTarget& output) {
    ::flock(output.descriptor, LOCK_EX | LOCK_NB);
}

// The tries at a target that other runs keep replacing under this one.
constexpr int kMostTries = 100;

// Opens the target for a whole new content, holding its lock (with wait,
// waiting for it): a regular file of the user's own is replaced (see
// start_replacement); any other file is emptied, once held, and written in
// place, always through the directory it lies in, never through a link.
OutputOpening open_for_replacing(OutputTarget& output, bool wait) {
    for (int attempt = 0; attempt < kMostTries; ++attempt) {
        struct stat entry {};
        const bool found =
            ::fstatat(output.directory, output.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
        if (!found && errno == ENOENT && !output.through_link &&
            start_replacement(output, nullptr, -1)) {
            hold_new_file(output);  // a file made there meanwhile is held first (link_in)
            return attach_stream(output, "w") ? OutputOpening::kOpened : OutputOpening::kFailed;
        }
        const bool own_name = found && S_ISREG(entry.st_mode) && !output.through_link;
        // Opened as it is (not emptied): the kernel answers whether the user
        // may write it, and another run may be writing it still. A regular
        // file is opened without waiting, should a FIFO have taken its place;
        // a FIFO named as the target waits for its reader, as an open would.
        const int fd =
            own_name
                ? ::openat(output.directory, output.name.c_str(),
                           O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW)
                : ::openat(output.directory, output.name.c_str(),
                           O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | no_follow(output), 0666);
        if (fd < 0) {
            return OutputOpening::kFailed;
        }
        output.locked = fd;
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            return OutputOpening::kFailed;
        }
        if (S_ISREG(info.st_mode)) {
            const OutputOpening held = take_lock(fd, wait);
            if (held != OutputOpening::kOpened) {
                return held;
            }
            if (!still_named(output, fd, info)) {
                close_descriptor(output.locked);  // another run put a new file there: hold that
                wait = true;
                continue;
            }
            output.lock_held = true;
            if (own_name && info.st_uid == ::geteuid() && info.st_nlink == 1 &&
                start_replacement(output, &info, fd)) {
                hold_new_file(output);
                return attach_stream(output, "w") ? OutputOpening::kOpened : OutputOpening::kFailed;
            }
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
            return OutputOpening::kFailed;
        }
        // in place; the lock stays with the first descriptor until the end
        output.descriptor = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (output.descriptor < 0) {
            return OutputOpening::kFailed;
        }
        return attach_stream(output, "w") ? OutputOpening::kOpened : OutputOpening::kFailed;
    }
    errno = EBUSY;
    return OutputOpening::kFailed;
}

// Opens (and with wait, waits for) the file to append to, held locked.
OutputOpening lock_for_append(OutputTarget& output, bool wait, struct stat& info) {
    for (int attempt = 0; attempt < kMostTries; ++attempt) {
        if (output.locked < 0) {
            struct stat before {};
            const bool existed =
                ::fstatat(output.directory, output.name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0;
            output.locked = ::openat(
                output.directory, output.name.c_str(),
                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | no_follow(output), 0666);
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
        const OutputOpening held = take_lock(output.locked, wait);
        if (held != OutputOpening::kOpened) {
            return held;
        }
        if (still_named(output, output.locked, info)) {
            output.lock_held = true;
            return OutputOpening::kOpened;
        }
        // another run replaced the file while this one waited: take the new one
        close_descriptor(output.locked);
        wait = true;
    }
    errno = EBUSY;
    return OutputOpening::kFailed;
}

// Whether the file ends inside a line: its last byte is no line end.
bool ends_inside_line(int fd, long long size) {
    char last = '\n';
    return size > 0 && ::pread(fd, &last, 1, static_cast<off_t>(size - 1)) == 1 && last != '\n';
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
    const bool replaceable =
        S_ISREG(info.st_mode) && !output.through_link &&
        ::fstatat(output.directory, output.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(entry.st_mode) && entry.st_ino == info.st_ino && entry.st_dev == info.st_dev &&
        info.st_uid == ::geteuid() && info.st_nlink == 1;
    bool cut_off = false;
    if (replaceable) {
        const int reader = ::openat(output.directory, output.name.c_str(),
                                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        struct stat read_info {};
        const bool readable = reader >= 0 && ::fstat(reader, &read_info) == 0 &&
                              read_info.st_ino == info.st_ino && read_info.st_dev == info.st_dev;
        if (readable) {
            cut_off = ends_inside_line(reader, output.original_size);
        }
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
    } else if (S_ISREG(info.st_mode)) {
        const int reader = ::openat(output.directory, output.name.c_str(),
                                    O_RDONLY | O_NONBLOCK | O_CLOEXEC | no_follow(output));
        struct stat read_info {};
        if (reader >= 0 && ::fstat(reader, &read_info) == 0 && read_info.st_ino == info.st_ino &&
            read_info.st_dev == info.st_dev) {
            cut_off = ends_inside_line(reader, output.original_size);
        }
        if (reader >= 0) {
            ::close(reader);
        }
    }
    if (output.replacing) {
        hold_new_file(output);
        if (!attach_stream(output, "w")) {
            return OutputOpening::kFailed;
        }
    } else {
        // in place, at the end; the lock stays with the first descriptor, so
        // that a failed record is cut back before another run may write
        output.descriptor = ::fcntl(output.locked, F_DUPFD_CLOEXEC, 0);
        if (output.descriptor < 0) {
            discard_output(output);
            return OutputOpening::kFailed;
        }
        if (!attach_stream(output, "a")) {
            return OutputOpening::kFailed;
        }
    }
    if (cut_off) {
        std::fputc('\n', output.stream);  // a cut-off record keeps its own line
    }
    return OutputOpening::kOpened;
}

// ---------------------------------------------------------------------------
// Completing

// Links the finished unnamed file in: under the target's name when there is
// none yet, else under a short name that is then renamed over the target.
bool link_in(OutputTarget& output) {
    if (!output.temporary.empty()) {
        return true;  // it has a name already
    }
    const std::string own = "/proc/self/fd/" + std::to_string(output.descriptor);
    const auto link_to = [&](const std::string& name) {
        if (::linkat(AT_FDCWD, own.c_str(), output.directory, name.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            return true;
        }
        return errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0 &&
               ::linkat(output.descriptor, "", output.directory, name.c_str(), AT_EMPTY_PATH) == 0;
    };
    if (!output.appending && link_to(output.name)) {
        return true;
    }
    if (!output.appending && errno != EEXIST) {
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = short_temporary_name(output.name);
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

// A new file's name, taken by another run since this one began its file:
// that file's lock is taken (waiting for the other run, which may hold it
// still) before this run's file replaces it. false (errno) when the wait
// failed or a signal cut it short.
bool hold_target_made_meanwhile(OutputTarget& output) {
    for (int attempt = 0; attempt < kMostTries; ++attempt) {
        const int fd = ::openat(output.directory, output.name.c_str(),
                                O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            if (fd >= 0) {
                ::close(fd);
            }
            return true;  // none (again), or nothing a lock holds: the rename decides
        }
        output.locked = fd;
        if (take_lock(fd, true) != OutputOpening::kOpened) {
            return false;
        }
        if (still_named(output, fd, info)) {
            output.lock_held = true;
            return true;
        }
        close_descriptor(output.locked);
    }
    errno = EBUSY;
    return false;
}

bool put_in_place(OutputTarget& output) {
    if (!link_in(output)) {
        return false;
    }
    if (!output.temporary.empty()) {
        if (!output.lock_held && !hold_target_made_meanwhile(output)) {
            return false;
        }
        if (::renameat(output.directory, output.temporary.c_str(), output.directory,
                       output.name.c_str()) != 0) {
            return false;
        }
        output.temporary.clear();
    }
    // the new name itself must survive a power cut too
    const int directory = ::openat(output.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
    return true;
}

// Moves the lock of a completed output into keep: the new file that holds
// the name now, or the target written in place. (Devices and FIFOs hold
// none: a FIFO kept open would keep its reader waiting.)
void keep_lock(OutputTarget& output, KeptLocks& keep) {
    if (output.replacing) {
        const int held = ::fcntl(output.descriptor, F_DUPFD_CLOEXEC, 0);
        if (held >= 0) {
            keep.files.push_back(held);
        }
    } else if (output.lock_held && output.locked >= 0) {
        keep.files.push_back(output.locked);
        output.locked = -1;
    }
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
    if (!resolve_place(output)) {
        return OutputOpening::kFailed;
    }
    output.append = append;
    const OutputOpening opened =
        append ? open_for_append(output, false) : open_for_replacing(output, false);
    if (opened == OutputOpening::kFailed) {
        const int error = errno;
        discard_output(output);
        errno = error;
    }
    return opened;
}

bool wait_for_output(OutputTarget& output) {
    OutputOpening opened = OutputOpening::kFailed;
    if (output.append) {
        opened = open_for_append(output, true);
    } else {
        close_descriptor(output.locked);  // looked at afresh: the other run may replace it
        opened = open_for_replacing(output, true);
    }
    if (opened != OutputOpening::kOpened) {
        const int error = errno;
        discard_output(output);
        errno = error;
        return false;
    }
    return true;
}

KeptLocks::~KeptLocks() {
    release_locks(*this);
}

void release_locks(KeptLocks& locks) {
    // the last taken first: a run waiting for the first file of a group
    // then finds the others free too
    for (auto fd = locks.files.rbegin(); fd != locks.files.rend(); ++fd) {
        close_descriptor(*fd);  // closing the file gives its lock back
    }
    locks.files.clear();
}

bool completion_waits(const OutputTarget& output) {
    return output.stream != nullptr && output.replacing && !output.lock_held &&
           output_held(output.path);
}

namespace {

// The target opened to look at its lock (never created, nothing waited on
// but the lock); -1 when it is no regular file.
int open_to_look(const std::string& target) {
    OutputTarget output;
    output.path = target;
    if (!resolve_place(output)) {
        return -1;
    }
    const int fd = ::openat(output.directory, output.name.c_str(),
                            O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    close_descriptor(output.directory);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool make_output_directory(const std::string& directory) {
    // each prefix in turn: "a", "a/b", "a/b/c"
    std::string prefix = directory.starts_with('/') ? "/" : "";
    for (const std::string& component : components_of(directory)) {
        if (!prefix.empty() && prefix.back() != '/') {
            prefix += '/';
        }
        prefix += component;
        if (component == "." || component == "..") {
            continue;
        }
        OutputTarget place;
        place.path = prefix;
        if (!resolve_place(place)) {
            return false;
        }
        struct stat info {};
        bool made =
            ::fstatat(place.directory, place.name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
        if (!made && errno == ENOENT) {
            made = ::mkdirat(place.directory, place.name.c_str(), 0777) == 0 || errno == EEXIST;
        } else if (!made) {
            errno = ENOTDIR;
        }
        const int error = errno;
        close_descriptor(place.directory);
        errno = error;
        if (!made) {
            return false;
        }
    }
    return true;
}

bool output_held(const std::string& target) {
    const int fd = open_to_look(target);
    if (fd < 0) {
        return false;
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool wait_until_output_free(const std::string& target) {
    const int fd = open_to_look(target);
    if (fd < 0) {
        return true;
    }
    const bool free = ::flock(fd, LOCK_EX) == 0 || errno != EINTR;
    ::close(fd);  // the lock goes with it: this run takes it again to write
    return free;
}

bool complete_output(OutputTarget& output, KeptLocks* keep) {
    if (output.stream == nullptr) {
        discard_output(output);
        return false;
    }
    const bool written = std::fflush(output.stream) == 0 && std::ferror(output.stream) == 0 &&
                         flushed_to_disk(output.descriptor) &&
                         (!output.replacing || put_in_place(output));
    if (!written) {
        const int error = errno;
        discard_output(output);
        errno = error;
        return false;
    }
    if (keep != nullptr) {
        keep_lock(output, *keep);
    }
    const bool closed = std::fclose(output.stream) == 0;
    output.stream = nullptr;
    output.descriptor = -1;
    close_descriptor(output.locked);  // the lock ends only now that the new file is in place
    close_descriptor(output.directory);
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
        if (output.created && output.original_size == 0 && output.directory >= 0 &&
            ::fstatat(output.directory, output.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_ino == entry.st_ino && held.st_dev == entry.st_dev) {
            ::unlinkat(output.directory, output.name.c_str(), 0);
        }
    }
    close_descriptor(output.locked);
    close_descriptor(output.directory);
    output.lock_held = false;
    output.replacing = false;
    output.appending = false;
    output.created = false;
}
