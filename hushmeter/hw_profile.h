// A station's hardware profile: firmware version and chip, hardware
// configuration (band plan), role, calibration, and the tables keyed by the
// hardware configuration (names, scale factors, bands).
#pragma once

#include <cstdint>
#include <string>

#include "linkapi.h"
#include "status.h"

// A calibrated station's record (8 bytes in station memory at 0x800020BD,
// the factor there big-endian; here in host order).
struct CalibrationRecord {
    uint8_t fstart = 0;       // start of the plotted band, MHz
    uint8_t fend = 0;         // end of the plotted band, MHz
    uint8_t freq_offset = 0;  // MHz added to every frequency
    uint16_t factor = 0;      // gain in 1/64 dB
    uint8_t mask = 0;         // the mask line lies at -mask dBm/Hz
};

struct CalibrationCache {
    CalibrationRecord record;
    bool valid = false;
};

// The values the measurement stages share for the whole process: the
// sample count of the station read last, its calibration, and the
// frequency offset, which only a calibration or a table entry changes.
struct MeasurementState {
    int32_t sample_count = 2048;
    CalibrationCache calibration;
    int32_t freq_offset = 0;
};

struct HwProfile {
    linkapi_version version{};
    int32_t hw_cfg = 0;
    std::string role;  // "EP", "MASTER" or empty
    double scale = 1.0;
};

struct Band {
    int32_t start = 0;  // MHz
    int32_t end = 0;    // MHz
    int32_t mask = 0;   // dBm/Hz
    std::string chip_name;
};

// Reads the profile of the station on connection; sets the sample count and
// possibly freq_offset and the calibration. Answers 0; the version query's
// status; 57 for an unsupported chip; 50 when hw_cfg cannot be read, or when
// the station has no calibration and hw_cfg has no scale. The version is
// kept whenever it was read (an unsupported chip too); what a failure leaves
// unwritten in profile keeps the caller's values.
Status read_hw_profile(linkapi_handle connection, MeasurementState& state, HwProfile& profile);

// With a connection: reads the station's calibration into the cache and
// record. With connection 0: a copy of the cache. 50 when there is none.
Status read_calibration(linkapi_handle connection, CalibrationCache& cache,
                        CalibrationRecord& record);

// The scale table; 50 (scale untouched) for a hw_cfg it does not hold.
Status hw_scale_of(int32_t hw_cfg, double& scale, int32_t& freq_offset);

// The linear factor of the calibration's whole-dB attenuation.
Status calibration_scale(const CalibrationRecord& record, double& scale);

// The plotted band: from a valid calibration, else from the band table.
void band_of(int32_t hw_cfg, uint8_t chip_id, const CalibrationCache& cache, int32_t& freq_offset,
             Band& band);

// The band-plan name of hw_cfg ("Unknown" for numbers without one).
const char* hw_name_of(int32_t hw_cfg);

// "KT5500", "KT5600", "KT5700" or "UNKNOWN".
const char* chip_name_of(uint8_t chip_id);

// Device memory the profile reads.
constexpr uint32_t kHwWordChip0Address = 0xE04A48;
constexpr uint32_t kHwWordAddress = 0xE04808;
constexpr uint32_t kRoleWordAddress = 0xE00280;
constexpr uint32_t kCalibrationMarkerAddress = 0x80002048;
constexpr uint32_t kCalibrationRecordAddress = 0x800020BD;
constexpr uint8_t kCalibrationMarker = 0xD0;
