// The report of one spectrum record, and the settings it is judged by: the
// verdict, the interferers and how each comes and goes over the blocks,
// what the blocks showed, the hints at the noise's source. The analysis
// fills it in (record_analysis.h), the writers print it (report_writer.h).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "measurement_records.h"

struct AnalysisSettings {
    double interferer_threshold_db = 10;  // height above the local floor
    double warning_margin_db = 3;         // below it a passing record is MARGINAL
    bool strict = false;                  // MARGINAL makes the exit code 1
    bool block_analysis = true;           // look at the samples blocks one by one
};

// How the blocks are to be read for these settings: a line is present in
// a block when it stands the interferer threshold less 4 dB over the
// block's floor, and never less than 6 dB; strong when it stands the
// threshold over it, and never less than kStrongLineDb.
BlockReading block_reading_for(const AnalysisSettings& settings);

// A FAIL must not come of chance more often than once in this many
// records whose noise lies at the mask.
constexpr double kFalseFailShare = 0.01;
// The blocks a measurement that must settle a verdict takes at least
// (hushmeter's default).
constexpr int kLongerRepetitions = 32;

// The repetitions (-R) to measure again with, for a record of blocks
// blocks whose verdict chance leaves open: at least kLongerRepetitions,
// else twice as many as it had.
inline int longer_repetitions(int blocks) {
    return blocks * 2 > kLongerRepetitions ? blocks * 2 : kLongerRepetitions;
}

// The resolution bandwidth of every line: the Hann window's equivalent
// noise bandwidth, 1.5 lines of 62.5 kHz.
constexpr double kResolutionBandwidthKhz = 93.75;

// The verdicts of judged records come first; the others say why a record
// (or a file) could not be judged.
enum class Verdict { kPass, kMarginal, kFail, kIncomplete, kMalformed, kNoSignal, kUnreadable };
constexpr int kVerdictCount = 7;

const char* verdict_name(Verdict verdict);
bool is_judged(Verdict verdict);

struct FrequencyRange {
    double from_mhz = 0;
    double to_mhz = 0;
};

// How an interferer comes and goes over the blocks of its record.
enum class InterfererClass {
    kUnknown,       // the blocks were not looked at
    kSteady,        // present in at least kSteadyShare of the blocks
    kIntermittent,  // present in fewer
};
constexpr double kSteadyShare = 0.9;

const char* interferer_class_name(InterfererClass kind);

struct Interferer {
    double mhz = 0;        // below half the sampling rate, on the file's axis
    std::size_t line = 0;  // its line in the record
    double level = 0;      // dBm/Hz
    double height_db = 0;  // above the local floor (local_floor.h)
    double power_dbm = 0;  // the level over the window's equivalent noise bandwidth
    bool above_mask = false;
    std::optional<double> mirror_mhz;  // its mirror image above half the sampling rate, in the band
    // over the blocks: in how many it stood out of its block's floor, and
    // its mean level in those (dBm/Hz)
    InterfererClass kind = InterfererClass::kUnknown;
    int present_blocks = 0;
    std::optional<double> present_level;
    // an intermittent interferer's blocks (from 1) in which it stood the
    // strong height over its block's floor, when it did in no more than
    // kListedStrongBlocks; empty otherwise
    std::vector<int> strong_blocks;
    bool hidden = false;     // the average hides it: named from its blocks alone
    std::string radio_band;  // the radio band it lies in ("40 m amateur"); empty: none
};

// A region of 1 MHz or more whose floor stands over the mask
// (wideband_regions.h).
struct WidebandRegion {
    double from_mhz = 0;
    double to_mhz = 0;
    double level = 0;         // its mean level, dBm/Hz
    double over_mask_db = 0;  // that level over the mask
};

// Interferers of two visits, or of two stations, are the same one within
// this distance.
constexpr double kSameInterfererMhz = 0.25;
bool same_interferer(double a_mhz, double b_mhz);

// What the blocks of a record's samples showed, one by one.
struct BlockFindings {
    int blocks = 0;        // blocks looked at; 0 when they were not
    std::string not_used;  // why they were not, when a samples record was read
    // per line of the record, dBm/Hz: the highest and lowest of the blocks
    // (from the samples record's figures, which stay in the set)
    const BlockStatistics* holds = nullptr;
    double shift_db = 0;  // what the record's levels hold beyond the blocks' densities
    std::size_t lines() const { return holds == nullptr ? 0 : holds->max_db.size(); }
    double max_level(std::size_t line) const { return holds->max_db[line] + shift_db; }
    double min_level(std::size_t line) const { return holds->min_db[line] + shift_db; }
    // bursts: blocks whose power in the band stands kBurstDb or more over
    // the median block's (numbers from 1)
    std::vector<int> burst_blocks;
    double burst_db = 0;     // the strongest burst over the median block
    double burst_level = 0;  // its mean level over the band, dBm/Hz
};
constexpr double kBurstDb = 6;

// Where the number of averages behind a record's levels came from: its
// samples record's blocks, the scatter of its levels (no samples record was
// read), or nowhere: its samples record was read and not used (another
// measurement's, cut short, not samples), and a spectrum record's header
// tells no block count, so no allowance is made for chance.
enum class AveragesFrom { kBlocks, kScatter, kUnknown };
const char* averages_from_name(AveragesFrom from);

// A hint at what the noise's source may be, never a verdict; worded where
// it is found (source_hints.h).
enum class HintKind { kComb, kRadio, kImpulsive, kWideband };
const char* hint_kind_name(HintKind kind);

struct SourceHint {
    HintKind kind = HintKind::kComb;
    std::string text;            // "comb every 0.250 MHz: a switching power supply or motor drive?"
    double fundamental_mhz = 0;  // a comb's spacing
    std::vector<double> lines_mhz;  // the interferers it stands for
};

struct RecordReport {
    const SpectrumRecord* record = nullptr;  // null: a file that gave no record
    std::string file;
    int number = 0;   // the record within its file; 0 for a file
    std::string mac;  // the MAC text; empty when unknown
    std::string chip_name;
    std::string hw_str;  // the header's text, trailing blanks taken off
    bool calibrated = false;
    double offset_mhz = 0;  // the record's first frequency
    double band_start_mhz = 0;
    double band_end_mhz = 0;
    // the band's lines as judged, each frequency once: lines above half
    // the sampling rate are mirror images of lines below it
    double judged_from_mhz = 0;
    double judged_to_mhz = 0;
    double half_sampling_mhz = 0;  // half the sampling rate, on the file's axis
    double mask = 0;               // dBm/Hz
    double bin_spacing_mhz = 0;    // from the record's own axis
    int bins_in_band = 0;          // judged lines
    double floor = 0;              // median level in the band, dBm/Hz
    double power_dbm = 0;          // integrated over the band
    double peak = 0;               // highest level in the band, dBm/Hz
    double peak_mhz = 0;
    double margin_db = 0;  // mask minus peak
    // the spread of the estimate: averages behind each line, and how far
    // chance moves a line's level
    AveragesFrom averages_from = AveragesFrom::kScatter;
    int blocks = 0;                   // from the samples record; 0 when not known
    double dof = 0;                   // degrees of freedom of a line's level (kUnknown: infinite)
    double floor_uncertainty_db = 0;  // half the width of a line's 95% interval (kUnknown: NaN)
    double chance_over_mask_db = 0;   // what noise at the mask reaches by chance (1 in 100 records)
    std::vector<FrequencyRange> above_mask;
    std::vector<Interferer> interferers;   // strongest first
    std::vector<WidebandRegion> wideband;  // in order of frequency
    // the converter's offset in converter steps, from the first line
    // (converter_offset.h); large: worth a note
    double converter_offset_lsb = 0;
    bool large_converter_offset = false;
    Verdict verdict = Verdict::kPass;
    std::string reason;           // why it is not judged, or why MARGINAL
    std::optional<bool> clipped;  // none: no samples record of the station was read
    std::string samples_file;
    BlockFindings block_findings;
    // what the source may be, worded as hints
    std::vector<SourceHint> hints;
};

// The judged lines of a judged record, each frequency once, as indexes
// into its record's points: [first, second).
std::pair<std::size_t, std::size_t> judged_line_range(const RecordReport& report);
