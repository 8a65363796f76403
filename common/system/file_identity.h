// Which file a path denotes, to tell whether two outputs of a run would
// land in one file, and whether a file changed. One implementation per
// system (file_identity_posix.cpp, file_identity_windows.cpp).
#pragma once

#include <cstdint>
#include <string>

// The file a path denotes for writing, symbolic links followed: an existing
// file by its own identity (so hard links and other spellings compare
// equal), a file still to be made by the identity of the directory it would
// be made in and its name there.
struct FileIdentity {
    // A device, FIFO or socket: written in place, so several outputs may
    // share it without one replacing another (/dev/null, a terminal).
    bool shareable = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string name;  // empty for an existing file

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity file_identity(const std::string& path);

// Whether two outputs written one after the other would leave only the
// second: they denote one file that is not shareable.
bool same_output_file(const FileIdentity& a, const FileIdentity& b);

// What a file is at one moment, to see whether something wrote it since.
struct FileStamp {
    bool regular = false;  // an existing regular file
    uint64_t device = 0;
    uint64_t inode = 0;
    long long size = 0;
    long long modified = 0;  // time of the last write, in the system's own units

    bool operator==(const FileStamp&) const = default;
};

FileStamp file_stamp(const std::string& path);
