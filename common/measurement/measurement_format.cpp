/*
 * Formats the lines saved measurement files hold: the "# type" header lines that parse_header_line
 * reads back, one tab-separated level and frequency line per spectrum point, and sample lines. It
 * also picks out the fixed side-file names and .gif/.png images, and gives each chip's sampling
 * rate.
 */
#include "measurement_format.h"

#include <algorithm>
#include <cstdio>

#include "text_format.h"

double sampling_rate_of(uint8_t chip_id) {
    // Chip id 2 alone gets 8e7; every other id, unknown ones included, gets 6.4e7.
    return chip_id == 2 ? 8e7 : 6.4e7;
}

std::string spectrum_header_line(const MeasurementHeader& header) {
    // The blank before the comma after hw_str stays in the value parse_header_line reads back, as
    // in "Coax 12-44  #1.0 "; the samples line has no such blank.
    return format_text(
        "# type=spectrum,hw_cfg=%d,hw_str=%s ,chip_id=%d, version=%d.%d.%d, mac=%s\n",
        header.hw_cfg, header.hw_str.c_str(), header.version.chip_id, header.version.major,
        header.version.minor, header.version.build, header.mac_text.c_str());
}

// Reading this line back sets values.samples to false, then fills the calibration record and marks
// the cache valid.
std::string calibration_header_line(const CalibrationRecord& calibration) {
    return format_text(
        "# type=spectrum, calibration_factor=%d, calibration_fstart=%d, "
        "calibration_fend=%d , calibration_mask=%d\n",
        calibration.factor, calibration.fstart, calibration.fend, calibration.mask);
}

std::string samples_header_line(const MeasurementHeader& header) {
    return format_text("# type=samples, hw_cfg=%d,hw_str=%s, chip_id=%d,version=%d.%d.%d, mac=%s\n",
                       header.hw_cfg, header.hw_str.c_str(), header.version.chip_id,
                       header.version.major, header.version.minor, header.version.build,
                       header.mac_text.c_str());
}

std::size_t spectrum_line(double level, double mhz, char (&out)[kSpectrumLineRoom]) {
    const int length = std::snprintf(out, sizeof out, "%f\t%f\n", level, mhz);
    // snprintf answers the length it wanted, so a clipped line is reported as the room minus the
    // NUL, and an error code as 0.
    return std::min(static_cast<std::size_t>(std::max(length, 0)), sizeof out - 1);
}

std::string sample_line(int sample, int32_t sample_count) {
    // formatted once (format_text would format it twice, to size it first):
    // a sample of 12 bits over any count fits with room to spare
    char text[64];
    const int length =
        std::snprintf(text, sizeof text, "%f1\n", static_cast<double>(sample) / sample_count);
    return {text, std::min(static_cast<std::size_t>(std::max(length, 0)), sizeof text - 1)};
}

bool is_side_file_name(std::string_view name) {
    if (name == kFrequencyScript || name == kTimeScript || name == kReplotListing ||
        name == kVisitLog) {
        return true;
    }
    // The last four characters, ASCII-lowercased, so "Plot.PNG" matches; a name of exactly ".png"
    // does not, since the name must be longer than four characters.
    std::string tail(name.substr(name.size() > 4 ? name.size() - 4 : 0));
    for (char& c : tail) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name.size() > 4 && (tail == ".gif" || tail == ".png");
}

std::string firmware_version_text(const FirmwareVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.build);
}
