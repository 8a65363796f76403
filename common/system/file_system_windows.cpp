/*
 * Windows implementation of the same helpers, on the C runtime and Win32. Unique names come from
 * the process id and a per-process counter, retried while the name exists. This serves both the
 * spool file, which _O_TEMPORARY deletes on last close, and private directories in the user's
 * temporary directory. Files are compared through handles opened with no access rights, and both
 * write checks answer 0, leaving errors to the write.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "file_system.h"

namespace {

FileKind kind_of(unsigned short mode) {
    if ((mode & _S_IFMT) == _S_IFREG) {
        return FileKind::kRegular;
    }
    return (mode & _S_IFMT) == _S_IFDIR ? FileKind::kDirectory : FileKind::kOther;
}

std::string directory_or_current(const std::string& directory) {
    return directory.empty() ? std::string(".") : directory;
}

// A name no other file in directory has yet: the process id and a counter.
std::string candidate_name(const std::string& directory, const std::string& stem) {
    // Atomic, so that callers on different threads draw different counts.
    static std::atomic<unsigned> counter{0};
    char suffix[32];
    // Only the counter's low 16 bits are used, e.g. process 0x1a4 and count 7 give ".1a40007";
    // names repeat after 65536 draws.
    std::snprintf(suffix, sizeof suffix, ".%lx%04x",
                  static_cast<unsigned long>(GetCurrentProcessId()), counter++ & 0xFFFFu);
    return join_path(directory, stem + suffix);
}

// Creates a new file of its own name in directory; -1 when it cannot.
int create_new_file(const std::string& directory, const std::string& stem, int flags,
                    std::string& name) {
    // Up to 1000 tries; any error other than an existing name ends the search at once.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        name = candidate_name(directory, stem);
        // _O_EXCL with _O_CREAT fails with EEXIST and never opens a file that is already there.
        const int fd =
            ::_open(name.c_str(), _O_CREAT | _O_EXCL | _O_NOINHERIT | flags, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// Opened with no access rights and backup semantics so that directories open too; closed once,
// when it goes.
struct Handle {
    HANDLE handle;
    explicit Handle(const std::string& path)
        : handle(CreateFileA(path.c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

}  // namespace

FileKind file_kind(const std::string& path) {
    struct _stat64 info {};
    return ::_stat64(path.c_str(), &info) == 0 ? kind_of(info.st_mode) : FileKind::kMissing;
}

FileKind entry_kind(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Every reparse point, not only links, is reported as kOther.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return FileKind::kOther;  // a link or junction
    }
    return file_kind(path);
}

bool same_file(const std::string& a, const std::string& b) {
    const Handle first(a);
    const Handle second(b);
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION other{};
    // Volume serial and both index halves must match; a path that cannot be opened or read makes
    // the answer false.
    return first.handle != INVALID_HANDLE_VALUE && second.handle != INVALID_HANDLE_VALUE &&
           GetFileInformationByHandle(first.handle, &one) != 0 &&
           GetFileInformationByHandle(second.handle, &other) != 0 &&
           one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

std::FILE* open_unnamed_file(const std::string& directory) {
    // deleted by the system when the last handle closes, however the process ends
    std::string name;
    // _O_SHORT_LIVED asks the system to keep the data in memory where it can.
    const int fd = create_new_file(directory_or_current(directory), ".samples-spool",
                                   _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_SHORT_LIVED, name);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(fd, "w+b");
    if (stream == nullptr) {
        ::_close(fd);
    }
    return stream;
}

std::FILE* open_regular_file_for_reading(const std::string& path) {
    // Checked before opening so that a device name is never opened.
    if (file_kind(path) != FileKind::kRegular) {
        return nullptr;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return nullptr;
    }
    struct _stat64 info {};
    // The status of the opened stream catches a path that turned into something other than a
    // regular file between the two looks.
    if (::_fstat64(::_fileno(file), &info) != 0 || kind_of(info.st_mode) != FileKind::kRegular) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

bool read_regular_file(const std::string& path, const std::function<std::span<char>()>& room,
                       const std::function<bool(std::size_t)>& take) {
    std::FILE* file = open_regular_file_for_reading(path);
    if (file == nullptr) {
        return false;
    }
    bool read_well = true;
    for (;;) {
        const std::span<char> place = room();
        const std::size_t got = std::fread(place.data(), 1, place.size(), file);
        // fread returning 0 without the error flag is the end of the file, handed to take as 0.
        if (got == 0 && std::ferror(file) != 0) {
            read_well = false;
            break;
        }
        if (!take(got) || got == 0) {
            break;
        }
    }
    std::fclose(file);
    return read_well;
}

int directory_write_error(const std::string& /*directory*/) {
    return 0;
}

int file_write_error(const std::string& /*path*/) {
    return 0;
}

std::string join_path(const std::string& directory, const std::string& name) {
    // Joined with a backslash even when directory already ends in one.
    return directory + "\\" + name;
}

bool make_private_directory(const std::string& stem, std::string& path) {
    // the user's own temporary directory, which other users cannot enter
    std::error_code error;
    const std::string place = std::filesystem::temp_directory_path(error).string();
    // When no temporary directory can be found, the failure is reported as ENOENT.
    if (error) {
        errno = ENOENT;
        return false;
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string candidate = candidate_name(place, stem);
        if (::CreateDirectoryA(candidate.c_str(), nullptr) != 0) {
            path = candidate;
            return true;
        }
        // Only an existing name is retried; any other failure ends with EACCES set, whatever the
        // system's own error was.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    errno = EACCES;
    return false;
}
