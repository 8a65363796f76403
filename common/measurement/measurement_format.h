// The measurement files, written down once for the tool that writes them
// and the tools that read them: the header lines of a spectrum file and of
// a samples file, the text of a spectrum line and of a samples line, the
// block size and sampling rate of each chip, the window of the estimate,
// and the side files the measurement writes beside its files.
//
// A file is one or more records; a record is a run of header lines (the
// first of them "# type=...") followed by its data lines: "level<tab>MHz"
// lines in a spectrum file, one sample per line in a samples file. Reading
// the data lines is measurement_lines.h; reading the header lines,
// header_reader.h.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hw_tables.h"

// Every header line that carries values begins so; other lines that begin
// with "#" are comments.
constexpr std::string_view kHeaderLineStart = "# type";

// The samples in a block: 2560 for chip id 2, 2048 for every other chip.
constexpr int32_t kDefaultSampleCount = 2048;
constexpr int32_t kChip2SampleCount = 2560;

constexpr int32_t sample_count_of(int32_t chip_id) {
    return chip_id == 2 ? kChip2SampleCount : kDefaultSampleCount;
}

// The sampling rate in Hz: 80 MHz for chip id 2, 64 MHz otherwise.
double sampling_rate_of(uint8_t chip_id);

// The A/D converter's samples are 12 bits: full scale is either end.
constexpr int kHighestSample = 2047;
constexpr int kLowestSample = -2048;

// Firmware version a.b.c and chip id, as the station's version record gives
// them.
struct FirmwareVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t build = 0;
    uint8_t chip_id = 0;
};

// The version as text, "2.7.8".
std::string firmware_version_text(const FirmwareVersion& version);

// What the first header line of both files says about the station.
struct MeasurementHeader {
    int32_t hw_cfg = 0;
    std::string hw_str;
    FirmwareVersion version;
    std::string mac_text;
};

// The header lines as the measurement writes them, each with its newline
// (the blanks and commas stand as the readers of older files know them):
//   # type=spectrum,hw_cfg=674,hw_str=Coax 12-44  #1.0 ,chip_id=1, version=1.2.3, mac=...
//   # type=spectrum, calibration_factor=6016, calibration_fstart=12, ...
//   # type=samples, hw_cfg=674,hw_str=Coax 12-44  #1.0, chip_id=1,version=1.2.3, mac=...
std::string spectrum_header_line(const MeasurementHeader& header);
std::string calibration_header_line(const CalibrationRecord& calibration);
std::string samples_header_line(const MeasurementHeader& header);

// Room for the text of any spectrum line the estimate gives.
constexpr std::size_t kSpectrumLineRoom = 96;

// The text of one spectrum line, "%f<tab>%f" and a newline
// ("-152.123456\t8.000000\n"), into out; its length.
std::size_t spectrum_line(double level, double mhz, char (&out)[kSpectrumLineRoom]);

// The text of the samples line of one sample of a block of sample_count
// samples, with its newline: the sample divided by the count as "%f", and
// a "1" after it ("-0.0195311\n").
std::string sample_line(int sample, int32_t sample_count);

// The circle constant of the estimate's window and transform, as written:
// four decimals, not 2*pi.
constexpr double kEstimateCircle = 6.2832;

// Weight k of the estimate's Hann window over a segment of length samples
// (its periodic form, with the constant above).
inline double window_weight(int32_t k, int32_t length) {
    return (1.0 - std::cos(k * kEstimateCircle / length)) * 0.5;
}

// The whole dB of a calibration's factor (which is in 1/64 dB): the
// fraction is dropped wherever the factor is applied.
constexpr unsigned calibration_whole_db(const CalibrationRecord& record) {
    return static_cast<unsigned>(record.factor >> 6);
}

// The files the measurement writes beside its measurement files: the two
// gnuplot scripts, the directory replot's listing and the visit log.
constexpr const char* kFrequencyScript = "freqdomainscript.txt";
constexpr const char* kTimeScript = "timedomainscript.txt";
constexpr const char* kReplotListing = "_filelist.tmp";
// The log of the measuring runs, one JSON object a line (docs/visit-log.md).
constexpr const char* kVisitLog = "hushmeter-visits.jsonl";

// Whether a directory entry of that name is one of the files the
// measurement (or the report) writes beside the measurement files: the
// side files above and the pictures (".gif", ".png", in any case).
bool is_side_file_name(std::string_view name);
