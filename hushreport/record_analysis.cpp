#include "record_analysis.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace {

// Frequencies are whole multiples of the bin spacing written with six
// decimals: this absorbs their rounding.
constexpr double kFrequencyTolerance = 1e-6;
// The running median that stands for the local noise floor spans this far
// either side of a bin.
constexpr double kLocalFloorHalfWidthMhz = 1.0;
// 10^(dB/10) = e^(dB * ln(10)/10)
constexpr double kDecibelToNatural = 0.23025850929940458;
// Peaks closer than this to a stronger one belong to it.
constexpr double kSamePeakMhz = 0.25;

double median_of(std::vector<double>& values) {
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                     values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) {
        return upper;
    }
    const double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2;
}

std::string without_trailing_blanks(const std::string& text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

}  // namespace

const char* verdict_name(Verdict verdict) {
    switch (verdict) {
        case Verdict::kPass:
            return "PASS";
        case Verdict::kMarginal:
            return "MARGINAL";
        case Verdict::kFail:
            return "FAIL";
    }
    return "FAIL";
}

bool analyse_record(const SpectrumRecord& record, const AnalysisSettings& settings,
                    RecordReport& report, std::string& reason) {
    const std::vector<SpectrumPoint>& points = record.points;
    report.record = &record;
    const int32_t chip = record.header.chip_id;
    report.chip_name = chip_name_of(chip >= 0 && chip <= 255 ? static_cast<uint8_t>(chip) : 255);
    report.hw_str = without_trailing_blanks(record.header.hw_str);
    report.calibrated = record.calibration.valid;

    // The band the plot draws (calibration, else the table by hw_cfg),
    // placed on the record's own axis: its first frequency is its offset.
    Band band;
    int32_t table_offset = 0;  // what the plot would add; the file's axis already holds it
    band_of(record.header.hw_cfg, 0, record.calibration, table_offset, band);
    report.offset_mhz = points.front().mhz;
    report.band_start_mhz = report.offset_mhz + band.start;
    report.band_end_mhz = report.offset_mhz + band.end;
    report.mask = band.mask;
    report.bin_spacing_mhz = points.size() > 1 ? points[1].mhz - points[0].mhz : 0.0625;

    std::size_t first = points.size();
    std::size_t last = 0;
    // the record's lowest level, for the interferers below
    double record_lowest = points.front().level;
    for (std::size_t i = 0; i < points.size(); ++i) {
        record_lowest = points[i].level < record_lowest ? points[i].level : record_lowest;
        if (points[i].mhz >= report.band_start_mhz - kFrequencyTolerance &&
            points[i].mhz <= report.band_end_mhz + kFrequencyTolerance) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first == points.size()) {
        reason = "record " + std::to_string(record.number) + " has no line in its band";
        return false;
    }
    std::vector<double> levels;
    levels.reserve(last - first + 1);
    double linear_sum = 0;
    std::size_t peak = first;
    for (std::size_t i = first; i <= last; ++i) {
        levels.push_back(points[i].level);
        linear_sum += std::exp(points[i].level * kDecibelToNatural);
        if (points[i].level > points[peak].level) {
            peak = i;
        }
    }
    report.bins_in_band = static_cast<int>(levels.size());
    report.floor = median_of(levels);
    report.power_dbm = 10 * std::log10(linear_sum * std::abs(report.bin_spacing_mhz) * 1e6);
    report.peak = points[peak].level;
    report.peak_mhz = points[peak].mhz;
    report.margin_db = report.mask - report.peak;

    for (std::size_t i = first; i <= last; ++i) {
        if (points[i].level <= report.mask) {
            continue;
        }
        if (!report.above_mask.empty() && i > first && points[i - 1].level > report.mask) {
            report.above_mask.back().to_mhz = points[i].mhz;
        } else {
            report.above_mask.push_back({points[i].mhz, points[i].mhz});
        }
    }

    // Interferers: local maxima that stand the threshold above the median
    // of the levels within about 1 MHz either side.
    // No window reaches below the record's lowest level: a maximum that
    // does not stand the threshold above that cannot stand it above its
    // window's median, and its window is not looked at.
    std::vector<Interferer> candidates;
    std::vector<double> window;
    for (std::size_t i = first; i <= last; ++i) {
        const double level = points[i].level;
        if (level - record_lowest < settings.interferer_threshold_db ||
            (i > 0 && points[i - 1].level >= level) ||
            (i + 1 < points.size() && points[i + 1].level > level)) {
            continue;
        }
        // the median cannot lie below the lowest level of the window: most
        // local maxima of plain noise are settled without it
        std::size_t from = i;
        while (from > 0 && points[i].mhz - points[from - 1].mhz <= kLocalFloorHalfWidthMhz + 1e-9) {
            --from;
        }
        std::size_t to = i;
        while (to + 1 < points.size() &&
               points[to + 1].mhz - points[i].mhz <= kLocalFloorHalfWidthMhz + 1e-9) {
            ++to;
        }
        double lowest = level;
        for (std::size_t j = from; j <= to; ++j) {
            lowest = std::min(lowest, points[j].level);
        }
        if (level - lowest < settings.interferer_threshold_db) {
            continue;
        }
        window.clear();
        for (std::size_t j = from; j <= to; ++j) {
            window.push_back(points[j].level);
        }
        const double local_floor = median_of(window);
        if (level - local_floor >= settings.interferer_threshold_db) {
            candidates.push_back({points[i].mhz, level, level - local_floor, level > report.mask});
        }
    }
    // strongest first, equal levels by frequency (std::sort: the temporary
    // buffer of std::stable_sort trips AddressSanitizer with this library)
    std::sort(candidates.begin(), candidates.end(), [](const Interferer& a, const Interferer& b) {
        return a.level != b.level ? a.level > b.level : a.mhz < b.mhz;
    });
    for (const Interferer& candidate : candidates) {
        const bool near_stronger = std::any_of(
            report.interferers.begin(), report.interferers.end(), [&](const Interferer& kept) {
                return std::abs(kept.mhz - candidate.mhz) <= kSamePeakMhz;
            });
        if (!near_stronger) {
            report.interferers.push_back(candidate);
        }
    }

    if (report.margin_db < 0) {
        report.verdict = Verdict::kFail;
    } else if (report.margin_db < settings.warning_margin_db) {
        report.verdict = Verdict::kMarginal;
    } else {
        report.verdict = Verdict::kPass;
    }
    return true;
}

std::vector<RecordReport> analyse_set(MeasurementSet& set, const AnalysisSettings& settings) {
    // samples records by station and directory, in reading order
    const auto directory_of = [](const std::string& file) {
        return std::filesystem::path(file).parent_path().string();
    };
    std::map<std::pair<std::string, std::string>, std::vector<const SamplesRecord*>> samples;
    for (const SamplesRecord& record : set.samples) {
        samples[{directory_of(record.file), record.header.mac}].push_back(&record);
    }
    std::map<std::pair<std::string, std::string>, std::size_t> taken;

    std::vector<RecordReport> reports;
    for (const SpectrumRecord& record : set.spectra) {
        RecordReport report;
        std::string reason;
        if (!analyse_record(record, settings, report, reason)) {
            set.skipped.push_back({record.file, reason});
            continue;
        }
        const std::pair<std::string, std::string> key{directory_of(record.file), record.header.mac};
        const auto found = samples.find(key);
        if (found != samples.end()) {
            std::size_t& next = taken[key];
            const std::vector<const SamplesRecord*>& list = found->second;
            // the n-th spectrum record of a station goes with its n-th samples
            // record; a spectrum record beyond them takes the last
            const SamplesRecord* match = list[std::min(next, list.size() - 1)];
            ++next;
            report.clipped = match->clipped;
            report.samples_file = match->file;
        }
        reports.push_back(std::move(report));
    }
    return reports;
}
