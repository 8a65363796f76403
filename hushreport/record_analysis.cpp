#include "record_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

#include "band_lines.h"
#include "block_findings.h"
#include "converter_offset.h"
#include "estimate_spread.h"
#include "local_floor.h"
#include "samples_pairing.h"
#include "source_hints.h"
#include "text_format.h"
#include "wideband_regions.h"

namespace {

// Frequencies are whole multiples of the bin spacing written with six
// decimals: this absorbs their rounding.
constexpr double kFrequencyTolerance = 2e-6;
// The running median the scatter of the levels is taken about spans this
// many lines either side of a line (as the local floor does).
constexpr std::size_t kLocalFloorReach =
    static_cast<std::size_t>(kLocalFloorHalfWidthMhz / kLineSpacingMhz + 1e-9);
// 10^(dB/10) = e^(dB * ln(10)/10)
constexpr double kDecibelToNatural = 0.23025850929940458;
// Peaks this close to a stronger one belong to it (the window's main
// lobe reaches two lines either side; a comb's lines a quarter MHz apart
// stay apart).
constexpr double kSamePeakMhz = 0.1875;
// The equivalent noise bandwidth of the Hann window, in lines.
constexpr double kWindowBandwidthLines = 1.5;
// A floor this far below what the A/D's own rounding gives (a twelfth of
// a step squared) is no receiver's noise: the samples did not move.
constexpr double kBelowQuantisationDb = 10;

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

double quantile_of(std::vector<double>& values, double share) {
    const std::size_t at = std::min(
        values.size() - 1, static_cast<std::size_t>(share * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

std::string without_trailing_blanks(const std::string& text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

// The level a receiver's record shows for samples that carry nothing but
// the A/D's rounding (variance 1/12 of a step squared), with the record's
// scale or calibration.
double quantisation_level(const SpectrumRecord& record, double sampling_hz) {
    return 10 * std::log10(2.0 / 12 / sampling_hz) + level_shift_db(record).value_or(0.0);
}

// The figures that chance gives for a number of degrees of freedom and
// lines, remembered: most records of a visit share them.
struct ChanceFigures {
    double uncertainty_db = 0;
    double over_mask_db = 0;       // at a line with dof
    double over_mask_half_db = 0;  // at the first and middle lines (half the dof)
};

ChanceFigures chance_figures(double dof, int lines) {
    static std::map<std::pair<double, int>, ChanceFigures> known;
    const auto found = known.find({dof, lines});
    if (found != known.end()) {
        return found->second;
    }
    // each line may lift the record over the mask: its share of the
    // records' false FAILs is the whole's over the lines
    const double tail = kFalseFailShare / std::max(lines, 1);
    ChanceFigures figures;
    figures.uncertainty_db = (chance_level_db(dof, 0.025) - chance_level_db(dof, 0.975)) / 2;
    figures.over_mask_db = chance_level_db(dof, tail);
    figures.over_mask_half_db = chance_level_db(dof / 2, tail);
    if (known.size() < 4096) {
        known[{dof, lines}] = figures;
    }
    return figures;
}

// A report that says why the record cannot be judged.
RecordReport& not_judged(RecordReport& report, Verdict verdict, std::string reason) {
    report.verdict = verdict;
    report.reason = std::move(reason);
    report.interferers.clear();
    report.above_mask.clear();
    return report;
}

// Why a record cannot be judged.
struct Unjudged {
    Verdict verdict = Verdict::kMalformed;
    std::string reason;
};

// What a record's header tells of its estimate: the band and mask, and the
// estimate's size.
struct RecordLayout {
    Band band;
    int sample_count = 0;
    std::size_t lines = 0;  // up to the sampling rate
    double sampling_mhz = 0;
};

// The report's first part: what the record is, and its band and mask
// (the band the plot draws: calibration, else the table by hw_cfg) placed
// on the record's own axis, whose first frequency is its offset.
RecordReport describe_record(const SpectrumRecord& record, RecordLayout& layout) {
    RecordReport report;
    report.record = &record;
    report.file = record.file;
    report.number = record.number;
    report.mac = record.header.mac;
    const int32_t chip = record.header.chip_id;
    report.chip_name = chip_name_of(chip >= 0 && chip <= 255 ? static_cast<uint8_t>(chip) : 255);
    report.hw_str = without_trailing_blanks(record.header.hw_str);
    report.calibrated = record.calibration.valid;

    int32_t table_offset = 0;  // what the plot would add; the file's axis already holds it
    band_of(record.header.hw_cfg, 0, record.calibration, table_offset, layout.band);
    report.mask = layout.band.mask;
    report.bin_spacing_mhz = kLineSpacingMhz;
    layout.sample_count = sample_count_of(chip);
    layout.lines = static_cast<std::size_t>(layout.sample_count / 2);
    layout.sampling_mhz = kLineSpacingMhz * static_cast<double>(layout.lines);

    const std::vector<SpectrumPoint>& points = record.points;
    report.offset_mhz = points.empty() ? 0.0 : points.front().mhz;
    report.band_start_mhz = report.offset_mhz + layout.band.start;
    report.band_end_mhz = report.offset_mhz + layout.band.end;
    report.half_sampling_mhz = report.offset_mhz + layout.sampling_mhz / 2;
    return report;
}

// Why the record's lines cannot be judged at all: a fault of its file, too
// few or too many lines, an axis not evenly spaced.
std::optional<Unjudged> shape_fault(const SpectrumRecord& record, const RecordLayout& layout) {
    const std::vector<SpectrumPoint>& points = record.points;
    const std::size_t lines = layout.lines;
    if (!record.fault.empty()) {
        return Unjudged{Verdict::kMalformed, record.fault};
    }
    if (points.size() < lines || record.cut_off) {
        return Unjudged{Verdict::kIncomplete,
                        format_text("it holds %zu of the %zu lines of a %d-sample estimate%s",
                                    points.size(), lines, layout.sample_count,
                                    record.cut_off ? ", the last one cut off" : "")};
    }
    if (points.size() > lines) {
        return Unjudged{Verdict::kMalformed,
                        format_text("it holds %zu lines; a %d-sample estimate has %zu",
                                    points.size(), layout.sample_count, lines)};
    }
    for (std::size_t j = 1; j < lines; ++j) {
        const double expected = points.front().mhz + static_cast<double>(j) * kLineSpacingMhz;
        if (!(std::abs(points[j].mhz - expected) <= kFrequencyTolerance)) {
            return Unjudged{
                Verdict::kMalformed,
                format_text("its frequency axis is not evenly spaced by %.4f MHz upwards "
                            "(line %zu is at %.6f MHz, not %.6f)",
                            kLineSpacingMhz, j + 1, points[j].mhz, expected)};
        }
    }
    return std::nullopt;
}

// Levels that are not numbers (a failed hop, a dead receiver, a damaged
// file) among the lines the analysis reads (up to half the sampling rate):
// the record is not judged. Levels of minus infinity at every judged line
// are left to no_signal, which says what they mean.
std::optional<Unjudged> non_finite_levels(const std::vector<SpectrumPoint>& points,
                                          const std::vector<std::size_t>& judged,
                                          std::size_t half) {
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t u = 0; u <= half && u < points.size(); ++u) {
        if (!std::isfinite(points[u].level)) {
            first = count == 0 ? u : first;
            ++count;
        }
    }
    const bool all_minus_infinity = std::all_of(judged.begin(), judged.end(), [&](std::size_t u) {
        return std::isinf(points[u].level) && points[u].level < 0;
    });
    if (count == 0 || all_minus_infinity) {
        return std::nullopt;
    }
    const double level = points[first].level;
    const char* what =
        std::isnan(level) ? "not a number" : (level > 0 ? "plus infinity" : "minus infinity");
    return Unjudged{
        Verdict::kMalformed,
        format_text("%zu of its levels %s not numbers (the first at %.6f MHz: %s): a failed "
                    "measurement cannot be judged",
                    count, count == 1 ? "is" : "are", points[first].mhz, what)};
}

// The band's figures from its lines (the converter's left out): floor,
// power, peak, margin.
void measure_band(RecordReport& report, const std::vector<SpectrumPoint>& points,
                  const std::vector<std::size_t>& judged) {
    std::vector<double> levels;
    levels.reserve(judged.size());
    double linear_sum = 0;
    std::size_t peak = judged.front();
    for (const std::size_t u : judged) {
        const double level = points[u].level;
        levels.push_back(level);
        linear_sum += std::exp(level * kDecibelToNatural);
        peak = level > points[peak].level ? u : peak;
    }
    report.floor = median_of(levels);
    report.power_dbm = 10 * std::log10(linear_sum * kLineSpacingMhz * 1e6);
    report.peak = points[peak].level;
    report.peak_mhz = points[peak].mhz;
    report.margin_db = report.mask - report.peak;
}

// A floor far below what the A/D's own rounding gives: the samples did not
// move, and there is no signal to judge.
std::optional<Unjudged> no_signal(const RecordReport& report, const SpectrumRecord& record,
                                  const RecordLayout& layout) {
    const double quantisation = quantisation_level(record, layout.sampling_mhz * 1e6);
    if (std::isfinite(report.floor) && !(report.floor < quantisation - kBelowQuantisationDb)) {
        return std::nullopt;
    }
    return Unjudged{
        Verdict::kNoSignal,
        std::isfinite(report.floor)
            ? format_text("its floor, %.1f dBm/Hz, lies %.0f dB below what the A/D's own "
                          "rounding gives (%.1f dBm/Hz): the samples did not move",
                          report.floor, quantisation - report.floor, quantisation)
            : std::string("its levels are minus infinity: every sample was the same")};
}

// The degrees of freedom the scatter of the levels about their running
// median shows (the converter's lines left out).
double scatter_dof(const std::vector<SpectrumPoint>& points, const std::vector<std::size_t>& judged,
                   std::size_t half) {
    std::vector<double> deviations;
    deviations.reserve(judged.size());
    std::vector<double> window;
    const std::size_t reach = kLocalFloorReach;
    for (const std::size_t u : judged) {
        window.clear();
        for (std::size_t v = std::max(kConverterLines, u > reach ? u - reach : 0);
             v <= std::min(half, u + reach); ++v) {
            window.push_back(points[v].level);
        }
        deviations.push_back(points[u].level - median_of(window));
    }
    std::vector<double> copy = deviations;
    const double spread = quantile_of(copy, 0.75) - quantile_of(deviations, 0.25);
    return dof_from_quartile_spread(spread);
}

// How far chance moves a line: from the blocks averaged, where the samples
// record tells them, else from the scatter of the band's levels about
// their running median. Samples that were read and not used tell nothing,
// and the record itself no count: then no line is taken to stand over the
// mask by chance, so that what they lack can never turn a FAIL into a pass.
ChanceFigures chance_for(RecordReport& report, const std::vector<SpectrumPoint>& points,
                         const std::vector<std::size_t>& judged, std::size_t half, int sample_count,
                         int blocks, bool samples_rejected) {
    ChanceFigures chance;
    if (blocks > 0) {
        report.averages_from = AveragesFrom::kBlocks;
        report.blocks = blocks;
        report.dof = blocks * dof_per_block(sample_count);
        chance = chance_figures(report.dof, report.bins_in_band);
    } else if (samples_rejected) {
        report.averages_from = AveragesFrom::kUnknown;
        report.dof = std::numeric_limits<double>::infinity();
        chance.uncertainty_db = std::numeric_limits<double>::quiet_NaN();
    } else {
        report.averages_from = AveragesFrom::kScatter;
        report.dof = scatter_dof(points, judged, half);
        chance = chance_figures(report.dof, report.bins_in_band);
    }
    report.floor_uncertainty_db = chance.uncertainty_db;
    report.chance_over_mask_db = chance.over_mask_db;
    return chance;
}

// The ranges of judged lines over the mask; true when a line stands over
// it by more than chance gives.
bool mark_above_mask(RecordReport& report, const std::vector<SpectrumPoint>& points,
                     const std::vector<std::size_t>& judged, std::size_t half,
                     const ChanceFigures& chance) {
    bool over_beyond_chance = false;
    for (std::size_t i = 0; i < judged.size(); ++i) {
        const std::size_t u = judged[i];
        const double over = points[u].level - report.mask;
        if (over <= 0) {
            continue;
        }
        const double chance_here =
            (u == 0 || u == half) ? chance.over_mask_half_db : chance.over_mask_db;
        over_beyond_chance = over_beyond_chance || over > chance_here;
        if (!report.above_mask.empty() && i > 0 && judged[i - 1] == u - 1 &&
            points[u - 1].level > report.mask) {
            report.above_mask.back().to_mhz = points[u].mhz;
        } else {
            report.above_mask.push_back({points[u].mhz, points[u].mhz});
        }
    }
    return over_beyond_chance;
}

// The mirror image of line u above half the sampling rate, when it lies
// in the band.
std::optional<double> mirror_of(std::size_t u, const std::vector<SpectrumPoint>& points,
                                const BandLines& band_range, std::size_t lines) {
    const std::size_t mirror = lines - u;
    if (u == 0 || u == lines / 2 || static_cast<double>(mirror) < band_range.first_line ||
        static_cast<double>(mirror) > band_range.last_line) {
        return std::nullopt;
    }
    return points[mirror].mhz;
}

// Interferers: local maxima among the judged lines that stand the
// threshold above their local floor (local_floor.h; its windows reach up
// to half the sampling rate, the lines beyond are the same again, and
// leave the converter's lines out), strongest first, each apart from a
// stronger one.
void find_interferers(RecordReport& report, const std::vector<SpectrumPoint>& points,
                      const std::vector<std::size_t>& judged, const BandLines& band_range,
                      std::size_t lines, const LocalFloorWindow& floor_window, double floor_dof,
                      double threshold_db) {
    const std::size_t half = lines / 2;
    // No local floor lies below the lowest level of its window: a maximum
    // that does not stand the threshold above that is not looked at.
    double lowest = points[floor_window.first].level;
    for (std::size_t u = floor_window.first; u <= half; ++u) {
        lowest = std::min(lowest, points[u].level);
    }
    // a line must stand beyond chance too, which at few blocks lies over
    // the threshold; the middle line holds half the degrees of freedom of
    // the others and must stand as far beyond it as they do
    const int lines_judged = static_cast<int>(judged.size());
    const double line_threshold_db =
        std::max(threshold_db, chance_height_db(floor_dof, floor_dof, lines_judged));
    const double middle_threshold_db =
        std::max(threshold_db, chance_height_db(floor_dof, floor_dof / 2, lines_judged));
    std::vector<Interferer> candidates;
    const std::size_t reach = kLocalFloorReach;
    const double window_bandwidth_db =
        10 * std::log10(kWindowBandwidthLines * kLineSpacingMhz * 1e6);
    for (const std::size_t u : judged) {
        const double level = points[u].level;
        if (level - lowest < line_threshold_db ||
            (u > floor_window.first && points[u - 1].level >= level) ||
            (u + 1 <= half && points[u + 1].level > level)) {
            continue;
        }
        const std::size_t from = std::max(floor_window.first, u > reach ? u - reach : 0);
        const std::size_t to = std::min(half, u + reach);
        double window_lowest = level;
        for (std::size_t v = from; v <= to; ++v) {
            window_lowest = std::min(window_lowest, points[v].level);
        }
        if (level - window_lowest < line_threshold_db) {
            continue;
        }
        const double local_floor = local_floor_at(points, u, floor_window);
        if (level - local_floor >= (u == half ? middle_threshold_db : line_threshold_db)) {
            Interferer& candidate = candidates.emplace_back();
            candidate.mhz = points[u].mhz;
            candidate.line = u;
            candidate.level = level;
            candidate.height_db = level - local_floor;
            candidate.power_dbm = level + window_bandwidth_db;
            candidate.above_mask = level > report.mask;
            candidate.mirror_mhz = mirror_of(u, points, band_range, lines);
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
}

// FAIL when a line stands over the mask beyond chance; MARGINAL, with the
// reason, when the peak is over the mask within chance or the margin is
// thin; else PASS.
void give_verdict(RecordReport& report, bool over_beyond_chance, const AnalysisSettings& settings) {
    if (over_beyond_chance) {
        report.verdict = Verdict::kFail;
    } else if (report.margin_db < 0) {
        report.verdict = Verdict::kMarginal;
        report.reason = format_text(
            "over the mask by %.1f dB, within the %.1f dB that chance gives noise at the mask "
            "with %s: measure longer (-R %d)",
            -report.margin_db, report.chance_over_mask_db,
            report.averages_from == AveragesFrom::kBlocks
                ? format_text("%d block%s", report.blocks, report.blocks == 1 ? "" : "s").c_str()
                : "these averages",
            longer_repetitions(report.blocks));
    } else if (report.margin_db < settings.warning_margin_db) {
        report.verdict = Verdict::kMarginal;
        report.reason = format_text("margin below %.1f dB", settings.warning_margin_db);
    } else {
        report.verdict = Verdict::kPass;
    }
}

}  // namespace

RecordReport analyse_record(const SpectrumRecord& record, const AnalysisSettings& settings,
                            int blocks, bool samples_rejected) {
    RecordLayout layout;
    RecordReport report = describe_record(record, layout);
    if (std::optional<Unjudged> fault = shape_fault(record, layout)) {
        return not_judged(report, fault->verdict, std::move(fault->reason));
    }

    // The band's lines, each frequency once.
    const BandLines band_range = band_lines(layout.band, layout.lines);
    const std::vector<std::size_t>& judged = band_range.judged;
    if (judged.empty()) {
        return not_judged(report, Verdict::kMalformed, "no line of it lies in its band");
    }
    const std::vector<SpectrumPoint>& points = record.points;
    const std::size_t half = layout.lines / 2;
    report.judged_from_mhz = points[judged.front()].mhz;
    report.judged_to_mhz = points[judged.back()].mhz;
    report.bins_in_band = static_cast<int>(judged.size());

    if (std::optional<Unjudged> fault = non_finite_levels(points, judged, half)) {
        return not_judged(report, fault->verdict, std::move(fault->reason));
    }
    // The converter's lines stay in the band's lines as listed; no figure
    // counts them.
    std::vector<std::size_t> figured;
    std::copy_if(judged.begin(), judged.end(), std::back_inserter(figured),
                 [](std::size_t u) { return u >= kConverterLines; });
    if (figured.empty()) {
        return not_judged(report, Verdict::kMalformed,
                          "no line of its band lies beyond the converter's own two");
    }
    measure_band(report, points, figured);
    if (std::optional<Unjudged> fault = no_signal(report, record, layout)) {
        return not_judged(report, fault->verdict, std::move(fault->reason));
    }
    const double quantisation = quantisation_level(record, layout.sampling_mhz * 1e6);
    report.converter_offset_lsb = converter_offset_lsb(points, quantisation, layout.lines);
    report.large_converter_offset = report.converter_offset_lsb >= kLargeOffsetLsb;
    const ChanceFigures chance =
        chance_for(report, points, figured, half, layout.sample_count, blocks, samples_rejected);
    const bool over_beyond_chance = mark_above_mask(report, points, figured, half, chance);
    const double floor_dof =
        std::isfinite(report.dof) ? report.dof : scatter_dof(points, figured, half);
    find_interferers(report, points, figured, band_range, layout.lines,
                     local_floor_window(kConverterLines, half, floor_dof), floor_dof,
                     settings.interferer_threshold_db);
    report.wideband = find_wideband_regions(points, figured, report.mask, report.floor);
    give_verdict(report, over_beyond_chance, settings);
    return report;
}

RecordReport analyse_paired(const SpectrumRecord& record, const SamplesRecord* samples,
                            const AnalysisSettings& settings) {
    int blocks = 0;
    bool rejected = false;
    if (samples != nullptr && settings.block_analysis) {
        // only blocks that give the record's own levels tell how many
        // stand behind them
        rejected = !samples_not_used(record, *samples).empty();
        blocks = rejected ? 0 : samples->blocks.blocks;
    } else if (samples != nullptr && !samples->cut_off) {
        const auto count = static_cast<std::uint64_t>(sample_count_of(samples->header.chip_id));
        if (samples->lines > 0 && samples->lines % count == 0 &&
            samples->lines / count < 1u << 30) {
            blocks = static_cast<int>(samples->lines / count);
        }
    }
    RecordReport report = analyse_record(record, settings, blocks, rejected);
    if (samples != nullptr) {
        // a cut-off samples record tells a clipped sample, not the want of one
        if (samples->clipped || !samples->cut_off) {
            report.clipped = samples->clipped;
        }
        report.samples_file = samples->file;
    }
    if (is_judged(report.verdict)) {
        if (samples != nullptr && settings.block_analysis) {
            add_block_findings(report, *samples);
        }
        add_source_hints(report);
        add_wideband_hints(report);
    }
    return report;
}

RecordReport file_report(const SkippedFile& file) {
    RecordReport report;
    report.file = file.file;
    report.verdict = file.unreadable ? Verdict::kUnreadable : Verdict::kMalformed;
    report.reason = file.reason;
    return report;
}

std::vector<RecordReport> analyse_set(const MeasurementSet& set, const AnalysisSettings& settings) {
    // the samples records wait by station and directory, each as its place
    // in the set
    SamplesQueue queue;
    for (std::size_t i = 0; i < set.samples.size(); ++i) {
        queue_samples(queue, set.samples[i].file, set.samples[i].header.mac,
                      {reinterpret_cast<const char*>(&i), sizeof i});
    }
    std::vector<RecordReport> reports;
    reports.reserve(set.spectra.size() + set.unjudged.size());
    std::string entry;
    for (const SpectrumRecord& record : set.spectra) {
        const SamplesRecord* match = nullptr;
        if (std::size_t i = 0; next_samples(queue, record.file, record.header.mac, entry) &&
                               entry.size() == sizeof i) {
            std::memcpy(&i, entry.data(), sizeof i);
            match = &set.samples[i];
        }
        reports.push_back(analyse_paired(record, match, settings));
    }
    for (const SkippedFile& file : set.unjudged) {
        reports.push_back(file_report(file));
    }
    return reports;
}
