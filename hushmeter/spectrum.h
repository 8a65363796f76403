// The noise power spectral density of one station, estimated block by
// block as the blocks are captured.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "hw_profile.h"
#include "status.h"

struct SpectrumLine {
    double level;      // dBm/Hz
    double frequency;  // MHz
};

struct SpectrumEstimator {
    int32_t sample_count = 0;
};

// Prepares the window and clears the sum for blocks of sample_count samples.
void prepare_spectrum(SpectrumEstimator& estimator, int32_t sample_count);

// Adds the power spectrum of one block (sample_count sign-extended samples).
void accumulate_block(SpectrumEstimator& estimator, std::span<const int16_t> block);

// Scales the sum of reps blocks into levels and frequencies, one line per bin.
Status finish_spectrum(SpectrumEstimator& estimator, int32_t reps, uint8_t chip_id, double scale,
                       int32_t freq_offset, const CalibrationCache& calibration,
                       std::vector<SpectrumLine>& lines);
