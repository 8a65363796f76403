// How a file is written here: a regular file (or none) that is not
// read-only is written to a new file beside it, flushed to the disk and
// moved over it when complete; an appended record is written in place at
// the end, and cut back when it cannot be written whole; devices are
// written in place. Every writer of a regular file holds a lock on the whole
// of it while it writes. The system cannot move a file over one that any
// process holds open, so a replacement gives its lock back just before its
// move, and a run that waits for a lock holds the file open only for each
// try, not in between.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "file_system.h"
#include "output_target.h"
#include "sleep.h"

namespace {

// A new file of a short name of its own beside path ("" when none can be made).
int create_file_beside(const std::string& path, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const std::string parent = std::filesystem::path(path).parent_path().string();
    const std::string directory = parent.empty() ? std::string(".") : parent;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char stem[32];
        std::snprintf(stem, sizeof stem, ".hm%lx%04x",
                      static_cast<unsigned long>(GetCurrentProcessId()), counter++ & 0xFFFFu);
        name = join_path(directory, stem);
        const int fd =
            ::_open(name.c_str(), _O_CREAT | _O_EXCL | _O_NOINHERIT | _O_WRONLY | _O_TEXT,
                    _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Locks the whole file (also what a record will add to it), if no other
// process holds it; GetLastError() says ERROR_LOCK_VIOLATION when one does.
bool lock_whole(int fd) {
    OVERLAPPED start{};
    return LockFileEx(handle_of(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                      MAXDWORD, MAXDWORD, &start) != 0;
}

// How long a run that waits for another run's lock waits between tries.
constexpr uint32_t kLockRetryMs = 50;

// Between two tries at a lock: false (errno EINTR) when the run is
// interrupted.
bool pause_before_next_try() {
    if (!sleep_ms(kLockRetryMs)) {
        errno = EINTR;
        return false;
    }
    return true;
}

// What one try at a file's lock found: kGoOn when the lock is taken, or
// there is none to take; kHeld when another process holds it; kFailed on
// any other failure.
enum class LockTry { kGoOn, kHeld, kFailed };

// The try lock_whole has just made, as a LockTry.
LockTry lock_try_of(bool locked) {
    if (locked) {
        return LockTry::kGoOn;
    }
    return GetLastError() == ERROR_LOCK_VIOLATION ? LockTry::kHeld : LockTry::kFailed;
}

// Tries a lock until try_once goes on or fails. Without wait, a lock another
// process holds answers kHeld at once, with what the try opened still open.
// With wait, put_down closes what the try opened (nothing is held open
// between tries) and the run pauses before the next try; kFailed (errno
// EINTR) when the pause is cut short.
template <typename TryOnce, typename PutDown>
LockTry try_until_free(bool wait, TryOnce try_once, PutDown put_down) {
    for (;;) {
        const LockTry found = try_once();
        if (found != LockTry::kHeld || !wait) {
            return found;
        }
        put_down();
        if (!pause_before_next_try()) {
            return LockTry::kFailed;
        }
    }
}

void unlock_whole(int fd) {
    OVERLAPPED start{};
    UnlockFileEx(handle_of(fd), 0, MAXDWORD, MAXDWORD, &start);
}

// The target opened to hold its lock (read only: it is replaced, not
// written); -1 when it cannot be.
int open_to_lock(const std::string& path) {
    return ::_open(path.c_str(), _O_RDONLY | _O_NOINHERIT | _O_BINARY);
}

OutputOpening open_for_replacing(OutputTarget& output, bool wait) {
    const DWORD attributes = GetFileAttributesA(output.path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return OutputOpening::kFailed;  // as an open for writing would answer
    }
    if (entry_kind(output.path) == FileKind::kRegular) {
        const LockTry lock = try_until_free(
            wait,
            [&] {
                if (output.locked < 0) {
                    output.locked = open_to_lock(output.path);
                }
                return output.locked < 0 ? LockTry::kGoOn : lock_try_of(lock_whole(output.locked));
            },
            [&] {
                ::_close(output.locked);
                output.locked = -1;
            });
        if (lock == LockTry::kHeld) {
            return OutputOpening::kBusy;
        }
        if (lock == LockTry::kFailed) {
            discard_output(output);
            return OutputOpening::kFailed;
        }
        output.lock_held = output.locked >= 0;
    }
    if (entry_kind(output.path) == FileKind::kMissing ||
        entry_kind(output.path) == FileKind::kRegular) {
        output.descriptor = create_file_beside(output.path, output.temporary);
        if (output.descriptor >= 0) {
            output.stream = ::_fdopen(output.descriptor, "w");
            if (output.stream == nullptr) {
                discard_output(output);
                return OutputOpening::kFailed;
            }
            output.replacing = true;
            return OutputOpening::kOpened;
        }
    }
    if (output.lock_held) {
        unlock_whole(output.locked);  // the open in place must not meet this run's own lock
        ::_close(output.locked);
        output.locked = -1;
        output.lock_held = false;
    }
    output.stream = std::fopen(output.path.c_str(), "w");  // in place
    if (output.stream == nullptr) {
        return OutputOpening::kFailed;
    }
    output.descriptor = ::_fileno(output.stream);
    if (GetFileType(handle_of(output.descriptor)) == FILE_TYPE_DISK &&
        lock_whole(output.descriptor)) {
        output.locked = output.descriptor;  // held again for the writing
        output.lock_held = true;
    }
    return OutputOpening::kOpened;
}

OutputOpening open_for_append(OutputTarget& output, bool wait) {
    const LockTry lock = try_until_free(
        wait,
        [&] {
            if (output.stream == nullptr) {
                if (!output.appending) {
                    output.created = file_kind(output.path) == FileKind::kMissing;
                }
                output.stream = std::fopen(output.path.c_str(), "a");
                if (output.stream == nullptr) {
                    return LockTry::kFailed;  // nothing open: the discard below drops nothing
                }
                output.descriptor = ::_fileno(output.stream);
                output.appending = true;
            }
            if (GetFileType(handle_of(output.descriptor)) != FILE_TYPE_DISK) {
                return LockTry::kGoOn;
            }
            return lock_try_of(lock_whole(output.descriptor));
        },
        [&] {
            std::fclose(output.stream);
            output.stream = nullptr;
            output.descriptor = -1;
        });
    if (lock == LockTry::kHeld) {
        return OutputOpening::kBusy;
    }
    if (lock == LockTry::kFailed) {
        discard_output(output);
        return OutputOpening::kFailed;
    }
    if (GetFileType(handle_of(output.descriptor)) == FILE_TYPE_DISK) {
        output.locked = output.descriptor;
        output.lock_held = true;
        struct _stat64 info {};
        output.original_size =
            ::_fstat64(output.descriptor, &info) == 0 ? static_cast<long long>(info.st_size) : 0;
    }
    return OutputOpening::kOpened;
}

}  // namespace

OutputOpening open_output(const std::string& target, bool append, OutputTarget& output) {
    discard_output(output);
    output = OutputTarget{};
    output.path = target;
    output.append = append;
    return append ? open_for_append(output, false) : open_for_replacing(output, false);
}

bool wait_for_output(OutputTarget& output) {
    return (output.append ? open_for_append(output, true) : open_for_replacing(output, true)) ==
           OutputOpening::kOpened;
}

KeptLocks::~KeptLocks() {
    release_locks(*this);
}

void release_locks(KeptLocks& locks) {
    // the last taken first: a run waiting for the first file of a group
    // then finds the others free too
    for (auto fd = locks.files.rbegin(); fd != locks.files.rend(); ++fd) {
        unlock_whole(*fd);
        ::_close(*fd);
    }
    locks.files.clear();
}

bool completion_waits(const OutputTarget&) {
    return false;  // a file made meanwhile and held open makes the move fail instead
}

namespace {

// Looks at (wait false: whether it is held) or waits for (wait true: false
// when the run was interrupted) the lock of target.
bool look_at_lock(const std::string& target, bool wait) {
    const LockTry lock = try_until_free(
        wait,
        [&] {
            if (file_kind(target) != FileKind::kRegular) {
                return LockTry::kGoOn;  // nothing to wait for, nothing held
            }
            const int fd = open_to_lock(target);
            if (fd < 0) {
                return LockTry::kGoOn;
            }
            const bool locked = lock_whole(fd);
            const bool busy = !locked && GetLastError() == ERROR_LOCK_VIOLATION;
            if (locked) {
                unlock_whole(fd);
            }
            ::_close(fd);
            // only looked at, never kept; a lock that fails otherwise is not held
            return busy ? LockTry::kHeld : LockTry::kGoOn;
        },
        [] {});
    // without wait: whether it is held; with wait: whether it is free (false:
    // the wait was cut short)
    return wait ? lock == LockTry::kGoOn : lock == LockTry::kHeld;
}

// Moves the new file over the target. Another process may hold the target
// open for a moment (a run that tries its lock, a virus scanner): the move
// is tried again for up to a second.
bool move_into_place(const OutputTarget& output) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExA(output.temporary.c_str(), output.path.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
            return true;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt >= 20) {
            return false;
        }
        sleep_ms_fully(kLockRetryMs);
    }
}

}  // namespace

bool make_output_directory(const std::string& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (!std::filesystem::is_directory(directory, error)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool output_held(const std::string& target) {
    return look_at_lock(target, false);
}

bool wait_until_output_free(const std::string& target) {
    return look_at_lock(target, true);
}

bool complete_output(OutputTarget& output, KeptLocks* keep) {
    if (output.stream == nullptr) {
        discard_output(output);
        return false;
    }
    if (std::fflush(output.stream) != 0 || std::ferror(output.stream) != 0) {
        discard_output(output);
        return false;
    }
    if (GetFileType(handle_of(output.descriptor)) == FILE_TYPE_DISK &&
        ::_commit(output.descriptor) != 0) {
        discard_output(output);
        return false;
    }
    const bool held = output.lock_held;
    if (output.locked >= 0) {
        unlock_whole(output.locked);
        if (output.locked != output.descriptor) {
            ::_close(output.locked);  // the replaced file's: the move needs it closed
        }
        output.locked = -1;
        output.lock_held = false;
    }
    const bool closed = std::fclose(output.stream) == 0;
    output.stream = nullptr;
    output.descriptor = -1;
    bool placed = true;
    if (closed && output.replacing) {
        placed = move_into_place(output);
    }
    if (!closed || !placed) {
        discard_output(output);
        return false;
    }
    if (keep != nullptr && (held || output.replacing)) {
        // taken again on the file now in place, for as long as the caller keeps it
        const int fd = open_to_lock(output.path);
        if (fd >= 0 && lock_whole(fd)) {
            keep->files.push_back(fd);
        } else if (fd >= 0) {
            ::_close(fd);
        }
    }
    output = OutputTarget{};
    return true;
}

void discard_output(OutputTarget& output) {
    if (output.locked >= 0 && output.locked != output.descriptor) {
        unlock_whole(output.locked);  // the lock of a file being replaced
        ::_close(output.locked);
        output.locked = -1;
    }
    if (output.stream != nullptr) {
        if (output.appending && output.locked >= 0) {
            std::fflush(output.stream);
            (void)::_chsize_s(output.descriptor, output.original_size);  // still locked
            unlock_whole(output.locked);
        }
        std::fclose(output.stream);
        output.stream = nullptr;
        if (output.appending && output.created && output.locked >= 0) {
            ::_unlink(output.path.c_str());
        }
    }
    if (!output.temporary.empty()) {
        ::_unlink(output.temporary.c_str());
        output.temporary.clear();
    }
    output.descriptor = -1;
    output.locked = -1;
    output.lock_held = false;
    output.replacing = false;
    output.appending = false;
    output.created = false;
}
