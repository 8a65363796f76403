// A station's hardware profile as read from the station: firmware version
// and chip, hardware configuration (band plan), role and calibration. The
// tables keyed by the hardware configuration are in hw_tables.h.
#pragma once

#include <cstdint>
#include <string>

#include "hw_tables.h"
#include "linkapi.h"
#include "status.h"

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

// The linear factor of the calibration's whole-dB attenuation.
Status calibration_scale(const CalibrationRecord& record, double& scale);

// Device memory the profile reads.
constexpr uint32_t kHwWordChip0Address = 0xE04A48;
constexpr uint32_t kHwWordAddress = 0xE04808;
constexpr uint32_t kRoleWordAddress = 0xE00280;
constexpr uint32_t kCalibrationMarkerAddress = 0x80002048;
constexpr uint32_t kCalibrationRecordAddress = 0x800020BD;
constexpr uint8_t kCalibrationMarker = 0xD0;
