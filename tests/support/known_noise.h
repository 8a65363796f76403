// Stations of known content: a station's samples and spectrum files made
// from noise we choose (a floor, a converter offset, tones that come and
// go or fade, broadband bursts), written line for line as the measurement
// writes them, so that the report's rules can be tried, and their rates
// measured, on files whose truth is known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "block_statistics.h"
#include "measurement_records.h"

// Chip id 1: 2,048 samples a block at 64 MHz; hw_cfg 674 with the
// calibration of kKnownCalibrationDb whole dB (band 12-44 MHz on the files'
// axis, mask -150 dBm/Hz), the axis starting at the 8 MHz offset.
constexpr int kKnownSamples = 2048;
constexpr double kKnownSamplingMhz = 64;
constexpr double kKnownOffsetMhz = 8;
constexpr int kKnownCalibrationDb = 94;

struct KnownTone {
    double mhz = 0;           // at the converter; the files' axis adds kKnownOffsetMhz
    double level = 0;         // dBm/Hz at its line when present
    std::vector<int> blocks;  // from 0; empty: every block
    // per block (from 0), dB added to level: a tone that fades or drifts in
    // strength; empty or shorter than the blocks: 0 for the rest
    std::vector<double> block_db;
};

struct KnownStation {
    std::string mac;
    uint32_t seed = 1;
    int blocks = 16;
    double floor_sigma = 1.5;  // the floor's Gaussian noise, converter units
    double dc = 0;             // the converter's offset, converter units
    // the floor's colour: each sample's noise is g[k] + tilt * g[k-1] (over
    // sqrt(1 + tilt^2)); 0 is white, > 0 falls with frequency, < 0 rises
    double tilt = 0;
    std::vector<KnownTone> tones;
    std::vector<int> burst_blocks;  // from 0
    double burst_sigma = 0;         // the bursts' added noise, converter units
    // the calibration's band start (fstart): the judged band starts this
    // far above the offset on the files' axis; 0 takes in the converter's
    // DC line, as band plans that start at the offset do
    uint8_t band_from_mhz = 4;
};

// The peak amplitude, in converter units, of a tone that reads level
// (dBm/Hz) on its line.
double known_tone_amplitude(double level);

struct KnownFiles {
    std::string spectrum_name;  // "visit/spectrum_<last 5 of the MAC>"
    std::string spectrum;
    std::string samples_name;
    std::string samples;
};

// The station's two files as the measurement writes them. The same
// station gives the same bytes. Like the measurement, it prints the
// estimator's progress line on standard output.
KnownFiles known_station_files(const KnownStation& station);

// The station's files read into set as the report reads them; false, with
// the reason, when they could not be.
bool read_known_station(const KnownStation& station, MeasurementSet& set,
                        const BlockReading& reading, std::string& reason);
