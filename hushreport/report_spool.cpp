/*
 * Holds the report's set-aside bytes in a string until an append would take it past limit_, then
 * copies them into an unnamed file in the temporary directory and works through that FILE from
 * then on. size_ counts the bytes in both modes. at_end_ tells appends whether the stream already
 * stands at the end; seek clears it for every positioned read or write. The first failure's
 * message stays in problem_, and once it is set append, write_at and read_at all return false.
 */
#include "report_spool.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "file_system.h"

namespace {

// The system's directory for temporary files ($TMPDIR, else /tmp; on
// Windows the user's own).
std::string temporary_directory() {
    // The error_code overload turns a missing or unusable directory into an error, not an
    // exception.
    std::error_code error;
    const std::filesystem::path place = std::filesystem::temp_directory_path(error);
#ifdef _WIN32
    // On Windows a failed lookup gives an empty directory, passed on as it is.
    return error ? std::string() : place.string();
#else
    // Elsewhere a failed lookup or a relative path both fall back to /tmp.
    return error || !place.is_absolute() ? std::string("/tmp") : place.string();
#endif
}

int seek_stream(std::FILE* file, std::uint64_t offset) {
#ifdef _WIN32
    // The 64-bit seek, since plain fseek takes a long, which is 32 bits on Windows; both calls
    // return 0 on success.
    return ::_fseeki64(file, static_cast<long long>(offset), SEEK_SET);
#else
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

}  // namespace

Spool::~Spool() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool Spool::fail(const char* what) {
    if (problem_.empty()) {
        // Only the first failure is kept, so later failures that follow from it don't replace the
        // cause; errno 0 becomes EIO so the message always names some cause.
        problem_ = std::string(what) + " (" + std::strerror(errno != 0 ? errno : EIO) + ")";
    }
    return false;
}

bool Spool::move_to_file() {
    const std::string directory = temporary_directory();
    // Cleared so that fail reports this open's errno, not an older one.
    errno = 0;
    file_ = open_unnamed_file(directory);
    if (file_ == nullptr) {
        return fail(("no temporary file could be made in " + directory).c_str());
    }
    if (std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) {
        return fail("the temporary file could not be written");
    }
    // The copy left the position at the end, so the next append needs no seek.
    at_end_ = true;
    // Swapping with an empty string gives back the buffer's capacity, which clear would keep.
    std::string().swap(memory_);
    return true;
}

bool Spool::seek(std::uint64_t offset) {
    // a seek also lets a read follow a write and a write a read
    at_end_ = false;
    if (seek_stream(file_, offset) != 0) {
        return fail("the temporary file could not be read");
    }
    return true;
}

bool Spool::append(std::string_view bytes) {
    if (!good()) {
        return false;
    }
    // Example: limit 256 KiB, 200 KiB held, 100 KiB appended: 300 > 256, so the spool moves before
    // writing. Even one append larger than the limit goes to the file, so memory_ never holds more
    // than limit_.
    if (file_ == nullptr && memory_.size() + bytes.size() > limit_ && !move_to_file()) {
        return false;
    }
    if (file_ == nullptr) {
        memory_.append(bytes);
    } else {
        // appends follow each other without a seek (which would flush each one)
        if ((!at_end_ && !seek(size_)) ||
            std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
            return fail("the temporary file could not be written");
        }
        at_end_ = true;
    }
    // size_ grows only after the bytes are stored.
    size_ += bytes.size();
    return true;
}

bool Spool::write_at(std::uint64_t offset, std::string_view bytes) {
    // Example: size 10, offset 8, 3 bytes: 11 > 10 gives false without setting problem_, so good()
    // stays true; write_at never grows the spool.
    if (!good() || offset + bytes.size() > size_) {
        return false;
    }
    if (file_ == nullptr) {
        // Same length replaced, so the size is unchanged.
        memory_.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
        return true;
    }
    // seek clears at_end_, so the next append seeks back to size_ first.
    if (!seek(offset) || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        return fail("the temporary file could not be written");
    }
    return true;
}

bool Spool::read_at(std::uint64_t offset, std::span<char> into) {
    if (!good() || offset + into.size() > size_) {
        return false;
    }
    if (file_ == nullptr) {
        std::memcpy(into.data(), memory_.data() + offset, into.size());
        return true;
    }
    if (!seek(offset) || std::fread(into.data(), 1, into.size(), file_) != into.size()) {
        return fail("the temporary file could not be read");
    }
    return true;
}

bool Spool::copy_to(std::FILE* out, std::uint64_t offset) {
    // In memory, out's own errors go unchecked; only the spool's state is returned.
    if (file_ == nullptr) {
        if (offset < memory_.size()) {
            std::fwrite(memory_.data() + offset, 1, memory_.size() - offset, out);
        }
        return good();
    }
    // The file is copied in 64 KiB pieces so memory stays flat; 150 KiB from offset 0 goes as 64,
    // 64 and 22 KiB.
    std::string piece(std::size_t{64} << 10, '\0');
    while (offset < size_) {
        const std::size_t got =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size_ - offset));
        if (!read_at(offset, {piece.data(), got})) {
            return false;
        }
        std::fwrite(piece.data(), 1, got, out);
        offset += got;
    }
    return true;
}
