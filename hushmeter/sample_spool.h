// The captured samples of one station, kept on disk as they arrive so that
// memory stays the same whatever the number of blocks: an unnamed temporary
// file (gone with the process, whatever happens to it) that is read back
// block by block when the samples file is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

class SampleSpool {
public:
    SampleSpool() = default;
    ~SampleSpool() { close(); }
    SampleSpool(const SampleSpool&) = delete;
    SampleSpool& operator=(const SampleSpool&) = delete;

    // Creates the spool beside near_file (falling back to the system's
    // temporary directory). false when neither can be had.
    bool open(const std::string& near_file);
    // false once a write has failed (a full disk).
    bool append(std::span<const int16_t> samples);
    // Starts reading from the first sample.
    bool rewind();
    // Reads the next samples.size() samples; false at the end or on an error.
    bool read(std::span<int16_t> samples);
    void close();

private:
    std::FILE* stream_ = nullptr;
};
