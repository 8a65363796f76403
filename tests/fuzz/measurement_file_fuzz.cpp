// The measurement-file reader of hushreport over arbitrary bytes: never
// reads past them, gives the same records twice, takes no line that is not
// a number pair as a spectrum line, and every way of searching the samples
// lines (each vector width this processor runs) agrees with a plain
// line-by-line reading, and parsing each samples line for the blocks finds
// the same lines and full scale as the scan. The records it accepts are
// analysed as the report analyses them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "measurement_records.h"
#include "record_analysis.h"

namespace {

void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

std::string full_scale_text(int sample, int sample_count) {
    char text[64];
    std::snprintf(text, sizeof text, "%f1", static_cast<double>(sample) / sample_count);
    return text;
}

// Line by line: where the first line that begins with "#" starts (or the
// end), and whether a line before it is one of the two full-scale lines
// (a CR before its newline, or before the end, is its line end).
std::size_t plain_scan(std::string_view bytes, int sample_count, bool& clipped) {
    const std::string high = full_scale_text(2047, sample_count);
    const std::string low = full_scale_text(-2048, sample_count);
    clipped = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes[at] == '#') {
            return at;
        }
        const std::size_t newline = bytes.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? bytes.size() : newline;
        std::string_view line = bytes.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        clipped = clipped || line == high || line == low;
        at = newline == std::string_view::npos ? bytes.size() : newline + 1;
    }
    return bytes.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // the bytes are copied so that AddressSanitizer sees any read past them
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    for (const int sample_count : {2048, 2560}) {
        bool expected_clipped = false;
        const std::size_t expected_end = plain_scan(bytes, sample_count, expected_clipped);
        for (const BlockFinder finder : block_finders_here()) {
            bool clipped = !expected_clipped;
            std::uint64_t newlines = 0;
            check(scan_samples(bytes, 0, sample_count, clipped, newlines, finder) == expected_end);
            check(newlines ==
                  static_cast<std::uint64_t>(
                      std::count(bytes.begin(),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(expected_end), '\n')));
            check(clipped == expected_clipped);
        }
    }

    MeasurementSet set;
    std::string reason;
    const bool parsed = parse_measurement_file("f", bytes, set, reason);
    // the blocks not looked at (the samples lines only scanned): the same
    // samples records, lines and full scale as when each line is parsed
    MeasurementSet scanned;
    std::string reason_scanned;
    check(parse_measurement_file("f", bytes, scanned, reason_scanned, kReadPieceBytes,
                                 {false, 6}) == parsed);
    check(scanned.samples.size() == set.samples.size());
    for (std::size_t i = 0; i < set.samples.size(); ++i) {
        check(scanned.samples[i].lines == set.samples[i].lines);
        check(scanned.samples[i].clipped == set.samples[i].clipped);
        check(scanned.samples[i].cut_off == set.samples[i].cut_off);
    }
    // read in small pieces: the same records, where no line is longer than a piece
    MeasurementSet again;
    std::string reason_again;
    constexpr std::size_t kPiece = 70000;
    check(parse_measurement_file("f", bytes, again, reason_again, kPiece) == parsed);
    check(reason_again == reason);
    if (!again.unjudged.empty() &&
        again.unjudged.back().reason.find("a line is longer than") != std::string::npos) {
        return 0;
    }
    check(again.spectra.size() == set.spectra.size() && again.samples.size() == set.samples.size());
    for (std::size_t i = 0; i < set.samples.size(); ++i) {
        check(again.samples[i].lines == set.samples[i].lines);
        check(again.samples[i].clipped == set.samples[i].clipped);
        check(again.samples[i].cut_off == set.samples[i].cut_off);
    }
    for (std::size_t i = 0; i < set.spectra.size(); ++i) {
        check(set.spectra[i].points.size() <= kMostSpectrumLines);
        check(again.spectra[i].fault == set.spectra[i].fault);
        check(again.spectra[i].points.size() == set.spectra[i].points.size());
        for (std::size_t j = 0; j < set.spectra[i].points.size(); ++j) {
            const SpectrumPoint& point = set.spectra[i].points[j];
            check(!std::isnan(point.level) && !std::isnan(point.mhz));
            check(point.level == again.spectra[i].points[j].level);
            check(point.mhz == again.spectra[i].points[j].mhz);
        }
    }
    if (!parsed) {
        return 0;
    }
    for (const RecordReport& report : analyse_set(set, AnalysisSettings{})) {
        if (!is_judged(report.verdict)) {
            check(!report.reason.empty());
            continue;
        }
        check(report.bins_in_band > 0);
        check(report.record != nullptr);
        check(report.verdict != Verdict::kPass || report.margin_db >= 0);
        for (const Interferer& interferer : report.interferers) {
            check(interferer.height_db >= 10);
        }
    }
    return 0;
}
