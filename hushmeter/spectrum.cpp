/*
 * Only records the block size: prepare_spectrum stores sample_count and accumulate_block ignores
 * its block. finish_spectrum prints on stderr that estimation is not available and answers
 * kStatusFailure, leaving lines as given.
 */
#include "spectrum.h"

#include <cstdio>

void prepare_spectrum(SpectrumEstimator& estimator, int32_t sample_count) {
    estimator.sample_count = sample_count;
}

void accumulate_block(SpectrumEstimator& /*estimator*/, std::span<const int16_t> /*block*/) {}

Status finish_spectrum(SpectrumEstimator& /*estimator*/, int32_t /*reps*/, uint8_t /*chip_id*/,
                       double /*scale*/, int32_t /*freq_offset*/,
                       const CalibrationCache& /*calibration*/,
                       std::vector<SpectrumLine>& /*lines*/) {
    std::fprintf(stderr, "(!) estimating the spectrum is not available in this build\n");
    return kStatusFailure;
}
