/*
 * Builds the samples and spectrum files of a simulated station from its seed. Each block is
 * Gaussian noise, optionally coloured and offset and raised in burst blocks, plus cosine tones
 * switched on per block; each sample is clamped to 12 bits and written as a samples line. Every
 * finished block also feeds a SpectrumEstimator, whose lines follow a calibration header in the
 * spectrum file. read_known_station parses both texts into one MeasurementSet. All draws come from
 * one generator in a fixed order, so a seed always gives the same files.
 */
#include "known_noise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include "measurement_format.h"
#include "spectrum.h"

namespace {

// An empty block list means the tone is on in every block, i.e. a steady carrier.
bool in(const std::vector<int>& blocks, int block) {
    return blocks.empty() || std::find(blocks.begin(), blocks.end(), block) != blocks.end();
}

// Blocks past the end of block_db add 0 dB, so an empty block_db keeps every on block at the
// tone's own level.
double block_gain_db(const KnownTone& tone, int block) {
    return block < static_cast<int>(tone.block_db.size()) ? tone.block_db[block] : 0.0;
}

MeasurementHeader known_header(const KnownStation& station) {
    MeasurementHeader header;
    header.hw_cfg = 674;
    header.hw_str = "Coax 12-44  #1.0";
    header.version = {2, 7, 8, 1};
    header.mac_text = station.mac;
    return header;
}

}  // namespace

// A tone's line density is A^2 P / (8 fs U) with U = 0.375, less the
// calibration's whole dB.
double known_tone_amplitude(double level) {
    // The level plus the calibration is turned into a linear density; the formula is then solved
    // for A, with P being half the samples of a block.
    const double density = std::pow(10.0, (level + kKnownCalibrationDb) / 10);
    return std::sqrt(density * 8 * kKnownSamplingMhz * 1e6 * 0.375 / (kKnownSamples / 2));
}

KnownFiles known_station_files(const KnownStation& station) {
    std::mt19937 random(station.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> phase(0.0, 2 * std::numbers::pi);
    SpectrumEstimator estimator;
    prepare_spectrum(estimator, kKnownSamples);
    const MeasurementHeader header = known_header(station);
    KnownFiles files;
    // The file names keep the MAC from character 12 on, so "00:0e:5c:00:09:99" gives
    // "visit/samples_09:99".
    const std::string name = station.mac.size() > 12 ? station.mac.substr(12) : station.mac;
    files.samples_name = "visit/samples_" + name;
    files.spectrum_name = "visit/spectrum_" + name;
    files.samples = samples_header_line(header);
    // Keeps the coloured noise at the same variance as white: white + tilt * previous has variance
    // 1 + tilt², so tilt 0.5 scales by about 0.894.
    const double colour = 1 / std::sqrt(1 + station.tilt * station.tilt);
    std::vector<int16_t> block(kKnownSamples);
    for (int b = 0; b < station.blocks; ++b) {
        // Each tone gets a fresh random phase in each block.
        std::vector<double> phases;
        for (std::size_t t = 0; t < station.tones.size(); ++t) {
            phases.push_back(phase(random));
        }
        // Burst noise adds in power, so floor_sigma 1 with burst_sigma 3 gives sigma √10, 10 dB
        // over the floor.
        const double sigma = std::find(station.burst_blocks.begin(), station.burst_blocks.end(),
                                       b) != station.burst_blocks.end()
                                 ? std::hypot(station.floor_sigma, station.burst_sigma)
                                 : station.floor_sigma;
        // Reset per block, so the first sample of each block has no coloured part from the block
        // before.
        double previous = 0;
        for (int k = 0; k < kKnownSamples; ++k) {
            const double white = gauss(random);
            double value = station.tilt == 0 ? sigma * white
                                             : sigma * colour * (white + station.tilt * previous);
            // The filter is over the white draws, not over the output, which already carries the
            // offset and the tones.
            previous = white;
            value += station.dc;
            for (std::size_t t = 0; t < station.tones.size(); ++t) {
                const KnownTone& tone = station.tones[t];
                if (in(tone.blocks, b)) {
                    value += known_tone_amplitude(tone.level + block_gain_db(tone, b)) *
                             std::cos(2 * std::numbers::pi * tone.mhz / kKnownSamplingMhz * k +
                                      phases[t]);
                }
            }
            // Out-of-range values stick at -2048 or 2047, as the full-scale lines of a real 12-bit
            // converter do.
            block[k] = static_cast<int16_t>(std::clamp(std::lround(value), -2048L, 2047L));
            files.samples += sample_line(block[k], kKnownSamples);
        }
        // The estimator takes the block only once all of its samples are set.
        accumulate_block(estimator, block);
    }
    CalibrationCache calibration;
    calibration.valid = true;
    // kKnownCalibrationDb goes into a 16-bit field times 64, and the offset is cut to whole MHz.
    calibration.record = {station.band_from_mhz, 36, static_cast<uint8_t>(kKnownOffsetMhz),
                          static_cast<uint16_t>(kKnownCalibrationDb * 64), 150};
    std::vector<SpectrumLine> lines;
    finish_spectrum(estimator, station.blocks, 1, 1.0, static_cast<int32_t>(kKnownOffsetMhz),
                    calibration, lines);
    files.spectrum = spectrum_header_line(header) + calibration_header_line(calibration.record);
    char line[kSpectrumLineRoom];
    for (const SpectrumLine& spectrum_line : lines) {
        // spectrum_line writes into the buffer and returns the count of characters to append.
        files.spectrum.append(line,
                              ::spectrum_line(spectrum_line.level, spectrum_line.frequency, line));
    }
    return files;
}

bool read_known_station(const KnownStation& station, MeasurementSet& set,
                        const BlockReading& reading, std::string& reason) {
    const KnownFiles files = known_station_files(station);
    // The spectrum file is read first; if it fails, the samples file is not read and reason holds
    // the spectrum file's message.
    return parse_measurement_file(files.spectrum_name, files.spectrum, set, reason, kReadPieceBytes,
                                  reading) &&
           parse_measurement_file(files.samples_name, files.samples, set, reason, kReadPieceBytes,
                                  reading);
}
