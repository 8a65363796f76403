// The samples file and the spectrum file of a measured station.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "hw_profile.h"
#include "output_file.h"
#include "sample_spool.h"
#include "spectrum.h"
#include "status.h"

// What both files' header lines say about the station.
struct MeasurementHeader {
    int32_t hw_cfg = 0;
    std::string hw_str;
    FirmwareVersion version;
    std::string mac_text;
};

// Writes (or with append, adds) one block: the header line(s) and one line
// per spectrum line. 0, or 50 after "could not be opened" / "could not be
// written"; a failed write leaves the file as it was. The file's lock stays
// with group (the station's files).
Status write_spectrum_file(const std::string& name, bool append, const MeasurementHeader& header,
                           const CalibrationRecord* calibration,
                           std::span<const SpectrumLine> lines, OutputGroup& group);

// Writes (or adds) the header line and reps blocks of sample_count samples
// from the spool, one "%f1" line per sample divided by sample_count.
Status write_samples_file(const std::string& name, bool append, const MeasurementHeader& header,
                          SampleSpool& samples, int32_t sample_count, int32_t reps,
                          OutputGroup& group);

// The text of one samples line (for a sample and a sample count).
std::string sample_line(int16_t sample, int32_t sample_count);
