/*
 * Checks a spectrum record's samples against its spectrum and, when they agree, fills the report's
 * block findings: interferer presence across blocks, hidden lines and broadband bursts. Block
 * levels are shifted by level_shift_db into the spectrum's units. samples_not_used runs first, and
 * when it gives a reason the findings hold only that reason. Intermittent interferers and bursts
 * over the mask can turn a pass into MARGINAL through add_reason.
 */
#include "block_findings.h"

#include <algorithm>
#include <cmath>

#include "hidden_lines.h"
#include "measurement_format.h"
#include "text_format.h"

std::optional<double> level_shift_db(const SpectrumRecord& record) {
    if (record.calibration.valid) {
        // A valid calibration gives the shift as its whole dB negated; otherwise the hw_cfg scale
        // becomes dB, so a scale of 2 gives about 3.01 dB.
        return -static_cast<double>(calibration_whole_db(record.calibration.record));
    }
    double scale = 1.0;
    int32_t offset = 0;
    if (hw_scale_of(record.header.hw_cfg, scale, offset) != 0) {
        return std::nullopt;
    }
    return 10 * std::log10(scale);
}

namespace {

// Why the blocks do not stand for the record; empty when they do.
std::string disagreement(const SpectrumRecord& record, const BlockStatistics& blocks,
                         double shift) {
    if (blocks.mean_db.size() != record.points.size()) {
        return format_text("its samples record gives %zu lines, the spectrum %zu",
                           blocks.mean_db.size(), record.points.size());
    }
    double worst = 0;
    double worst_mhz = 0;
    for (std::size_t j = 0; j < record.points.size(); ++j) {
        const double mine = blocks.mean_db[j] + shift;
        const double theirs = record.points[j].level;
        // Exact equality, two minus infinities included, counts as agreement; one infinite and one
        // finite level count as infinitely apart.
        if (mine == theirs) {
            continue;  // minus infinity in both too
        }
        const double apart =
            std::isfinite(mine) && std::isfinite(theirs) ? std::abs(mine - theirs) : HUGE_VAL;
        if (apart > worst) {
            worst = apart;
            worst_mhz = record.points[j].mhz;
        }
    }
    // Only the worst line decides, and its frequency goes into the message.
    if (worst > kSamplesAgreeDb) {
        return format_text(
            "its samples record does not give its spectrum (%s at %.4f MHz): not the same "
            "measurement",
            std::isfinite(worst) ? format_text("%.2f dB apart", worst).c_str() : "far apart",
            worst_mhz);
    }
    return {};
}

// A FAIL says enough; a pass becomes MARGINAL.
void add_reason(RecordReport& report, const std::string& reason) {
    // FAIL keeps its own reason; PASS becomes MARGINAL with this reason; a verdict already
    // MARGINAL collects reasons joined by semicolons.
    if (report.verdict == Verdict::kFail) {
        return;
    }
    if (report.verdict == Verdict::kPass) {
        report.verdict = Verdict::kMarginal;
        report.reason = reason;
    } else {
        report.reason += (report.reason.empty() ? "" : "; ") + reason;
    }
}

}  // namespace

std::string samples_not_used(const SpectrumRecord& record, const SamplesRecord& samples) {
    const BlockStatistics& blocks = samples.blocks;
    if (!blocks.fault.empty()) {
        return blocks.fault;
    }
    // The checks run in order: a fault recorded with the statistics, no whole block, no known
    // shift, then disagreement with the spectrum.
    if (blocks.blocks == 0) {
        return "its samples record holds no whole block";
    }
    const std::optional<double> shift = level_shift_db(record);
    if (!shift) {
        return format_text("no scale is known for hw_cfg %d", record.header.hw_cfg);
    }
    return disagreement(record, blocks, *shift);
}

void add_block_findings(RecordReport& report, const SamplesRecord& samples) {
    BlockFindings& findings = report.block_findings;
    const BlockStatistics& blocks = samples.blocks;
    if (report.record == nullptr) {
        return;
    }
    const SpectrumRecord& record = *report.record;
    if (std::string why = samples_not_used(record, samples); !why.empty()) {
        findings.not_used = std::move(why);
        return;
    }
    const std::optional<double> shift = level_shift_db(record);
    findings.blocks = blocks.blocks;
    // holds points into samples, so samples must outlive any use of these findings; shift is
    // present because samples_not_used returned empty.
    findings.holds = &blocks;
    findings.shift_db = *shift;

    for (Interferer& interferer : report.interferers) {
        const std::size_t u = interferer.line;
        interferer.present_blocks = static_cast<int>(blocks.present_blocks[u]);
        // An interferer present in at least kSteadyShare of the blocks is steady; otherwise it is
        // intermittent and its strong blocks are recorded.
        interferer.kind = interferer.present_blocks >= kSteadyShare * blocks.blocks
                              ? InterfererClass::kSteady
                              : InterfererClass::kIntermittent;
        if (interferer.present_blocks > 0) {
            interferer.present_level = blocks.present_db[u] + *shift;
        }
        if (interferer.kind == InterfererClass::kIntermittent) {
            interferer.strong_blocks = strong_blocks_of(blocks, u);
        }
    }

    add_hidden_lines(report, blocks, *shift);

    // bursts: each block's broadband level against the median block's (the lower middle one, so
    // that one block of two can be one)
    std::vector<float> sorted = blocks.band_db;
    // The lower middle index: 4 blocks pick index 1 of the sorted levels, 2 blocks index 0, so
    // with levels -100 and -90 the second block stands 10 dB over the median.
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>((sorted.size() - 1) / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double median = *middle;
    std::size_t strongest = 0;
    for (std::size_t b = 0; b < blocks.band_db.size(); ++b) {
        if (blocks.band_db[b] - median >= kBurstDb) {
            findings.burst_blocks.push_back(static_cast<int>(b + 1));
            // The first burst always becomes the strongest; later ones replace it on ties, so the
            // last of equal bursts wins. Block numbers are stored from 1.
            if (blocks.band_db[b] >= blocks.band_db[strongest] ||
                findings.burst_blocks.size() == 1) {
                strongest = b;
            }
        }
    }
    if (!findings.burst_blocks.empty()) {
        findings.burst_db = blocks.band_db[strongest] - median;
        findings.burst_level = blocks.band_db[strongest] + *shift;
    }

    // what the average hides
    // (an intermittent line reaches what its strongest block shows)
    for (const Interferer& interferer : report.interferers) {
        const double reaches = findings.max_level(interferer.line);
        // Steady interferers and those present in no block are skipped; the check uses the level
        // max_level gives for the line.
        if (interferer.kind == InterfererClass::kIntermittent && interferer.present_blocks > 0 &&
            reaches > report.mask) {
            add_reason(
                report,
                format_text("the intermittent interferer at %.4f MHz reaches %.1f dBm/Hz "
                            "in %d of %d blocks, over the mask",
                            interferer.mhz, reaches, interferer.present_blocks, findings.blocks));
        }
    }
    // Bursts count against the mask by the strongest burst block's shifted level.
    if (!findings.burst_blocks.empty() && findings.burst_level > report.mask) {
        add_reason(report, format_text("bursts in %zu of %d blocks lift the band to %.1f dBm/Hz, "
                                       "over the mask",
                                       findings.burst_blocks.size(), findings.blocks,
                                       findings.burst_level));
    }
}
