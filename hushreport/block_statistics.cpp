/*
 * Turns the samples of each record into per-block spectra and keeps only running per-line sums,
 * plus one broadband value per block. make_block_analyser turns the dB thresholds into power
 * ratios once; begin_blocks resets the per-record state and sizes the buffers from the header's
 * sample count; take_samples fills one block at a time and hands each full block to take_block;
 * refuse_samples_line records a fault that stops further intake; end_blocks turns the sums into dB
 * in BlockStatistics. The calls go make once, then begin, take or refuse, and end for each record.
 */
#include "block_statistics.h"

#include <algorithm>
#include <cmath>

#include "band_lines.h"
#include "hw_tables.h"
#include "spectrum.h"

namespace {

// A block's local floor: the median of each group of this many lines
// (1 MHz), and for a line the median of its group's and its two
// neighbours' medians (about +-1.5 MHz).
constexpr std::size_t kFloorGroupLines = 16;

// Power ratio to dB; a zero value gives minus infinity, as std::log10(0) does.
float decibels(double value) {
    return static_cast<float>(10 * std::log10(value));
}

// The middle of the three values, e.g. (5, 1, 3): max(min(5,1)=1, min(max(5,1)=5, 3)=3) = 3.
double median_of_three(double a, double b, double c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

}  // namespace

// presence_ratio and strong_ratio are the power ratios of the reading's dB thresholds; block holds
// one block's samples with filled of them written so far; density, group_medians, group and
// band_values are scratch reused by every block; max, min, sum, present, present_sum and strong
// hold one entry per line for the record.
struct BlockAnalyser {
    BlockReading reading;
    double presence_ratio = 1;
    double strong_ratio = 1;
    SpectrumEstimator estimator;
    uint8_t chip_id = 0;
    int sample_count = 0;
    std::vector<std::size_t> band;  // the band plan's lines, each frequency once
    std::vector<int16_t> block;
    std::size_t filled = 0;
    std::vector<double> density;
    std::vector<double> group_medians;
    std::vector<double> group;
    std::vector<double> band_values;
    // the record's sums so far
    int blocks = 0;
    std::string fault;
    std::vector<double> max;
    std::vector<double> min;
    std::vector<double> sum;
    std::vector<uint32_t> present;
    std::vector<double> present_sum;
    std::vector<uint32_t> strong;
    std::vector<uint32_t> strong_line;
    std::vector<uint32_t> strong_block;
    std::vector<float> strong_db;
    std::vector<float> strong_floor_db;
    std::vector<float> band_db;
};

void BlockAnalyserDeleter::operator()(BlockAnalyser* analyser) const {
    delete analyser;
}

BlockAnalyserPointer make_block_analyser(const BlockReading& reading) {
    BlockAnalyserPointer analyser(new BlockAnalyser);
    analyser->reading = reading;
    // 6 dB gives a ratio of about 3.98, so a line is present when its density is about four times
    // its floor.
    analyser->presence_ratio = std::pow(10.0, reading.presence_db / 10);
    analyser->strong_ratio = std::pow(10.0, reading.strong_db / 10);
    return analyser;
}

void begin_blocks(BlockAnalyser& analyser, const HeaderValues& header) {
    // An id outside 0..255 is stored as 255, while sample_count_of still gets the unclamped id.
    analyser.chip_id = header.chip_id >= 0 && header.chip_id <= 255
                           ? static_cast<uint8_t>(header.chip_id)
                           : uint8_t{255};
    analyser.sample_count = sample_count_of(header.chip_id);
    // Each block of sample_count samples gives half as many lines, e.g. 1024 samples give 512
    // lines.
    const auto lines = static_cast<std::size_t>(analyser.sample_count / 2);
    // The record's state is reset even when blocks are not analysed, so end_blocks never sees the
    // previous record's lists.
    analyser.blocks = 0;
    analyser.fault.clear();
    analyser.filled = 0;
    analyser.band_db.clear();
    analyser.strong_line.clear();
    analyser.strong_block.clear();
    analyser.strong_db.clear();
    analyser.strong_floor_db.clear();
    // Without analysis the buffers are left unsized; wants_samples then keeps take_samples from
    // writing into them.
    if (!analyser.reading.analyse) {
        return;
    }
    prepare_spectrum(analyser.estimator, analyser.sample_count);
    analyser.block.assign(static_cast<std::size_t>(analyser.sample_count), 0);
    analyser.density.assign(lines, 0.0);
    analyser.max.assign(lines, 0.0);
    analyser.min.assign(lines, 0.0);
    analyser.sum.assign(lines, 0.0);
    analyser.present.assign(lines, 0);
    analyser.present_sum.assign(lines, 0.0);
    analyser.strong.assign(lines, 0);
    // The samples file carries no calibration: the band is the band plan's.
    Band band;
    int32_t offset = 0;
    band_of(header.hw_cfg, analyser.chip_id, CalibrationCache{}, offset, band);
    // The judged lines of the band plan's band, which broadband_density averages over.
    analyser.band = band_lines(band, lines).judged;
}

namespace {

// A line stands strong_db over its block's floor: counted, and listed
// while its list is short.
void take_strong_line(BlockAnalyser& analyser, std::size_t line, double density, double floor) {
    // strong counts every strong block of the line, but only the first kListedStrongBlocks (16)
    // are listed: the 17th raises the count to 17 and returns here.
    if (++analyser.strong[line] > kListedStrongBlocks) {
        return;
    }
    analyser.strong_line.push_back(static_cast<uint32_t>(line));
    // blocks is raised only after the block is done, so the listed block numbers count from 0.
    analyser.strong_block.push_back(static_cast<uint32_t>(analyser.blocks));
    analyser.strong_db.push_back(decibels(density));
    analyser.strong_floor_db.push_back(decibels(floor));
}

// The block's broadband density over the band: the mean of the band's
// lines that stand less than kBroadbandTrimDb over its median line.
double broadband_density(BlockAnalyser& analyser, const std::vector<double>& density) {
    // The caller calls this only with a non-empty band; an empty one would leave middle at end().
    std::vector<double>& values = analyser.band_values;
    values.clear();
    for (const std::size_t u : analyser.band) {
        values.push_back(density[u]);
    }
    // nth_element puts the element at size/2 in its sorted place, the upper median when the count
    // is even.
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    const double below = *middle * std::pow(10.0, kBroadbandTrimDb / 10);
    double sum = 0;
    std::size_t kept = 0;
    for (const double value : values) {
        if (value < below) {
            sum += value;
            ++kept;
        }
    }
    // Falls back to the median when no line lies under the trim, e.g. a zero median with no
    // negative densities.
    return kept == 0 ? *middle : sum / static_cast<double>(kept);
}

void take_block(BlockAnalyser& analyser) {
    std::vector<double>& density = analyser.density;
    block_density(analyser.estimator, analyser.block, analyser.chip_id, density);
    const std::size_t lines = density.size();
    // The first block seeds max and min, which were assigned 0; otherwise min would stay at 0.
    const bool first = analyser.blocks == 0;
    for (std::size_t j = 0; j < lines; ++j) {
        const double value = density[j];
        analyser.max[j] = first ? value : std::max(analyser.max[j], value);
        analyser.min[j] = first ? value : std::min(analyser.min[j], value);
        analyser.sum[j] += value;
    }

    // the block's own floor, group by group
    const std::size_t groups = (lines + kFloorGroupLines - 1) / kFloorGroupLines;
    analyser.group_medians.resize(groups);
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t from = g * kFloorGroupLines;
        const std::size_t to = std::min(lines, from + kFloorGroupLines);
        analyser.group.assign(density.begin() + static_cast<std::ptrdiff_t>(from),
                              density.begin() + static_cast<std::ptrdiff_t>(to));
        const auto middle =
            analyser.group.begin() + static_cast<std::ptrdiff_t>(analyser.group.size() / 2);
        std::nth_element(analyser.group.begin(), middle, analyser.group.end());
        analyser.group_medians[g] = *middle;
    }
    for (std::size_t g = 0; g < groups; ++g) {
        const double here = analyser.group_medians[g];
        // An edge group uses itself in place of its missing neighbour, and the median of (here,
        // here, next) is here, so its floor is its own median.
        const double floor = median_of_three(analyser.group_medians[g > 0 ? g - 1 : g], here,
                                             analyser.group_medians[g + 1 < groups ? g + 1 : g]);
        const double present_from = floor * analyser.presence_ratio;
        const double strong_from = floor * analyser.strong_ratio;
        const std::size_t to = std::min(lines, (g + 1) * kFloorGroupLines);
        for (std::size_t j = g * kFloorGroupLines; j < to; ++j) {
            // A zero floor would make every line present. Strong is tested only for lines that are
            // present, so a strong line must pass both thresholds.
            if (density[j] >= present_from && floor > 0) {
                ++analyser.present[j];
                analyser.present_sum[j] += density[j];
                if (density[j] >= strong_from) {
                    take_strong_line(analyser, j, density[j], floor);
                }
            }
        }
    }

    // An empty band still pushes 0 dB, keeping one band_db value per block.
    analyser.band_db.push_back(
        analyser.band.empty() ? 0.0F : decibels(broadband_density(analyser, density)));
    ++analyser.blocks;
}

}  // namespace

bool wants_samples(const BlockAnalyser& analyser) {
    return analyser.reading.analyse && analyser.fault.empty();
}

// filled carries over between calls, so a block may span several calls; a block still short at the
// record's end is dropped when begin_blocks resets filled.
void take_samples(BlockAnalyser& analyser, std::span<const int16_t> samples) {
    if (!wants_samples(analyser)) {
        return;
    }
    for (const int16_t sample : samples) {
        analyser.block[analyser.filled++] = sample;
        if (analyser.filled == analyser.block.size()) {
            take_block(analyser);
            analyser.filled = 0;
        }
    }
}

// Only the first bad line is kept: once fault is set, wants_samples is false.
void refuse_samples_line(BlockAnalyser& analyser, std::uint64_t line) {
    if (wants_samples(analyser)) {
        analyser.fault = "samples line " + std::to_string(line) + " is not a sample of 12 bits";
    }
}

// Without analysis the statistics stay empty with no fault; with a fault or no whole block, blocks
// stays 0 and the per-line vectors stay empty.
void end_blocks(BlockAnalyser& analyser, BlockStatistics& statistics) {
    statistics = BlockStatistics{};
    if (!analyser.reading.analyse) {
        return;
    }
    statistics.fault = analyser.fault;
    if (!analyser.fault.empty() || analyser.blocks == 0) {
        return;
    }
    statistics.blocks = analyser.blocks;
    const std::size_t lines = analyser.sum.size();
    statistics.max_db.resize(lines);
    statistics.min_db.resize(lines);
    statistics.mean_db.resize(lines);
    statistics.present_db.resize(lines);
    statistics.present_blocks = analyser.present;
    for (std::size_t j = 0; j < lines; ++j) {
        statistics.max_db[j] = decibels(analyser.max[j]);
        statistics.min_db[j] = decibels(analyser.min[j]);
        // The mean is taken of the powers, then put in dB: densities 1 and 100 give 50.5, about
        // 17.0 dB, not 10 dB.
        statistics.mean_db[j] = decibels(analyser.sum[j] / analyser.blocks);
        // A line never present takes its min_db in place of a mean over no blocks.
        statistics.present_db[j] = analyser.present[j] == 0
                                       ? statistics.min_db[j]
                                       : decibels(analyser.present_sum[j] / analyser.present[j]);
    }
    statistics.strong_blocks = analyser.strong;
    statistics.strong_line = std::move(analyser.strong_line);
    statistics.strong_block = std::move(analyser.strong_block);
    statistics.strong_db = std::move(analyser.strong_db);
    statistics.strong_floor_db = std::move(analyser.strong_floor_db);
    statistics.band_db = std::move(analyser.band_db);
    // Moved-from vectors are left in an unspecified state; clearing them makes them empty for the
    // next record.
    analyser.band_db.clear();
    analyser.strong_line.clear();
    analyser.strong_block.clear();
    analyser.strong_db.clear();
    analyser.strong_floor_db.clear();
}
