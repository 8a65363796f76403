#include "measurement_files.h"

#include <cstdio>

Status write_spectrum_file(const std::string& /*name*/, bool /*append*/,
                           const MeasurementHeader& /*header*/,
                           const CalibrationRecord* /*calibration*/,
                           std::span<const SpectrumLine> /*lines*/) {
    std::fprintf(stderr, "(!) writing the spectrum file is not available in this build\n");
    return kStatusFailure;
}

Status write_samples_file(const std::string& /*name*/, bool /*append*/,
                          const MeasurementHeader& /*header*/, std::span<const int16_t> /*samples*/,
                          int32_t /*sample_count*/, int32_t /*reps*/) {
    std::fprintf(stderr, "(!) writing the samples file is not available in this build\n");
    return kStatusFailure;
}
