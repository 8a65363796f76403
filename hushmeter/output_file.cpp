#include "output_file.h"

#include <filesystem>

#include "file_system.h"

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
    const FileKind kind = file_kind(target_);
    existed_ = kind != FileKind::kMissing;
    original_size_ = existed_ ? file_size_of(target_) : 0;

    const bool regular = kind == FileKind::kMissing || kind == FileKind::kRegular;
    if (!regular || append) {  // a device, a FIFO, a terminal are written in place
        temporary_.clear();
        stream_ = std::fopen(target_.c_str(), append ? "a" : "w");
        return stream_ != nullptr;
    }
    stream_ = create_file_beside(target_, temporary_);
    return stream_ != nullptr;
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
        if (!replace_file(temporary_, target_)) {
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
        remove_file(temporary_);
        temporary_.clear();
        return;
    }
    if (append_ && (was_open || failed_)) {
        if (file_kind(target_) == FileKind::kRegular) {
            if (existed_) {
                (void)cut_file(target_, original_size_);
            } else {
                remove_file(target_);
            }
        }
        append_ = false;
    }
}
