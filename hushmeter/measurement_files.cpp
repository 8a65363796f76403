#include "measurement_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "interruption.h"

namespace {

// The lines of all 65536 sample values, formatted once on first use: a
// station has only a few thousand distinct values, so formatting each line
// with printf would repeat the same work millions of times.
class SampleLineCache {
public:
    // Every line fits with room to spare: the longest is "-16.0000001\n" (12
    // characters); the last byte of an entry holds its length (0: not yet made).
    static constexpr std::size_t kWidth = 16;

    explicit SampleLineCache(int32_t sample_count) : sample_count_(sample_count) {}

    // Copies the line of sample to out (always kWidth bytes) and answers the
    // line's own length.
    std::size_t copy_line(int16_t sample, char* out) {
        Entry& entry = entries_[static_cast<uint16_t>(sample)];
        if (entry[kWidth - 1] == 0) {
            const std::string text = sample_line(sample, sample_count_);
            std::memcpy(entry.data(), text.data(), std::min(text.size(), kWidth - 1));
            entry[kWidth - 1] = static_cast<char>(text.size());
        }
        std::memcpy(out, entry.data(), kWidth);
        return static_cast<std::size_t>(entry[kWidth - 1]);
    }

private:
    using Entry = std::array<char, kWidth>;
    int32_t sample_count_;
    std::vector<Entry> entries_ = std::vector<Entry>(65536, Entry{});
};

Status not_written(const std::string& name) {
    if (interruption_signal() != 0) {
        return interruption_status();  // a signal cut a wait for another run short
    }
    std::fprintf(stderr, "ERROR: file %s could not be written\n", name.c_str());
    return kStatusFailure;
}

}  // namespace

Status write_spectrum_file(const std::string& name, bool append, const MeasurementHeader& header,
                           const CalibrationRecord* calibration,
                           std::span<const SpectrumLine> lines, OutputGroup& group) {
    OutputFile file;
    if (!file.open(name, append, &group)) {
        const int why = errno;
        if (interruption_signal() != 0) {
            return interruption_status();  // a signal cut a blocked open short
        }
        std::fprintf(stderr, "ERROR: file %s could not be opened\n", name.c_str());
        say_why(name, why);
        return kStatusFailure;
    }
    file.write(spectrum_header_line(header));
    if (calibration != nullptr) {
        file.write(calibration_header_line(*calibration));
    }
    char text[kSpectrumLineRoom];
    for (const SpectrumLine& line : lines) {
        file.write(text, spectrum_line(line.level, line.frequency, text));
    }
    if (const Status interrupted = interruption_status(); interrupted != kStatusOk) {
        return interrupted;  // the file is dropped: the old one stays
    }
    if (!file.commit()) {
        return not_written(name);
    }
    return kStatusOk;
}

Status write_samples_file(const std::string& name, bool append, const MeasurementHeader& header,
                          SampleSpool& samples, int32_t sample_count, int32_t reps,
                          OutputGroup& group) {
    OutputFile file;
    if (!file.open(name, append, &group)) {
        const int why = errno;
        if (interruption_signal() != 0) {
            return interruption_status();  // a signal cut a blocked open short
        }
        std::fprintf(stderr, "ERROR: file %s. could not be opened\n", name.c_str());
        say_why(name, why);
        return kStatusFailure;
    }
    file.write(samples_header_line(header));
    SampleLineCache cache(sample_count);
    std::vector<int16_t> block(static_cast<std::size_t>(sample_count));
    constexpr std::size_t kChunk = 1 << 16;
    std::vector<char> text(kChunk + SampleLineCache::kWidth);
    std::size_t used = 0;
    bool complete = samples.rewind();
    for (int32_t r = 0; complete && r < reps && !file.failed(); ++r) {
        complete = samples.read(block);
        for (int16_t sample : block) {
            used += cache.copy_line(sample, text.data() + used);
            if (used >= kChunk) {
                file.write(text.data(), used);
                used = 0;
            }
        }
    }
    file.write(text.data(), used);
    if (!complete) {
        file.abandon();
        std::fprintf(stderr, "(!) the captured samples could not be read back\n");
        return not_written(name);
    }
    if (const Status interrupted = interruption_status(); interrupted != kStatusOk) {
        return interrupted;  // the file is dropped: the old one stays
    }
    if (!file.commit()) {
        return not_written(name);
    }
    return kStatusOk;
}
