// Writing the samples file and the spectrum file of a measured station
// (their lines as measurement_format.h gives them).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "hw_profile.h"
#include "measurement_format.h"
#include "output_file.h"
#include "sample_spool.h"
#include "spectrum.h"
#include "status.h"

// Writes (or with append, adds) one block: the header line(s) and one line
// per spectrum line. 0, or 50 after "could not be opened" / "could not be
// written"; a failed write leaves the file as it was. The file's lock stays
// with group (the station's files).
Status write_spectrum_file(const std::string& name, bool append, const MeasurementHeader& header,
                           const CalibrationRecord* calibration,
                           std::span<const SpectrumLine> lines, OutputGroup& group);

// Writes (or adds) the header line and reps blocks of sample_count samples
// from the spool, one sample_line per sample.
Status write_samples_file(const std::string& name, bool append, const MeasurementHeader& header,
                          SampleSpool& samples, int32_t sample_count, int32_t reps,
                          OutputGroup& group);
