// The samples file and the spectrum file of a measured station.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "hw_profile.h"
#include "spectrum.h"
#include "status.h"

// What both files' header lines say about the station.
struct MeasurementHeader {
    int32_t hw_cfg = 0;
    std::string hw_str;
    linkapi_version version{};
    std::string mac_text;
};

Status write_spectrum_file(const std::string& name, bool append, const MeasurementHeader& header,
                           const CalibrationRecord* calibration,
                           std::span<const SpectrumLine> lines);

Status write_samples_file(const std::string& name, bool append, const MeasurementHeader& header,
                          std::span<const int16_t> samples, int32_t sample_count, int32_t reps);
