/*
 * Keeps raw int16_t samples in a binary stream, in native byte order. Calls go open, append as
 * often as needed, rewind, then read as often as needed, and read returns samples in the order
 * they were appended. Every call answers false once no stream is open.
 */
#include "sample_spool.h"

#include <filesystem>

#include "file_system.h"

bool SampleSpool::open(const std::string& near_file) {
    close();
    // beside a regular (or new) file only: never in /dev for -t /dev/null
    std::error_code error;
    const auto status = std::filesystem::status(near_file, error);
    // When status itself fails, exists is false too, so the unnamed file is still tried beside
    // near_file, and std::tmpfile is the fallback when that gives nothing.
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) {
        stream_ = open_unnamed_file(std::filesystem::path(near_file).parent_path().string());
    }
    if (stream_ == nullptr) {
        stream_ = std::tmpfile();
    }
    return stream_ != nullptr;
}

bool SampleSpool::append(std::span<const int16_t> samples) {
    return stream_ != nullptr &&
           std::fwrite(samples.data(), sizeof(int16_t), samples.size(), stream_) == samples.size();
}

bool SampleSpool::rewind() {
    return stream_ != nullptr && std::fflush(stream_) == 0 && std::fseek(stream_, 0, SEEK_SET) == 0;
}

bool SampleSpool::read(std::span<int16_t> samples) {
    return stream_ != nullptr &&
           std::fread(samples.data(), sizeof(int16_t), samples.size(), stream_) == samples.size();
}

void SampleSpool::close() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
}
