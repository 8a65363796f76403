// The figures of one spectrum record: band and mask, noise floor,
// integrated power, peak, margin, bins above the mask, interferers and the
// verdict.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "measurement_records.h"

struct AnalysisSettings {
    double interferer_threshold_db = 10;  // height above the local floor
    double warning_margin_db = 3;         // below it a passing record is MARGINAL
};

enum class Verdict { kPass, kMarginal, kFail };

const char* verdict_name(Verdict verdict);

struct FrequencyRange {
    double from_mhz = 0;
    double to_mhz = 0;
};

struct Interferer {
    double mhz = 0;
    double level = 0;      // dBm/Hz
    double height_db = 0;  // above the local floor (running median over about +-1 MHz)
    bool above_mask = false;
};

struct RecordReport {
    const SpectrumRecord* record = nullptr;
    std::string chip_name;
    std::string hw_str;  // the header's text, trailing blanks taken off
    bool calibrated = false;
    double offset_mhz = 0;  // the record's first frequency
    double band_start_mhz = 0;
    double band_end_mhz = 0;
    double mask = 0;             // dBm/Hz
    double bin_spacing_mhz = 0;  // from the record's own axis
    int bins_in_band = 0;
    double floor = 0;      // median level in the band, dBm/Hz
    double power_dbm = 0;  // integrated over the band
    double peak = 0;       // highest level in the band, dBm/Hz
    double peak_mhz = 0;
    double margin_db = 0;  // mask minus peak
    std::vector<FrequencyRange> above_mask;
    std::vector<Interferer> interferers;  // strongest first
    Verdict verdict = Verdict::kPass;
    std::optional<bool> clipped;  // none: no samples record of the station was read
    std::string samples_file;
};

// The report of one record; false with a reason when the band holds none
// of its bins.
bool analyse_record(const SpectrumRecord& record, const AnalysisSettings& settings,
                    RecordReport& report, std::string& reason);

// Reports of every spectrum record of the set, in reading order; the
// samples records of the same station (MAC text) and directory, taken in
// the same order, give the clipping flags. Records that cannot be analysed
// go to the set's skipped list.
std::vector<RecordReport> analyse_set(MeasurementSet& set, const AnalysisSettings& settings);
