// SHA-256 (FIPS 180-4), to name a file by its content: the device library a
// run used is recorded with the checksum of its file. Our own, as no
// hashing library with a permissive licence is packaged for every system
// the tools are built for.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

class Sha256 {
public:
    Sha256();
    void update(std::span<const uint8_t> bytes);
    // The digest of everything given; the object is spent afterwards.
    std::array<uint8_t, 32> finish();

private:
    void compress(const uint8_t* block);

    std::array<uint32_t, 8> state_{};
    std::array<uint8_t, 64> block_{};
    std::size_t filled_ = 0;
    uint64_t length_ = 0;  // bytes given so far
};

// The digest as 64 lower-case hexadecimal digits.
std::string hex_digest(const std::array<uint8_t, 32>& digest);

// The SHA-256 of a regular file's bytes, as hex_digest gives it; "" when the
// file cannot be read whole.
std::string file_sha256(const std::string& path);
