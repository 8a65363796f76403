// A file the tool writes that is either complete or as it was before.
//
// Without append, a regular (or missing) target is written to a temporary
// file in the same directory and renamed over the target only when
// complete. With append, the target is written in place and cut back to
// its old length if anything fails. A target that is not a regular file
// (a device, a FIFO, a terminal) is written in place. A symbolic link keeps
// pointing where it pointed: the file it leads to is the one replaced.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // false when the file cannot be opened (nothing is changed then).
    bool open(const std::string& target, bool append);
    // Records a failed write; later writes are skipped.
    void write(std::string_view text);
    void write(const char* data, std::size_t size) { write(std::string_view(data, size)); }
    bool failed() const { return failed_; }
    // Completes the file: flush, close and, for a temporary, rename over the
    // target. false when any write, the close or the rename failed; the
    // target is then as it was.
    bool commit();
    // Drops what was written: removes the temporary, or cuts an appended
    // file back. Safe to call at any time.
    void abandon();

private:
    std::FILE* stream_ = nullptr;
    std::string target_;     // the file the result ends up in (links resolved)
    std::string temporary_;  // empty when writing in place
    bool append_ = false;
    bool existed_ = false;
    long long original_size_ = 0;
    bool failed_ = false;
};
