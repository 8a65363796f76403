/*
 * Provides the Windows side of the same platform layer, built on the C runtime's descriptor calls
 * with Win32 calls where the runtime has none: LockFileEx for the lock, MoveFileExA for the
 * replacing rename and Sleep for the delay. Files open in binary mode so no newline translation
 * touches the text, and with _O_NOINHERIT so child processes do not receive the descriptors.
 * Errors come back as errno text, or as the GetLastError number where a Win32 call failed.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "file_descriptor.h"
#include "platform.h"

namespace linkapi_sim {
namespace {

std::string system_error_text() {
    return std::strerror(errno);
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        // _write takes an unsigned count, so the text goes out in chunks of at most 1u << 30
        // bytes; a 3 GiB text takes at least three calls, and any negative result fails at once.
        const unsigned chunk =
            text.size() > 1u << 30 ? 1u << 30 : static_cast<unsigned>(text.size());
        const int written = ::_write(fd, text.data(), chunk);
        if (written < 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool close_descriptor(int fd) {
    return ::_close(fd) == 0;
}

std::string take_file_lock(const std::filesystem::path& file, FileLock& lock) {
    const int fd = ::_open(file.string().c_str(), _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return "cannot be opened: " + system_error_text();
    }
    // A zeroed OVERLAPPED starts the lock at offset 0, and MAXDWORD for both length halves covers
    // the whole possible range, so the lock spans the file however large it grows; without
    // LOCKFILE_FAIL_IMMEDIATELY the call waits for another holder.
    OVERLAPPED whole{};
    // The HANDLE is only borrowed from the runtime descriptor; closing fd in release_file_lock
    // closes it as well.
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) == 0) {
        ::_close(fd);
        return "cannot be taken: error " + std::to_string(GetLastError());
    }
    lock.fd = fd;
    return {};
}

void release_file_lock(FileLock& lock) {
    if (lock.fd >= 0) {
        ::_close(lock.fd);  // closing the file releases the lock
        lock.fd = -1;
    }
}

std::string read_file_text(const std::filesystem::path& file, std::string& text, bool& missing) {
    text.clear();
    missing = false;
    // As on POSIX, a missing file sets missing and returns no error, with text left empty.
    FileDescriptor in(::_open(file.string().c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    if (in.fd < 0) {
        if (errno == ENOENT) {
            missing = true;
            return {};
        }
        return "cannot be opened: " + system_error_text();
    }
    char block[4096];
    for (;;) {
        const int got = ::_read(in.fd, block, sizeof block);
        if (got == 0) {
            return {};
        }
        if (got < 0) {
            return "cannot be read: " + system_error_text();
        }
        text.append(block, static_cast<std::size_t>(got));
    }
}

std::string replace_file_text(const std::filesystem::path& file, std::string_view text) {
    std::string temporary;
    FileDescriptor out(-1);
    // No mkostemp here, so names are tried in turn from the process id and an attempt number, e.g.
    // data.json.tmp-4120-0, then -1; _O_EXCL fails with EEXIST on a taken name, which moves to the
    // next attempt, while any other error stops the loop. After 1000 taken names the last errno is
    // returned.
    for (unsigned attempt = 0; attempt < 1000 && out.fd < 0; ++attempt) {
        temporary = file.string() + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" +
                    std::to_string(attempt);
        out.fd =
            ::_open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
        if (out.fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (out.fd < 0) {
        return system_error_text();
    }
    // _commit flushes the file to disk before the rename, as fsync does on POSIX.
    bool written = write_all(out.fd, text) && ::_commit(out.fd) == 0;
    std::string problem = written ? "" : system_error_text();
    if (!out.close() && written) {
        written = false;
        problem = system_error_text();
    }
    // MOVEFILE_REPLACE_EXISTING lets the rename overwrite the target, and MOVEFILE_WRITE_THROUGH
    // makes the call return only once the move is on disk.
    if (written && MoveFileExA(temporary.c_str(), file.string().c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        written = false;
        problem = "cannot be renamed: error " + std::to_string(GetLastError());
    }
    if (!written) {
        ::_unlink(temporary.c_str());
        return problem;
    }
    return {};
}

void simulate_delay(uint32_t ms) {
    Sleep(ms);
}

}  // namespace linkapi_sim
