// Bytes the report sets aside while it reads (the text of each record for
// the outputs, the samples records waiting for their spectrum records): in
// memory up to a small limit, beyond it in an unnamed file of the system's
// temporary directory, so that the memory stays the same for any number of
// records. The file has no name: it goes with the process, however that
// ends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

// What a spool keeps in memory before it moves to its file.
constexpr std::size_t kSpoolMemoryBytes = std::size_t{256} << 10;

class Spool {
public:
    explicit Spool(std::size_t memory_limit = kSpoolMemoryBytes) : limit_(memory_limit) {}
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Adds bytes at the end; false once the spool has failed.
    bool append(std::string_view bytes);
    // Writes bytes over what stands at offset (they must lie within the
    // spool).
    bool write_at(std::uint64_t offset, std::string_view bytes);
    // Reads into.size() bytes from offset (they must lie within the spool).
    bool read_at(std::uint64_t offset, std::span<char> into);
    // Writes what the spool holds from offset on to out; false when the
    // spool cannot be read (whether out took it is out's own error state).
    bool copy_to(std::FILE* out, std::uint64_t offset = 0);
    // Hands each line from offset on (without its newline) to take; the
    // last one also when no newline ends it.
    template <typename Take>
    bool for_each_line(Take take, std::uint64_t offset = 0);

    // False once its file could not be made, written or read; problem says
    // why.
    bool good() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

private:
    bool move_to_file();
    bool fail(const char* what);
    bool seek(std::uint64_t offset);

    std::size_t limit_;
    std::string memory_;
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    bool at_end_ = false;  // the file's position stands at its end, after an append
    std::string problem_;
};

template <typename Take>
bool Spool::for_each_line(Take take, std::uint64_t offset) {
    std::string piece(std::size_t{64} << 10, '\0');
    std::string line;
    while (offset < size_) {
        const std::size_t got =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size_ - offset));
        if (!read_at(offset, {piece.data(), got})) {
            return false;
        }
        offset += got;
        std::string_view rest(piece.data(), got);
        for (std::size_t end = rest.find('\n'); end != std::string_view::npos;
             end = rest.find('\n')) {
            line.append(rest.substr(0, end));
            take(std::string_view(line));
            line.clear();
            rest.remove_prefix(end + 1);
        }
        line.append(rest);
    }
    if (!line.empty()) {
        take(std::string_view(line));
    }
    return true;
}
