#include "measurement_records.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "file_system.h"

namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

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
    const std::unique_ptr<std::FILE, FileCloser> file(open_regular_file_for_reading(path));
    if (!file) {
        return false;
    }
    const long long size = file_size_of(path);
    bytes.size = 0;
    bytes.reserve(static_cast<std::size_t>(std::max(size, 0LL)) + 1);
    for (;;) {
        if (bytes.size == bytes.capacity) {
            // the file grew since its size was taken
            FileBytes larger;
            larger.reserve(bytes.capacity * 2);
            std::memcpy(larger.buffer.get(), bytes.buffer.get(), bytes.size);
            larger.size = bytes.size;
            bytes = std::move(larger);
        }
        const std::size_t got =
            std::fread(bytes.buffer.get() + bytes.size, 1, bytes.capacity - bytes.size, file.get());
        bytes.size += got;
        if (got == 0) {
            break;
        }
    }
    return std::ferror(file.get()) == 0;
}

// The next line of text from at (without its line end); at moves past it.
std::string_view next_line(std::string_view text, std::size_t& at) {
    const std::size_t end = text.find('\n', at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(at, stop - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

const char* skip_blanks(const char* at, const char* end) {
    while (at < end && (*at == ' ' || *at == '\t')) {
        ++at;
    }
    return at;
}

// "level<tab>frequency", as the spectrum writer prints it.
bool parse_spectrum_line(std::string_view line, SpectrumPoint& point) {
    const char* at = skip_blanks(line.data(), line.data() + line.size());
    const char* end = line.data() + line.size();
    auto [after_level, level_error] = std::from_chars(at, end, point.level);
    if (level_error != std::errc{} || after_level == end ||
        (*after_level != '\t' && *after_level != ' ')) {
        return false;
    }
    at = skip_blanks(after_level, end);
    auto [after_mhz, mhz_error] = std::from_chars(at, end, point.mhz);
    return mhz_error == std::errc{} && skip_blanks(after_mhz, end) == end;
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

// The two full-scale lines, and for each the first two characters that
// tell it from the lines near zero (a digit other than 0, and the next):
// "0.9995121" by "99" at 2, "-1.0000001" by "1." at 1, for 2560 samples
// "0.7996091" by "79" at 2 and "-0.8000001" by "80" at 3.
struct FullScaleLine {
    std::string text;  // with its newline
    std::size_t mark = 0;
};

FullScaleLine full_scale_line(int sample, int sample_count) {
    FullScaleLine line{sample_text(sample, sample_count) + "\n", 0};
    line.mark = line.text.find_first_not_of("0.-");
    if (line.mark == std::string::npos || line.mark + 2 > line.text.size()) {
        line.mark = 0;
    }
    return line;
}

// The lines from at on are looked at in blocks of kWidth: a block whose
// bytes show no newline followed by "#" or by one of the marks is passed
// over. The start of the first block that shows one, or of the tail.
#if defined(__x86_64__) && defined(__linux__)
#define HPNA_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define HPNA_WIDE_VECTORS
#endif

constexpr std::size_t kBlock = 32;

HPNA_WIDE_VECTORS
std::size_t next_candidate_block(std::string_view lines, std::size_t at, const FullScaleLine& high,
                                 const FullScaleLine& low) {
    struct Bytes {
        unsigned char v __attribute__((vector_size(kBlock)));
    };
    const std::size_t reach = 2 + std::max(high.mark, low.mark);
    const auto splat = [](char c) {
        Bytes b;
        for (std::size_t i = 0; i < kBlock; ++i) {
            b.v[i] = static_cast<unsigned char>(c);
        }
        return b;
    };
    const auto load = [&](std::size_t from) {
        Bytes b;
        std::memcpy(&b.v, lines.data() + from, kBlock);
        return b;
    };
    const Bytes newline = splat('\n');
    const Bytes hash = splat('#');
    const Bytes high_first = splat(high.text[high.mark]);
    const Bytes high_second = splat(high.text[high.mark + 1]);
    const Bytes low_first = splat(low.text[low.mark]);
    const Bytes low_second = splat(low.text[low.mark + 1]);
    for (; at + kBlock + reach <= lines.size(); at += kBlock) {
        // a newline at at + i: the line's characters k are at at + i + 1 + k
        const Bytes next = load(at + 1);
        const Bytes hit{(load(at).v == newline.v) &
                        ((next.v == hash.v) |
                         ((load(at + 1 + high.mark).v == high_first.v) &
                          (load(at + 2 + high.mark).v == high_second.v)) |
                         ((load(at + 1 + low.mark).v == low_first.v) &
                          (load(at + 2 + low.mark).v == low_second.v)))};
        std::uint64_t parts[kBlock / 8];
        std::memcpy(parts, &hit.v, sizeof parts);
        if ((parts[0] | parts[1] | parts[2] | parts[3]) != 0) {
            return at;
        }
    }
    return at;
}

}  // namespace

std::size_t scan_samples(std::string_view bytes, std::size_t at, int sample_count, bool& clipped) {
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
    clipped = full_scale_at(at);
    for (;;) {
        at = next_candidate_block(bytes, at, high, low);
        // a block with a candidate, or the tail: looked at byte by byte
        const std::size_t end = at + 2 * kBlock > bytes.size() ? bytes.size() : at + kBlock;
        for (std::size_t i = at; i < end; ++i) {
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
        std::size_t data_end = at;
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
            record.points.reserve(data.size() / 20 + 1);
            std::size_t line_at = 0;
            while (line_at < data.size()) {
                const std::string_view line = next_line(data, line_at);
                if (line.empty()) {
                    continue;
                }
                SpectrumPoint point;
                if (!parse_spectrum_line(line, point)) {
                    reason = "record " + std::to_string(number) +
                             " holds a line that is not a spectrum line (level, frequency)";
                    return false;
                }
                record.points.push_back(point);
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
            names.push_back(entry->path().filename().string());
        }
        if (error) {
            set.skipped.push_back({path, "the directory could not be listed"});
            continue;
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string entry_path = join_path(path, name);
            if (file_kind(entry_path) == FileKind::kDirectory) {
                continue;  // subdirectories are not searched
            }
            read_one(entry_path);
        }
    }
}
