/*
 * Resolves a path to a FileIdentity or a FileStamp with stat and lstat. file_identity follows
 * symbolic links by hand, one hop per link_target call and up to kMaxLinkHops, so that a dangling
 * link yields the directory and name it would create. file_stamp records the device, inode, size
 * and nanosecond write time of a regular file, and returns an all-default stamp for anything else.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "file_identity.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinkHops = 40;

// Where path leads when it is a symbolic link (relative targets are taken
// from the link's directory); empty when it is none.
std::string link_target(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return {};
    }
    // For a link, st_size is the target's length; a zero size falls back to 4096, and the extra
    // byte lets a target longer than expected show up as filling the buffer.
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    // A length that fills the whole buffer may be cut off, so it is treated as no link.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return {};
    }
    target.resize(static_cast<std::size_t>(length));
    const fs::path next(target);
    // e.g. link "out/a" holding "b.txt" leads to "out/b.txt".
    return next.is_absolute() ? target : (fs::path(path).parent_path() / next).string();
}

}  // namespace

FileIdentity file_identity(const std::string& path) {
    FileIdentity identity;
    std::string current = path;
    // Bounds a chain or loop of links; after the last hop the path reached is identified by its
    // directory.
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::stat(current.c_str(), &info) == 0) {
            // Directories are not shareable, so two outputs naming one directory still compare as
            // the same file.
            identity.shareable = !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
            identity.device = static_cast<uint64_t>(info.st_dev);
            identity.inode = static_cast<uint64_t>(info.st_ino);
            return identity;
        }
        // missing, or a link that leads to a file still to be made
        const std::string next = link_target(current);
        if (next.empty()) {
            break;
        }
        current = next;
    }
    const fs::path file(current);
    // A bare name such as "x" has no parent and is taken from the current directory.
    const std::string directory = file.has_parent_path() ? file.parent_path().string() : ".";
    struct stat info {};
    if (::stat(directory.c_str(), &info) == 0) {
        identity.device = static_cast<uint64_t>(info.st_dev);
        identity.inode = static_cast<uint64_t>(info.st_ino);
        identity.name = file.filename().string();
    } else {
        // nothing can be made there; the spelling is all there is to compare
        std::error_code error;
        // Made absolute and normalized so that spellings such as "a/../b" and "b" from one
        // directory agree.
        identity.name = fs::absolute(file, error).lexically_normal().string();
    }
    return identity;
}

FileStamp file_stamp(const std::string& path) {
    FileStamp stamp;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return stamp;
    }
    stamp.regular = true;
    stamp.device = static_cast<uint64_t>(info.st_dev);
    stamp.inode = static_cast<uint64_t>(info.st_ino);
    stamp.size = static_cast<long long>(info.st_size);
    // Seconds and nanoseconds are folded into one count of nanoseconds, e.g. 2 s and 5 ns give
    // 2000000005.
    stamp.modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL +
                     static_cast<long long>(info.st_mtim.tv_nsec);
    return stamp;
}
