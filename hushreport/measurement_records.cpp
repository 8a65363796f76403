#include "measurement_records.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "candidate_blocks.h"
#include "file_system.h"

namespace {

namespace fs = std::filesystem;

// The bytes of one file, in a buffer kept from file to file (and not
// cleared before it is filled).
struct FileBytes {
    std::unique_ptr<char[]> buffer;
    std::size_t capacity = 0;
    std::size_t size = 0;

    std::string_view view() const { return {buffer.get(), size}; }
    void reserve(std::size_t wanted) {
        if (wanted > capacity) {
            // whole MiB: files of about one size share one buffer
            constexpr std::size_t kStep = std::size_t{1} << 20;
            capacity = (wanted + kStep - 1) / kStep * kStep;
            buffer.reset(new char[capacity]);
        }
    }
};

// The whole content of a regular file; false when it cannot be opened or read.
bool read_whole_file(const std::string& path, FileBytes& bytes) {
    return read_regular_file(
        path,
        [&](std::size_t size) {
            bytes.reserve(size);
            return bytes.buffer.get();
        },
        bytes.size);
}

const char* skip_blanks(const char* at, const char* end) {
    while (at < end && (*at == ' ' || *at == '\t')) {
        ++at;
    }
    return at;
}

// The six digits from at (eight bytes must be there) as one number; false
// when they are not six digits. All six are looked at in one word.
[[gnu::always_inline]] inline bool six_decimals(const char* at, std::uint32_t& value) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native != std::endian::little) {
        word = __builtin_bswap64(word);
    }
    constexpr std::uint64_t kSix = 0x0000ffffffffffff;
    constexpr std::uint64_t kHigh = 0x0000f0f0f0f0f0f0;
    constexpr std::uint64_t kZeros = 0x0000303030303030;
    // each byte 0x30-0x39: its high half 3, and 6 more does not change it
    if ((word & kHigh) != kZeros || (((word & kSix) + 0x0000060606060606) & kHigh) != kZeros) {
        return false;
    }
    // the digits as "00dddddd", the first in the lowest byte: pairs, then
    // fours, then all eight
    std::uint64_t digits = ((word & kSix) - kZeros) << 16;
    digits = (digits * 10) + (digits >> 8);
    digits = (((digits & 0x000000ff000000ff) * (100 + (1000000ULL << 32))) +
              (((digits >> 16) & 0x000000ff000000ff) * (1 + (10000ULL << 32)))) >>
             32;
    value = static_cast<std::uint32_t>(digits);
    return true;
}

bool is_digit(char c) {
    return static_cast<unsigned>(c - '0') < 10;
}

// A number in the writer's own form ("%f": up to 8 digits, a point and six
// decimals, "-152.123456") from at on, with at least two bytes after it:
// its digits as one integer divided by a million, which rounds once, as
// from_chars does. Answers where the number ends, with value set; null,
// with value untouched, when the number is not in that form.
[[gnu::always_inline]] inline const char* writer_number(const char* at, const char* end,
                                                        double& value) {
    const char* p = at;
    const bool negative = p < end && *p == '-';
    p += negative ? 1 : 0;
    const char* q = p;
    std::uint64_t whole_part = 0;
    while (q < end && q - p < 8 && is_digit(*q)) {
        whole_part = whole_part * 10 + static_cast<std::uint64_t>(*q++ - '0');
    }
    std::uint32_t decimals = 0;
    if (q == p || end - q < 9 || *q != '.' || !six_decimals(q + 1, decimals) || is_digit(q[7]) ||
        q[7] == '.' || q[7] == 'e' || q[7] == 'E') {
        return nullptr;
    }
    const double magnitude = static_cast<double>(whole_part * 1000000 + decimals) / 1e6;
    value = negative ? -magnitude : magnitude;
    return q + 7;
}

// A number in any form from_chars reads. Plain decimals ("7", "-7.",
// "0.1234") are their digits divided by a power of ten, which rounds once,
// as from_chars does; the rest (exponents, "inf", long digit strings) go
// to from_chars.
std::from_chars_result read_number(const char* at, const char* end, double& value) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (const char* after = writer_number(at, end, value); after != nullptr) {
        return {after, std::errc{}};
    }
    const char* p = at;
    const bool negative = p < end && *p == '-';
    p += negative ? 1 : 0;
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    const char* first_digit = p;
    while (p < end && is_digit(*p)) {
        digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
        ++count;
    }
    const bool whole = p > first_digit;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && is_digit(*p)) {
            digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
            ++count;
            ++decimals;
        }
    }
    const bool plain = (whole || decimals > 0) && count <= 15 &&
                       (p == end || (*p != 'e' && *p != 'E' && *p != '.'));
    if (!plain) {
        return std::from_chars(at, end, value);
    }
    value = static_cast<double>(digits) / kPowers[decimals];
    value = negative ? -value : value;
    return {p, std::errc{}};
}

// One "level<tab>frequency" line from line on; stop receives the start of
// the next line. A level or frequency that is not a number ("nan") makes
// it no spectrum line: nothing could be said of such a record.
bool parse_spectrum_line(const char* line, const char* end, SpectrumPoint& point,
                         const char*& stop) {
    // the writer's own line, "level\tfrequency\n", first
    const char* after = writer_number(line, end, point.level);
    if (after != nullptr && *after == '\t') {
        after = writer_number(after + 1, end, point.mhz);
        if (after != nullptr && *after == '\n') {
            stop = after + 1;
            return true;
        }
    }
    const char* at = skip_blanks(line, end);
    auto [after_level, level_error] = read_number(at, end, point.level);
    if (level_error != std::errc{} || after_level == end ||
        (*after_level != '\t' && *after_level != ' ')) {
        return false;
    }
    at = skip_blanks(after_level, end);
    auto [after_mhz, mhz_error] = read_number(at, end, point.mhz);
    if (mhz_error != std::errc{} || std::isnan(point.level) || std::isnan(point.mhz)) {
        return false;
    }
    at = skip_blanks(after_mhz, end);
    if (at < end && *at == '\r') {
        ++at;
    }
    if (at < end && *at != '\n') {
        return false;
    }
    stop = at < end ? at + 1 : at;
    return true;
}

// The "level<tab>frequency" lines of one record's data into points, blank
// lines passed over; false at a line that is not one. Each point is read
// straight into its place: built on the stack first, it would wait for its
// two stores to forward into one load.
bool parse_spectrum_lines(std::string_view data, std::vector<SpectrumPoint>& points) {
    points.reserve(data.size() / 20 + 1);
    const char* line = data.data();
    const char* const end = data.data() + data.size();
    while (line < end) {
        SpectrumPoint& point = points.emplace_back();
        if (const char* stop = line; parse_spectrum_line(line, end, point, stop)) {
            line = stop;
            continue;
        }
        points.pop_back();
        if (*line == '\n' || (*line == '\r' && line + 1 < end && line[1] == '\n')) {
            line += *line == '\n' ? 1 : 2;  // an empty line
            continue;
        }
        return false;
    }
    return true;
}

// The text of one samples line for a sample, as the writer prints it.
std::string sample_text(int sample, int sample_count) {
    char text[64];
    std::snprintf(text, sizeof text, "%f1", static_cast<double>(sample) / sample_count);
    return text;
}

int sample_count_of(int32_t chip_id) {
    return chip_id == 2 ? 2560 : 2048;
}

}  // namespace

namespace {

// The two full-scale lines, and for each three characters that no other
// line holds anywhere (near zero the lines are "0.0...", "-0.0..."):
// "0.9995121" holds ".99", "-1.0000001" holds "-1.", and for 2560 samples
// "0.7996091" holds ".79", "-0.8000001" holds ".80". A line holding them
// is compared whole.
struct FullScaleLine {
    std::string text;  // with its newline
    std::string mark;  // three characters of it
};

FullScaleLine full_scale_line(int sample, int sample_count) {
    FullScaleLine line{sample_text(sample, sample_count) + "\n", ""};
    const std::size_t point = line.text.find('.');
    const bool whole_one = point >= 1 && line.text[point - 1] != '0';
    line.mark = line.text.substr(whole_one ? point - 2 + (line.text[0] == '-' ? 0 : 1) : point, 3);
    return line;
}

}  // namespace

std::size_t scan_samples(std::string_view bytes, std::size_t at, int sample_count, bool& clipped,
                         BlockFinder finder) {
    const FullScaleLine high = full_scale_line(2047, sample_count);
    const FullScaleLine low = full_scale_line(-2048, sample_count);
    // whether the line that starts at line is one of the two
    const auto full_scale_at = [&](std::size_t line) {
        const std::string_view rest = bytes.substr(line);
        for (const FullScaleLine* full : {&high, &low}) {
            const std::string_view text = full->text;
            if (rest.starts_with(text) || rest == text.substr(0, text.size() - 1)) {
                return true;
            }
        }
        return false;
    };
    clipped = false;
    if (at >= bytes.size() || bytes[at] == '#') {
        return at;
    }
    const std::size_t first = at;
    clipped = full_scale_at(at);
    BlockPattern pattern{};
    for (std::size_t i = 0; i < 3; ++i) {
        pattern.high[i] = static_cast<unsigned char>(high.mark[i]);
        pattern.low[i] = static_cast<unsigned char>(low.mark[i]);
    }
    for (;;) {
        pattern.marks = !clipped;
        at = next_candidate_block(bytes, at, pattern, finder);
        // a block with a candidate, or the tail: looked at byte by byte,
        // from the newlines that may start a line holding a mark in it
        const std::size_t end =
            at + 2 * kCandidateBlock > bytes.size() ? bytes.size() : at + kCandidateBlock;
        for (std::size_t i = std::max(first, at >= 3 ? at - 3 : 0); i < end; ++i) {
            if (bytes[i] != '\n' || i + 1 >= bytes.size()) {
                continue;
            }
            if (bytes[i + 1] == '#') {
                return i + 1;
            }
            clipped = clipped || full_scale_at(i + 1);
        }
        if (end == bytes.size()) {
            return end;
        }
        at = end;
    }
}

bool parse_measurement_file(const std::string& file, std::string_view bytes, MeasurementSet& set,
                            std::string& reason) {
    if (bytes.empty() || bytes.front() != '#') {
        reason = "not a measurement file (it does not begin with a \"# type\" header line)";
        return false;
    }
    std::vector<SpectrumRecord> spectra;
    std::vector<SamplesRecord> samples;
    std::size_t at = 0;
    int number = 0;
    while (at < bytes.size()) {
        // the header lines of one record
        HeaderValues header;
        CalibrationCache calibration;
        bool typed = false;
        std::size_t line_number = 0;
        while (at < bytes.size() && bytes[at] == '#') {
            const std::size_t start = at;
            const std::size_t end = bytes.find('\n', at);
            at = end == std::string_view::npos ? bytes.size() : end + 1;
            ++line_number;
            const std::string_view line = bytes.substr(start, at - start);
            if (line.size() > kHeaderLineLimit) {
                reason = "a header line is longer than " + std::to_string(kHeaderLineLimit - 1) +
                         " characters";
                return false;
            }
            if (!line.starts_with("# type")) {
                continue;  // a comment
            }
            if (!parse_header_line(line, header, calibration, nullptr)) {
                reason = "a \"# type\" header line does not parse";
                return false;
            }
            typed = true;
        }
        if (!typed) {
            reason = "not a measurement file (a header has no \"# type\" line)";
            return false;
        }
        ++number;
        std::size_t data_end;  // where the record's data lines end
        if (header.samples) {
            SamplesRecord record{file, number, header, false};
            data_end = scan_samples(bytes, at, sample_count_of(header.chip_id), record.clipped);
            samples.push_back(std::move(record));
        } else {
            // its data lines, up to the next line that begins with '#'
            for (data_end = bytes.find('#', at); data_end != std::string_view::npos;
                 data_end = bytes.find('#', data_end + 1)) {
                if (bytes[data_end - 1] == '\n') {  // the '#' at at was taken by the header
                    break;
                }
            }
            if (data_end == std::string_view::npos) {
                data_end = bytes.size();
            }
            const std::string_view data = bytes.substr(at, data_end - at);
            SpectrumRecord record{file, number, header, calibration, {}};
            if (!parse_spectrum_lines(data, record.points)) {
                reason = "record " + std::to_string(number) +
                         " holds a line that is not a spectrum line (level, frequency)";
                return false;
            }
            if (record.points.empty()) {
                reason = "record " + std::to_string(number) + " holds no spectrum lines";
                return false;
            }
            spectra.push_back(std::move(record));
        }
        at = data_end;
    }
    for (SpectrumRecord& record : spectra) {
        set.spectra.push_back(std::move(record));
    }
    for (SamplesRecord& record : samples) {
        set.samples.push_back(std::move(record));
    }
    ++set.files_read;
    return true;
}

void read_measurements(const std::vector<std::string>& paths, MeasurementSet& set) {
    FileBytes bytes;
    const auto read_one = [&](const std::string& path) {
        if (!read_whole_file(path, bytes)) {
            // only regular files are opened: say why this one was not read
            const bool regular = file_kind(path) == FileKind::kRegular;
            set.skipped.push_back({path, regular ? "it could not be read" : "not a regular file"});
            return;
        }
        std::string reason;
        if (!parse_measurement_file(path, bytes.view(), set, reason)) {
            set.skipped.push_back({path, reason});
        }
    };
    for (const std::string& path : paths) {
        if (file_kind(path) != FileKind::kDirectory) {
            if (file_kind(path) == FileKind::kMissing && entry_kind(path) == FileKind::kMissing) {
                set.skipped.push_back({path, "no such file or directory"});
            } else {
                read_one(path);
            }
            continue;
        }
        std::vector<std::string> names;
        std::error_code error;
        fs::directory_iterator entry(path, error);
        for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
            std::error_code kind_error;
            if (entry->is_directory(kind_error)) {
                continue;  // subdirectories are not searched
            }
            names.push_back(entry->path().filename().string());
        }
        if (error) {
            set.skipped.push_back({path, "the directory could not be listed"});
            continue;
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            read_one(join_path(path, name));
        }
    }
}
