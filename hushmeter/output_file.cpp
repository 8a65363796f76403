#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The path a chain of symbolic links leads to (the path itself when it is
// none); a link to a missing file leads to that missing file.
std::string resolve_links(const std::string& path) {
    fs::path current = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error))) {
            break;
        }
        const fs::path next = fs::read_symlink(current, error);
        if (error) {
            break;
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current.string();
}

}  // namespace

bool OutputFile::open(const std::string& target, bool append) {
    abandon();
    failed_ = false;
    append_ = append;
    target_ = resolve_links(target);
    struct stat info {};
    existed_ = ::stat(target_.c_str(), &info) == 0;
    const bool regular = !existed_ || S_ISREG(info.st_mode);
    original_size_ = existed_ ? static_cast<long long>(info.st_size) : 0;

    if (!regular || append) {
        temporary_.clear();
        stream_ = std::fopen(target_.c_str(), append ? "a" : "w");
        return stream_ != nullptr;
    }
    const fs::path directory = fs::path(target_).parent_path();
    std::string pattern = (directory.empty() ? fs::path(".") : directory).string() + "/." +
                          fs::path(target_).filename().string() + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return false;
    }
    // keep the permissions a newly created file would get, or the old file's
    if (existed_) {
        ::fchmod(fd, info.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    stream_ = ::fdopen(fd, "w");
    if (stream_ == nullptr) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return false;
    }
    temporary_ = pattern;
    return true;
}

void OutputFile::write(std::string_view text) {
    if (stream_ == nullptr || failed_ || text.empty()) {
        return;
    }
    if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
        failed_ = true;
    }
}

bool OutputFile::commit() {
    if (stream_ == nullptr) {
        return false;
    }
    if (std::fflush(stream_) != 0) {
        failed_ = true;
    }
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (!closed) {
        failed_ = true;
    }
    if (!failed_ && !temporary_.empty()) {
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            failed_ = true;
        } else {
            temporary_.clear();
        }
    }
    if (failed_) {
        abandon();
        return false;
    }
    return true;
}

void OutputFile::abandon() {
    const bool was_open = stream_ != nullptr;
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return;
    }
    if (append_ && (was_open || failed_)) {
        struct stat info {};
        if (::stat(target_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            if (existed_) {
                (void)::truncate(target_.c_str(), original_size_);
            } else {
                ::unlink(target_.c_str());
            }
        }
        append_ = false;
    }
}
