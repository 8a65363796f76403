// A station's hardware profile: firmware version and chip, hardware
// configuration (band plan), role and scale; and the values the measurement
// stages share. Plain values, no device code: reading them from a station
// is hw_profile_reader.h. The tables keyed by the hardware configuration are
// in hw_tables.h; the firmware version, as the files carry it, in
// measurement_format.h.
#pragma once

#include <cstdint>
#include <string>

#include "hw_tables.h"
#include "measurement_format.h"

// The values the measurement stages share for the whole process: the
// sample count of the station read last, its calibration, and the
// frequency offset, which only a calibration or a table entry changes.
struct MeasurementState {
    int32_t sample_count = kDefaultSampleCount;
    CalibrationCache calibration;
    int32_t freq_offset = 0;
};

struct HwProfile {
    FirmwareVersion version;
    int32_t hw_cfg = 0;
    std::string role;  // "EP", "MASTER" or empty
    double scale = 1.0;
};
