// Reading saved measurement files (spectrum and samples files, as the
// measurement writes them, appended records included) into records.
#pragma once

#include <string>
#include <vector>

#include "candidate_blocks.h"
#include "header_reader.h"
#include "hw_tables.h"

// One spectrum line: a level and its frequency.
struct SpectrumPoint {
    double level = 0;  // dBm/Hz
    double mhz = 0;
};

// One record of a spectrum file: the header of one "# type" block and the
// lines that follow it.
struct SpectrumRecord {
    std::string file;
    int number = 1;  // within the file, from 1
    HeaderValues header;
    CalibrationCache calibration;  // valid when the block has a calibration line
    std::vector<SpectrumPoint> points;
};

// What the report needs of one record of a samples file.
struct SamplesRecord {
    std::string file;
    int number = 1;
    HeaderValues header;
    bool clipped = false;  // a sample reaches full scale (2047 or -2048)
};

struct SkippedFile {
    std::string file;
    std::string reason;
};

struct MeasurementSet {
    std::vector<SpectrumRecord> spectra;
    std::vector<SamplesRecord> samples;
    std::vector<SkippedFile> skipped;
    int files_read = 0;  // measurement files that gave records
};

// Reads every file named in paths, and every entry of every directory
// named there (not its subdirectories), in name order. Only regular files
// are opened. What is not a measurement file is noted in skipped.
void read_measurements(const std::vector<std::string>& paths, MeasurementSet& set);

// Splits the bytes of one file into records; false with a reason when they
// are not a measurement file.
bool parse_measurement_file(const std::string& file, std::string_view bytes, MeasurementSet& set,
                            std::string& reason);

// Goes over the samples lines from at (the first after a header) to the
// next line that begins with "#" and returns where that line starts (or
// the end); clipped tells whether a line there is of full scale for the
// sample count (2047 or -2048 divided by it, as the writer prints them).
// finder: see candidate_blocks.h (tests try each).
std::size_t scan_samples(std::string_view bytes, std::size_t at, int sample_count, bool& clipped,
                         BlockFinder finder = widest_block_finder());
