/*
 * Turns analysis settings into block-reading thresholds and maps the report's enums to the words
 * the writers print, each switch having a fallback word for a value outside its cases.
 * same_interferer matches interferer frequencies across visits or stations. judged_line_range
 * converts a report's judged frequency span into indexes into its record's points.
 */
#include "record_report.h"

#include <algorithm>
#include <cmath>

#include "band_lines.h"

// The present height is the threshold less 4 dB, with a floor of 6 dB: a threshold of 10 gives 6
// and a threshold of 20 gives 16. The strong height is the threshold itself unless kStrongLineDb
// is higher.
BlockReading block_reading_for(const AnalysisSettings& settings) {
    return {settings.block_analysis, std::max(6.0, settings.interferer_threshold_db - 4),
            std::max(kStrongLineDb, settings.interferer_threshold_db)};
}

const char* verdict_name(Verdict verdict) {
    switch (verdict) {
        case Verdict::kPass:
            return "PASS";
        case Verdict::kMarginal:
            return "MARGINAL";
        case Verdict::kFail:
            return "FAIL";
        case Verdict::kIncomplete:
            return "INCOMPLETE";
        case Verdict::kMalformed:
            return "MALFORMED";
        case Verdict::kNoSignal:
            return "NO SIGNAL";
        case Verdict::kUnreadable:
            return "UNREADABLE";
    }
    // Reached only for a value that names none of the enumerators, since every case above returns.
    return "UNREADABLE";
}

bool is_judged(Verdict verdict) {
    return verdict == Verdict::kPass || verdict == Verdict::kMarginal || verdict == Verdict::kFail;
}

const char* interferer_class_name(InterfererClass kind) {
    switch (kind) {
        case InterfererClass::kSteady:
            return "steady";
        case InterfererClass::kIntermittent:
            return "intermittent";
        case InterfererClass::kUnknown:
            break;
    }
    return "unknown";
}

bool same_interferer(double a_mhz, double b_mhz) {
    // The added 1e-9 keeps a distance of exactly kSameInterfererMhz a match when floating-point
    // subtraction lands a hair above it.
    return std::abs(a_mhz - b_mhz) <= kSameInterfererMhz + 1e-9;
}

const char* averages_from_name(AveragesFrom from) {
    switch (from) {
        case AveragesFrom::kBlocks:
            return "blocks";
        case AveragesFrom::kScatter:
            return "scatter";
        case AveragesFrom::kUnknown:
            break;
    }
    return "unknown";
}

const char* hint_kind_name(HintKind kind) {
    switch (kind) {
        case HintKind::kComb:
            return "comb";
        case HintKind::kRadio:
            return "radio";
        case HintKind::kImpulsive:
            return "impulsive";
        case HintKind::kWideband:
            return "wideband";
    }
    return "comb";
}

// Needs a non-null record. Each end is rounded to the nearest line counted from offset_mhz. The
// upper end is inclusive, so one is added to it, and both ends are clamped to the number of points
// so the range never runs past them.
std::pair<std::size_t, std::size_t> judged_line_range(const RecordReport& report) {
    const auto line = [&](double at) {
        return static_cast<std::size_t>(std::lround((at - report.offset_mhz) / kLineSpacingMhz));
    };
    const std::size_t size = report.record->points.size();
    return {std::min(line(report.judged_from_mhz), size),
            std::min(line(report.judged_to_mhz) + 1, size)};
}
