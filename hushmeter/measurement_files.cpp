#include "measurement_files.h"

#include <array>
#include <cstdio>
#include <vector>

#include "output_file.h"

namespace {

// The lines of all 65536 sample values, formatted once on first use: a
// station has only a few thousand distinct values, so formatting each line
// with printf would repeat the same work millions of times.
class SampleLineCache {
public:
    explicit SampleLineCache(int32_t sample_count) : sample_count_(sample_count) {}
    std::string_view line(int16_t sample) {
        Entry& entry = entries_[static_cast<uint16_t>(sample)];
        if (entry.length == 0) {
            const int length = std::snprintf(entry.text.data(), entry.text.size(), "%f1\n",
                                             static_cast<double>(sample) / sample_count_);
            entry.length = static_cast<uint8_t>(length);
        }
        return {entry.text.data(), entry.length};
    }

private:
    struct Entry {
        std::array<char, 24> text{};
        uint8_t length = 0;
    };
    int32_t sample_count_;
    std::vector<Entry> entries_ = std::vector<Entry>(65536);
};

std::string format(const char* format, auto... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

Status not_written(const std::string& name) {
    std::fprintf(stderr, "ERROR: file %s could not be written\n", name.c_str());
    return kStatusFailure;
}

}  // namespace

std::string sample_line(int16_t sample, int32_t sample_count) {
    return format("%f1\n", static_cast<double>(sample) / sample_count);
}

Status write_spectrum_file(const std::string& name, bool append, const MeasurementHeader& header,
                           const CalibrationRecord* calibration,
                           std::span<const SpectrumLine> lines) {
    OutputFile file;
    if (!file.open(name, append)) {
        std::fprintf(stderr, "ERROR: file %s could not be opened\n", name.c_str());
        return kStatusFailure;
    }
    file.write(format("# type=spectrum,hw_cfg=%d,hw_str=%s ,chip_id=%d, version=%d.%d.%d, mac=%s\n",
                      header.hw_cfg, header.hw_str.c_str(), header.version.chip_id,
                      header.version.major, header.version.minor, header.version.build,
                      header.mac_text.c_str()));
    if (calibration != nullptr) {
        file.write(
            format("# type=spectrum, calibration_factor=%d, calibration_fstart=%d, "
                   "calibration_fend=%d , calibration_mask=%d\n",
                   calibration->factor, calibration->fstart, calibration->fend, calibration->mask));
    }
    char line[96];
    for (const SpectrumLine& spectrum_line : lines) {
        const int length = std::snprintf(line, sizeof line, "%f\t%f\n", spectrum_line.level,
                                         spectrum_line.frequency);
        file.write(line, static_cast<std::size_t>(length));
    }
    if (!file.commit()) {
        return not_written(name);
    }
    return kStatusOk;
}

Status write_samples_file(const std::string& name, bool append, const MeasurementHeader& header,
                          SampleSpool& samples, int32_t sample_count, int32_t reps) {
    OutputFile file;
    if (!file.open(name, append)) {
        std::fprintf(stderr, "ERROR: file %s. could not be opened\n", name.c_str());
        return kStatusFailure;
    }
    file.write(format("# type=samples, hw_cfg=%d,hw_str=%s, chip_id=%d,version=%d.%d.%d, mac=%s\n",
                      header.hw_cfg, header.hw_str.c_str(), header.version.chip_id,
                      header.version.major, header.version.minor, header.version.build,
                      header.mac_text.c_str()));
    SampleLineCache cache(sample_count);
    std::vector<int16_t> block(static_cast<std::size_t>(sample_count));
    std::string text;
    bool complete = samples.rewind();
    for (int32_t r = 0; complete && r < reps && !file.failed(); ++r) {
        complete = samples.read(block);
        text.clear();
        for (int16_t sample : block) {
            text += cache.line(sample);
        }
        file.write(text);
    }
    if (!complete) {
        file.abandon();
        std::fprintf(stderr, "(!) the captured samples could not be read back\n");
        return not_written(name);
    }
    if (!file.commit()) {
        return not_written(name);
    }
    return kStatusOk;
}
