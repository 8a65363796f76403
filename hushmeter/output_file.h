// A file the tool writes that is either complete or as it was before,
// wherever the system allows that (see output_target.h): a regular file of
// the user's own is replaced in one step when complete, an appended record
// is added in one step and under a lock; a file that cannot be replaced
// without changing what it is, a symbolic link, a device or a FIFO is
// written in place, as an open for writing would.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "output_target.h"

// Before a station is put into noise-measurement mode for an append: waits
// while another run holds target locked to append to it (saying so on the
// console once), so that the station does not sit in that mode for the
// length of the other run. false when the wait was cut short (a signal).
bool wait_for_other_appends(const std::string& target);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // false when the file cannot be opened (nothing is changed then). When
    // another run is appending to the same file, says so on the console and
    // waits for it.
    bool open(const std::string& target, bool append);
    // Records a failed write; later writes are skipped.
    void write(std::string_view text);
    void write(const char* data, std::size_t size) { write(std::string_view(data, size)); }
    bool failed() const { return failed_; }
    // Completes the file: flush it to the disk and put it in place. false
    // when any write, the flush or the replacement failed; the target is
    // then as it was (a record appended in place is cut back).
    bool commit();
    // Drops what was written. Safe to call at any time.
    void abandon() { discard_output(output_); }

private:
    OutputTarget output_;
    bool failed_ = false;
};
