// The files the tools write: either complete or as they were before where
// the system allows it, and never something else than an open for writing
// would have given. One implementation per system (output_target_posix.cpp,
// output_target_windows.cpp).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// A file the tools write. Where it is sound, the content goes to a new file
// that takes the target's place in one step when complete, so a failure or
// a killed run leaves the previous file as it was; otherwise the target
// itself is written, as an open for writing would do (see open_output).
struct OutputTarget {
    std::FILE* stream = nullptr;  // where the content goes
    std::string path;             // the target's name as given
    int directory = -1;           // the directory the target lies in, every link resolved
    std::string name;             // the target's name in that directory
    bool through_link = false;    // the name given is a symbolic link to the target
    bool kernel_link = false;     // name is a link the kernel makes (/proc), followed by the kernel
    std::string
        temporary;  // a named temporary file in directory, where the system has no unnamed one
    int descriptor = -1;          // the new file, or the target written in place
    int locked = -1;              // the target as it was, held locked while it is written
    bool lock_held = false;       // locked holds the target's lock (a regular file)
    bool append = false;          // what was asked: one more record (else a whole new content)
    bool replacing = false;       // the stream's file replaces path when complete
    bool appending = false;       // a record is added at the end of path
    bool created = false;         // appending: path did not exist before this run
    long long original_size = 0;  // appending: path's length before the record
};

enum class OutputOpening { kOpened, kBusy, kFailed };

// Locks a run keeps on files it has written, until every file that belongs
// with them is written too (a station's spectrum and samples files): while
// they are held, no other run writes any of those files, so the files of one
// run never end up beside another run's. Given back by release_locks, or when
// the process ends, however it ends.
struct KeptLocks {
    std::vector<int> files;  // open files, each holding its lock

    KeptLocks() = default;
    ~KeptLocks();
    KeptLocks(const KeptLocks&) = delete;
    KeptLocks& operator=(const KeptLocks&) = delete;
};
void release_locks(KeptLocks& locks);

// Opens target for a whole new content, or with append for one more record
// at its end. Every symbolic link on the way to the target is looked at
// before it is followed: one planted in a shared sticky directory (such as
// /tmp) by another user is not followed (EACCES), as the kernel's
// fs.protected_symlinks would refuse it, whether that setting is on or not.
// The target is replaced in one step when it is a regular file (or none) of
// the user's own, with one link, in a directory the user can write, and the
// new file can get its mode, group, ACL, user.* extended attributes and
// inode flags; any other target (a file the user may write but not replace,
// an append-only file, the target of a symbolic link, a device, a FIFO) is
// written in place.
// Every writer of a regular file holds the same lock on it (flock; a range
// lock of the whole file on Windows), with append or without: from before
// it looks at the old content (or empties it) until the new content is in
// place, and a new file is held from the moment it takes the name. kBusy:
// another process holds the file; wait_for_output then waits for it (false
// when the wait failed or a signal cut it short). On kFailed errno tells why.
OutputOpening open_output(const std::string& target, bool append, OutputTarget& output);
bool wait_for_output(OutputTarget& output);
// Makes directory and its missing parents, as mkdir -p would, each symbolic
// link on the way looked at as open_output looks at it; true when directory
// is (then) a directory; false with errno set otherwise.
bool make_output_directory(const std::string& directory);
// Whether another process holds target locked to write it now (a regular
// file that exists; a name that leads nowhere is not held).
bool output_held(const std::string& target);
// Waits until no other process holds target locked to write it; false when
// the wait was cut short (a signal).
bool wait_until_output_free(const std::string& target);
// Whether complete_output will wait for another process: a new file whose
// name another run has taken since, and holds.
bool completion_waits(const OutputTarget& output);
// Flushes the content to the disk and puts it in place, then gives the lock
// back, or with keep keeps it there (see KeptLocks). false when anything
// failed; a replaced target is then as it was, an appended one cut back.
bool complete_output(OutputTarget& output, KeptLocks* keep = nullptr);
// Drops what was written (the same as a failed completion). Safe at any time.
void discard_output(OutputTarget& output);
