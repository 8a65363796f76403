// The noise power spectral density of one station, estimated block by
// block as the blocks are captured: an averaged periodogram over three
// half-overlapping Hann-windowed segments per block, scaled to dBm/Hz.
//
// The segment transform is X[i] = sum_k x[k] * exp(-j * 6.2832 * i * k / P)
// (note the four-decimal constant in place of 2*pi). `dft` computes it as a
// direct sum and is kept as the reference; the estimator computes the same
// transform as a chirp-z transform with Bluestein's algorithm on FFTs.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "hw_tables.h"
#include "measurement_format.h"
#include "status.h"

// The largest block the estimator takes (chip id 2's), and its number of
// bins.
constexpr int32_t kMaxSpectrumSamples = kChip2SampleCount;
constexpr int32_t kMaxSpectrumBins = kMaxSpectrumSamples / 2;

struct SpectrumLine {
    double level;      // dBm/Hz
    double frequency;  // MHz
};

// The fast transform's tables (chirp, the chirp filter's transform, the FFT
// plan), its work buffers and a segment waiting for its partner; defined in
// spectrum.cpp.
struct ChirpTransform;
struct ChirpTransformDeleter {
    void operator()(ChirpTransform* transform) const;
};

struct SpectrumEstimator {
    int32_t sample_count = 0;   // N of the prepared station; 0 when not prepared
    int32_t bins = 0;           // P = N / 2: segment length and number of lines
    double window_power = 0.0;  // U = sum(w^2) / P
    std::array<double, kMaxSpectrumBins> window{};  // w[0..P-1]
    // S[0..P-1]: the summed segment-averaged power. accumulate_block may hold
    // a block's last segment back until the next block or finish_spectrum.
    std::array<double, kMaxSpectrumBins> sum{};
    int32_t blocks = 0;  // blocks added since prepare_spectrum
    // Built on first use and rebuilt only when the segment length changes,
    // so a second station of the same sample count reuses it.
    std::unique_ptr<ChirpTransform, ChirpTransformDeleter> transform;
    int32_t transform_builds = 0;  // how often the tables were built
};

// Prepares the window and U for blocks of sample_count samples and clears
// the sum. Answers 50 (with a message) for a sample count that is not a
// multiple of 4 from 4 to kMaxSpectrumSamples; the estimator then takes no
// block.
Status prepare_spectrum(SpectrumEstimator& estimator, int32_t sample_count);

// Adds the power spectrum of one block (sample_count sign-extended samples).
// Allocates nothing. Answers 50 (with a message, the block not added) when
// the block does not have the prepared number of samples.
Status accumulate_block(SpectrumEstimator& estimator, std::span<const int16_t> block);

// The same as accumulate_block, computed with the direct transform `dft`.
// The reference the fast path is checked and measured against; O(P^2) per
// segment, not used by the tools.
Status accumulate_block_direct(SpectrumEstimator& estimator, std::span<const int16_t> block);

// Prints the progress line and scales the sum of reps blocks into one line
// per bin (all P bins, bin 0 first), in dBm/Hz and MHz. A valid calibration
// subtracts its whole dB and the scale is then not applied; otherwise the
// levels are multiplied by scale. Answers 50 (with a message, lines left
// empty) when reps is below 1, the estimator is not prepared, or reps is not
// the number of blocks added.
Status finish_spectrum(SpectrumEstimator& estimator, int32_t reps, uint8_t chip_id, double scale,
                       int32_t freq_offset, const CalibrationCache& calibration,
                       std::vector<SpectrumLine>& lines);

// K = 2 / (P * fs) / reps / U: the factor that turns the sum into a
// one-sided density, before any scale or calibration. reps must be >= 1.
double density_factor(const SpectrumEstimator& estimator, uint32_t reps, uint8_t chip_id);

// The density of one block by itself, for a look at the blocks one by one:
// the linear density of each of the P lines, as finish_spectrum would give
// it for that block alone (reps 1) before any scale or calibration. The
// mean over a station's blocks, in dB plus its scale (or less its
// calibration's whole dB), is the station's spectrum. Clears what the
// estimator had summed. Allocates nothing. Answers 50 (with a message)
// when the block does not fit the prepared sample count or density has
// fewer than P values.
Status block_density(SpectrumEstimator& estimator, std::span<const int16_t> block, uint8_t chip_id,
                     std::span<double> density);

// The direct transform of n = input.size() real values into n complex values
// (as many of them as output holds): one cosine and one sine per term, with
// the 6.2832 constant.
void dft(std::span<const double> input, std::span<std::complex<double>> output);

// re * re + im * im.
double power_of(double re, double im);
