/*
 * Looks up fixed per-station values by hw_cfg. Band-plan names come from its low seven bits plus a
 * five-bit variant; scale factors and plotted bands come from an exact match on the whole value,
 * or from a calibration record when the cache holds a valid one. Every lookup is a linear scan
 * that takes the first matching row. Out-parameters such as freq_offset are written only when a
 * row or record supplies them, so callers must set their defaults first. The header reader calls
 * is_comma_band_plan_name to decide whether an hw_str value runs on past a comma.
 */
#include "hw_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "measurement_format.h"

namespace {

struct BandPlanName {
    int32_t number;  // bits 0..6 of hw_cfg
    const char* name;
    const char* debug_name;  // the name when the variant (bits 7..11) is 2, if it differs
};

// Keyed by the masked number, not the whole hw_cfg, and different numbers may share a name. The
// names that hold a comma are the ones is_comma_band_plan_name accepts.
constexpr BandPlanName kBandPlanNames[] = {
    {1, "Phone 4-20 #0.0", nullptr},          {3, "Phone 4-20 #1.0", nullptr},
    {8, "Coax 12-28 #2.1", nullptr},          {9, "Phone 4-20 #1.1", nullptr},
    {10, "Coax 4-20 #2.0", nullptr},          {12, "Coax 4-20 #1.0", "Debug Coax 4-20 #1.0"},
    {18, "Coax 36-52 #1.0", nullptr},         {20, "Phone 36-52 #1.0", nullptr},
    {21, "Phone 12-28 #1.0", nullptr},        {22, "Coax 12-28 #1.0", "Debug Coax 12-28 #1.0"},
    {23, "Phone 12-28 #1.1", nullptr},        {24, "Phone 36-52 #1.0", nullptr},
    {26, "Debug 12-28 #2.0", nullptr},        {27, "Debug 4-20 #2.0", nullptr},
    {28, "Coax 12-28 #2.0", nullptr},         {30, "Coax c M1,4-20", nullptr},
    {31, "Coax 4-36 M1,12-28", nullptr},      {34, "Coax 12-44  #1.0", nullptr},
    {38, "Phone 12-44 #1.0", nullptr},        {39, "Phone 36-68 #1.0", nullptr},
    {40, "Coax 12-44  #2.0", nullptr},        {41, "Coax Rx=12-44", nullptr},
    {42, "Phone 36-68 #1.0 Robust", nullptr}, {43, "Coax 36-68 (43)", nullptr},
    {44, "Coax 36-68 (44)", nullptr},         {45, "Coax Rx=12-44", nullptr},
    {46, "Coax Rx=12-44 + Notch", nullptr},   {47, "Coax Rx=28-44", nullptr},
    {48, "Coax Rx=28-44 + Notch", nullptr},
};

struct ScaleEntry {
    int32_t hw_cfg;
    double scale;
    std::optional<int32_t> freq_offset;  // set by the lookup, when given
};

// Matched against the whole hw_cfg, so the variant bits count: 12 and 140 are separate rows. An
// empty freq_offset leaves the caller's value as it was, while 0 overwrites it.
const ScaleEntry kScaleTable[] = {
    {1, 4.002581e-10, {}},   {3, 4.002581e-10, {}},    {2, 5.852482e-10, {}},
    {9, 5.852482e-10, {}},   {10, 4.239749e-10, {}},   {12, 4.239749e-10, {}},
    {138, 4.239749e-10, {}}, {140, 4.239749e-10, {}},  {21, 1.242625e-09, {}},
    {22, 1.50432e-09, {}},   {23, 1.560774e-09, {}},   {26, 1.365652e-08, {}},
    {27, 2.794732e-09, {}},  {28, 2.6751e-09, {}},     {129, 6.213554e-10, {}},
    {130, 5.8525e-10, {}},   {131, 4.021056e-10, {}},  {136, 1.825325e-09, {}},
    {137, 5.062209e-10, {}}, {146, 4.7026e-09, {}},    {148, 2.2716e-09, {}},
    {152, 2.2716e-09, {}},   {149, 7.167044e-10, {}},  {150, 6.766126e-10, {}},
    {151, 8.817391e-10, {}}, {156, 7.931222e-10, {}},  {414, 4.2397e-10, {}},
    {415, 5.4493e-10, {}},   {663, 2.912997e-10, 8},   {674, 2.071763e-10, 8},
    {678, 2.75638e-10, 8},   {679, 2.052769e-10, {}},  {680, 4.511699e-10, 8},
    {681, 5.2481e-10, 8},    {682, 1.5848393e-10, {}}, {683, 4.348506e-10, 0},
    {684, 4.348506e-10, 0},  {685, 4.021056e-10, 8},   {688, 4.348506e-10, 8},
    {689, 2.491954e-10, 8},  {690, 2.491954e-10, 8},
};

struct BandEntry {
    int32_t hw_cfg;
    int32_t start;
    int32_t end;
    int32_t mask;
    std::optional<int32_t> freq_offset;
};

// Also keyed by the whole hw_cfg; a value with no row here gets kDefaultBand.
const BandEntry kBandTable[] = {
    {1, 0, 32, -150, {}},    {2, 0, 32, -150, {}},    {3, 0, 32, -150, {}},
    {9, 0, 32, -150, {}},    {21, 0, 32, -150, {}},   {23, 0, 32, -150, {}},
    {26, 0, 32, -150, {}},   {27, 0, 32, -150, {}},   {129, 0, 32, -150, {}},
    {130, 0, 32, -150, {}},  {131, 0, 32, -150, {}},  {136, 0, 32, -150, {}},
    {137, 0, 32, -150, {}},  {138, 0, 32, -150, {}},  {149, 0, 32, -150, {}},
    {151, 0, 32, -150, {}},  {156, 0, 32, -150, {}},  {146, 32, 64, -150, {}},
    {148, 32, 64, -145, {}}, {152, 32, 64, -145, {}}, {414, 0, 40, -155, {}},
    {415, 0, 40, -155, {}},  {663, 0, 40, -145, 8},   {678, 0, 40, -145, 8},
    {680, 0, 40, -145, 8},   {681, 0, 40, -145, 8},   {685, 0, 40, -145, 8},
    {674, 0, 40, -155, 8},   {679, 0, 40, -145, 32},  {682, 0, 40, -145, 32},
    {683, 32, 72, -145, 0},  {684, 32, 72, -145, 0},
};

constexpr BandEntry kDefaultBand{0, 0, 32, -155, {}};

const char* const kChipNames[] = {"KT5500", "KT5600", "KT5700"};

}  // namespace

const char* hw_name_of(int32_t hw_cfg) {
    // Example: 674 is 5*128 + 34, so number 34 with variant 5 gives "Coax 12-44  #1.0". 268 is
    // 2*128 + 12, so variant 2 on number 12 gives "Debug Coax 4-20 #1.0".
    const int32_t number = hw_cfg & 0x7F;
    const int32_t variant = (hw_cfg >> 7) & 0x1F;
    for (const BandPlanName& entry : kBandPlanNames) {
        if (entry.number == number) {
            return variant == 2 && entry.debug_name != nullptr ? entry.debug_name : entry.name;
        }
    }
    return "Unknown";
}

const char* chip_name_of(uint8_t chip_id) {
    // Ids 0 to 2 index the table; any higher id gets the fallback.
    return chip_id < std::size(kChipNames) ? kChipNames[chip_id] : "UNKNOWN";
}

Status hw_scale_of(int32_t hw_cfg, double& scale, int32_t& freq_offset) {
    for (const ScaleEntry& entry : kScaleTable) {
        if (entry.hw_cfg == hw_cfg) {
            scale = entry.scale;
            // Rows 683 and 684 carry 0 and set freq_offset to 0, while 679 carries none and leaves
            // it alone.
            if (entry.freq_offset) {
                freq_offset = *entry.freq_offset;
            }
            return kStatusOk;
        }
    }
    return kStatusFailure;
}

Status calibration_scale(const CalibrationRecord& record, double& scale) {
    // whole dB only: the fraction of a dB is shifted away before the power
    const unsigned whole_db = calibration_whole_db(record);
    // Example: 20 whole dB gives 10^-2 = 0.01, and 0 dB gives 1.
    scale = std::pow(10.0, -static_cast<double>(whole_db) * 0.1);
    return kStatusOk;
}

void band_of(int32_t hw_cfg, uint8_t chip_id, const CalibrationCache& cache, int32_t& freq_offset,
             Band& band) {
    // A valid record replaces the table entirely, and it always writes freq_offset. The table path
    // writes freq_offset only from a row that has one, and kDefaultBand has none.
    if (cache.valid) {
        const CalibrationRecord& record = cache.record;
        band.start = record.fstart;
        band.end = record.fend;
        // The record holds the mask as a positive level: a stored 150 becomes -150 dBm/Hz.
        band.mask = -static_cast<int32_t>(record.mask);
        freq_offset = record.freq_offset;
    } else {
        const BandEntry* row = &kDefaultBand;
        for (const BandEntry& entry : kBandTable) {
            if (entry.hw_cfg == hw_cfg) {
                row = &entry;
                break;
            }
        }
        band.start = row->start;
        band.end = row->end;
        band.mask = row->mask;
        if (row->freq_offset) {
            freq_offset = *row->freq_offset;
        }
    }
    band.chip_name = chip_name_of(chip_id);
}

bool is_comma_band_plan_name(std::string_view text) {
    // A name must match exactly, blanks included, and must hold a comma; both the plain and the
    // debug name of each row are tried.
    return std::any_of(
        std::begin(kBandPlanNames), std::end(kBandPlanNames), [text](const BandPlanName& entry) {
            for (const char* name : {entry.name, entry.debug_name}) {
                if (name != nullptr && text == name && text.find(',') != std::string_view::npos) {
                    return true;
                }
            }
            return false;
        });
}
