// Reading saved measurement files (spectrum and samples files, as the
// measurement writes them, appended records included) into records.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "block_statistics.h"
#include "candidate_blocks.h"
#include "header_reader.h"
#include "hw_tables.h"
#include "measurement_format.h"
#include "measurement_lines.h"

// A record holds at most this many spectrum lines (1280, those of a block
// of chip id 2): one line more makes it malformed, and no more are kept.
// Room for its lines grows with what is read.
constexpr std::size_t kMostSpectrumLines = kChip2SampleCount / 2;

// One record of a spectrum file: the header of one "# type" block and the
// lines that follow it.
struct SpectrumRecord {
    std::string file;
    int number = 1;  // within the file, from 1
    HeaderValues header;
    CalibrationCache calibration;  // valid when the block has a calibration line
    std::vector<SpectrumPoint> points;
    // Why the lines cannot be judged as they were read (a line that is not
    // a spectrum line, too many lines); empty when nothing was found.
    std::string fault;
    bool cut_off = false;  // the file ends inside the record's last line
};

// What the report needs of one record of a samples file.
struct SamplesRecord {
    std::string file;
    int number = 1;
    HeaderValues header;
    bool clipped = false;     // a sample reaches full scale (2047 or -2048)
    std::uint64_t lines = 0;  // whole data lines
    bool cut_off = false;     // the file ends inside the record's last line
    BlockStatistics blocks;   // its blocks one by one, when they were looked at
};

// A file that was passed over: not a measurement file (reason), or one
// that could not be read or whose header does not parse (unjudged).
struct SkippedFile {
    std::string file;
    std::string reason;
    bool unreadable = false;  // an unjudged file that could not be read at all
};

// What one file (or a directory that could not be listed) gave once it was
// read.
struct FileOutcome {
    std::string file;
    std::string skipped;      // why it was passed over: not a measurement file, nor a regular one
    std::string fault;        // why it, or the rest of it, could not be read
    bool unreadable = false;  // with a fault: nothing of it could be read
    int spectrum_records = 0;
    int samples_records = 0;
};

// What a reading looks at. Records of a kind not looked at are passed over
// to the next header; the file's faults are found alike, but for one: a
// file that ends inside a header line after a malformed spectrum record
// (whose rest is passed over) is no fault, and only a reading of its
// spectrum lines knows that a record is malformed.
struct ReadingScope {
    bool samples = true;
    BlockReading blocks;  // how each samples record's blocks are looked at
    bool spectra = true;
};

// Where a reading hands on what it finds, as it finds it: each record once
// it is whole (the next header has begun, or its file has ended), then the
// file's outcome. The reading reuses a record once its call returns. A
// missing function is not called.
struct MeasurementSink {
    std::function<void(SpectrumRecord&)> spectrum;
    std::function<void(SamplesRecord&)> samples;
    std::function<void(const FileOutcome&)> file_done;
    std::function<bool()> go_on;  // asked between pieces: false stops the reading
};

// Everything a reading found, kept in memory (for a few files).
struct MeasurementSet {
    std::vector<SpectrumRecord> spectra;
    std::vector<SamplesRecord> samples;
    std::vector<SkippedFile> skipped;   // not measurement files
    std::vector<SkippedFile> unjudged;  // measurement files, or maybe ones, that could not be read
    int files_read = 0;                 // measurement files that gave records
};

// How many bytes a file is read in at a time (a line longer than that is
// no line of a measurement file).
constexpr std::size_t kReadPieceBytes = std::size_t{256} << 10;

// Reads every file named in paths, and every entry of every directory
// named there (not its subdirectories), in name order. Only regular files
// are opened, and each is read in pieces. A file whose first line is no
// "# type" header line is skipped, after its first piece; the scripts,
// pictures and listing the measurement writes beside its files are passed
// over without a word when a directory is read. Memory does not grow with
// the files' sizes or their number of records.
void read_measurement_files(const std::vector<std::string>& paths, const ReadingScope& scope,
                            MeasurementSink& sink);

// Files as above, each named on its own (a directory is not listed: it is
// not a regular file).
void read_measurement_file_list(const std::vector<std::string>& files, const ReadingScope& scope,
                                MeasurementSink& sink);

// The same as read_measurement_files into a set. Each samples record's blocks are looked at as
// block_reading says.
void read_measurements(const std::vector<std::string>& paths, MeasurementSet& set,
                       const BlockReading& block_reading = {});

// Splits the bytes of one file into records, given to the reader in pieces
// of at most piece_bytes; false with a reason when they are not a
// measurement file (nothing is added to set then). A measurement file
// whose header does not parse is noted in set.unjudged, its records before
// that kept.
bool parse_measurement_file(const std::string& file, std::string_view bytes, MeasurementSet& set,
                            std::string& reason, std::size_t piece_bytes = kReadPieceBytes,
                            const BlockReading& block_reading = {});

// Goes over the samples lines from at (the first after a header) to the
// next line that begins with "#" and returns where that line starts (or
// the end); clipped tells whether a line there is of full scale for the
// sample count (2047 or -2048 divided by it, as the writer prints them),
// lines how many newlines stand between at and the answer.
// finder: see candidate_blocks.h (tests try each).
std::size_t scan_samples(std::string_view bytes, std::size_t at, int sample_count, bool& clipped,
                         std::uint64_t& lines, BlockFinder finder = widest_block_finder());
