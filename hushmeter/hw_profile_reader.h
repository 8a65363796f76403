// Reading a station's hardware profile and calibration from the station
// (hw_profile.h holds what is read).
#pragma once

#include <cstdint>

#include "hw_profile.h"
#include "hw_tables.h"
#include "linkapi.h"
#include "status.h"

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

// Device memory the profile reads.
constexpr uint32_t kHwWordChip0Address = 0xE04A48;
constexpr uint32_t kHwWordAddress = 0xE04808;
constexpr uint32_t kRoleWordAddress = 0xE00280;
constexpr uint32_t kCalibrationMarkerAddress = 0x80002048;
constexpr uint32_t kCalibrationRecordAddress = 0x800020BD;
constexpr uint8_t kCalibrationMarker = 0xD0;
