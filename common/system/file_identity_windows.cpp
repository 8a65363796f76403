/*
 * Windows counterpart, where the volume serial number and the 64-bit file index play the roles of
 * device and inode. A path is opened with no access rights just to read them; when it opens, that
 * is the identity. Otherwise its parent directory is identified and the lowercased file name
 * added, and failing that the lowercased absolute path stands alone. file_stamp reads the same
 * handle information plus size and last-write time.
 */
#include <windows.h>

#include <cctype>
#include <filesystem>

#include "file_identity.h"

namespace fs = std::filesystem;

namespace {

// Names compare without case, as the file system does.
std::string folded(std::string name) {
    // Folded byte by byte, e.g. "Out.PNG" becomes "out.png".
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

struct OpenedPath {
    // INVALID_HANDLE_VALUE when the path cannot be opened; only a valid handle is closed.
    HANDLE handle;
    // no access asked: only the identity is read; directories too
    explicit OpenedPath(const std::string& path)
        : handle(CreateFileA(path.c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
    ~OpenedPath() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
    // Copying is deleted so that each handle is closed once.
    OpenedPath(const OpenedPath&) = delete;
    OpenedPath& operator=(const OpenedPath&) = delete;
};

// The identity of an existing file or directory; false when there is none.
bool identify(const std::string& path, FileIdentity& identity) {
    const OpenedPath opened(path);
    if (opened.handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // A non-disk handle has no file index, so it is told apart only by being shareable, with
    // device and inode left zero.
    if (GetFileType(opened.handle) != FILE_TYPE_DISK) {
        identity.shareable = true;  // NUL, CON, a pipe
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(opened.handle, &info) == 0) {
        return false;
    }
    identity.device = info.dwVolumeSerialNumber;
    // The two 32-bit halves are joined into one 64-bit index, high half first.
    identity.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

}  // namespace

FileIdentity file_identity(const std::string& path) {
    FileIdentity identity;
    if (identify(path, identity)) {
        return identity;
    }
    const fs::path file(path);
    const std::string directory = file.has_parent_path() ? file.parent_path().string() : ".";
    // Starts from an empty identity before the directory is tried.
    identity = FileIdentity{};
    // A directory that opens as a non-disk object gives no usable identity, so the spelling alone
    // is compared.
    if (identify(directory, identity) && !identity.shareable) {
        identity.name = folded(file.filename().string());
    } else {
        // Cleared again, since identify may have set shareable.
        identity = FileIdentity{};
        std::error_code error;
        identity.name = folded(fs::absolute(file, error).lexically_normal().string());
    }
    return identity;
}

FileStamp file_stamp(const std::string& path) {
    FileStamp stamp;
    const OpenedPath opened(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (opened.handle == INVALID_HANDLE_VALUE || GetFileType(opened.handle) != FILE_TYPE_DISK ||
        GetFileInformationByHandle(opened.handle, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return stamp;
    }
    stamp.regular = true;
    stamp.device = info.dwVolumeSerialNumber;
    stamp.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    stamp.size = static_cast<long long>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                        info.nFileSizeLow);
    const uint64_t written = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                             info.ftLastWriteTime.dwLowDateTime;
    // Kept as raw FILETIME ticks; stamps are only compared with each other.
    stamp.modified = static_cast<long long>(written);  // 100 ns ticks
    return stamp;
}
