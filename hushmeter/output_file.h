// A file the tool writes that is either complete or as it was before,
// wherever the system allows that (see output_target.h): a regular file of
// the user's own is replaced in one step when complete, an appended record
// is added in one step; a file that cannot be replaced without changing what
// it is, a symbolic link, a device or a FIFO is written in place, as an open
// for writing would. Every run holds the file's lock while it writes it,
// with -a or without, and waits for another run that holds it.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "output_target.h"

// The files a run writes as one group: a station's spectrum and samples
// files (and whatever else belongs to the same visit). Each file's lock is
// taken before it is written and kept until the group ends, so that the
// group's files are never mixed with another run's: a run that writes the
// same files waits for the whole group, and its own group comes whole
// before or after. Each file the group waits for is said on the console
// once.
class OutputGroup {
public:
    // Gives the locks back (the group ends).
    void release() { release_locks(locks_); }

private:
    friend class OutputFile;
    friend bool wait_for_other_writers(const std::string& target, OutputGroup& group);
    // Says once per file that the run waits for another run.
    void say_waiting(const std::string& target);

    KeptLocks locks_;
    std::set<std::string> said_;
};

// Before a station is put into noise-measurement mode: waits while another
// run holds target locked to write it (saying so on the console once), so
// that the station does not sit in that mode for the length of the other
// run. false when the wait was cut short (a signal).
bool wait_for_other_writers(const std::string& target, OutputGroup& group);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { abandon(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // false when the file cannot be opened (nothing is changed then). When
    // another run is writing the same file, says so on the console and
    // waits for it. With a group, the file's lock stays with the group once
    // the file is complete; a group that must wait gives its locks back
    // first, so that two runs never wait for each other.
    bool open(const std::string& target, bool append, OutputGroup* group = nullptr);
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
    void say_waiting(const std::string& target);

    OutputTarget output_;
    OutputGroup* group_ = nullptr;
    bool failed_ = false;
};

// The line after a file's fixed "could not be opened" message: why, as the
// system said it ("(!) spectrum.txt: Read-only file system"); nothing when
// error is 0.
void say_why(const std::string& name, int error);
