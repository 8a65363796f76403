// The fixed tables keyed by a station's hardware configuration (hw_cfg):
// band-plan names, scale factors for stations without calibration, and the
// band and mask level the plots draw; the chip names; and the calibration
// record that takes the band table's place when a station carries one,
// with the scale it gives.
// Shared by the measurement, the directory replot and the report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

struct Band {
    int32_t start = 0;  // MHz
    int32_t end = 0;    // MHz
    int32_t mask = 0;   // dBm/Hz
    std::string chip_name;
};

// The scale table; 50 (scale untouched) for a hw_cfg it does not hold.
// May set freq_offset.
Status hw_scale_of(int32_t hw_cfg, double& scale, int32_t& freq_offset);

// The scale of a calibrated station: the linear factor of its record's
// whole-dB attenuation. Answers 0.
Status calibration_scale(const CalibrationRecord& record, double& scale);

// The plotted band: from a valid calibration, else from the band table.
// May set freq_offset.
void band_of(int32_t hw_cfg, uint8_t chip_id, const CalibrationCache& cache, int32_t& freq_offset,
             Band& band);

// The band-plan name of hw_cfg ("Unknown" for numbers without one).
const char* hw_name_of(int32_t hw_cfg);

// Whether text is one of the band-plan names that hold a comma (a header
// reader must not end such a name at its comma).
bool is_comma_band_plan_name(std::string_view text);

// "KT5500", "KT5600", "KT5700" or "UNKNOWN".
const char* chip_name_of(uint8_t chip_id);
