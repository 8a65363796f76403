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

// The whole content of a regular file; false when it cannot be read.
bool read_whole_file(const std::string& path, std::string& bytes) {
    const std::unique_ptr<std::FILE, FileCloser> file(open_regular_file_for_reading(path));
    if (!file) {
        return false;
    }
    bytes.clear();
    const long long size = file_size_of(path);
    if (size > 0) {
        bytes.resize(static_cast<std::size_t>(size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    }
    // the file may have grown since its size was taken
    char more[65536];
    for (std::size_t got; (got = std::fread(more, 1, sizeof more, file.get())) > 0;) {
        bytes.append(more, got);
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

bool samples_reach_full_scale(std::string_view lines, int sample_count) {
    // Both full-scale texts are looked for in one pass over the lines. A
    // vector compare of the line start and the first four characters lets
    // through only the few lines that can be one of them; those are
    // compared whole.
    const std::string high = sample_text(2047, sample_count) + "\n";
    const std::string low = sample_text(-2048, sample_count) + "\n";
    const auto matches_at = [&](std::size_t at) {
        // at: the first character of a line
        for (const std::string* text : {&high, &low}) {
            if (lines.size() - at >= text->size() &&
                std::memcmp(lines.data() + at, text->data(), text->size()) == 0) {
                return true;
            }
            // a last line without its newline
            if (lines.size() - at == text->size() - 1 &&
                std::memcmp(lines.data() + at, text->data(), text->size() - 1) == 0) {
                return true;
            }
        }
        return false;
    };
    if (lines.empty()) {
        return false;
    }
    if (matches_at(0)) {
        return true;
    }
    using Bytes = unsigned char __attribute__((vector_size(16)));
    constexpr std::size_t kWidth = sizeof(Bytes);
    const auto splat = [](char c) {
        Bytes v;
        for (std::size_t i = 0; i < kWidth; ++i) {
            v[i] = static_cast<unsigned char>(c);
        }
        return v;
    };
    const Bytes newline = splat('\n');
    const Bytes h0 = splat(high[0]), h1 = splat(high[1]), h2 = splat(high[2]), h3 = splat(high[3]);
    const Bytes l0 = splat(low[0]), l1 = splat(low[1]), l2 = splat(low[2]), l3 = splat(low[3]);
    const auto load = [&](std::size_t at) {
        Bytes v;
        std::memcpy(&v, lines.data() + at, kWidth);
        return v;
    };
    std::size_t at = 0;
    // a newline at at + i starts a line whose first four characters are at + i + 1 ..
    for (; at + kWidth + 4 <= lines.size(); at += kWidth) {
        const Bytes b0 = load(at), b1 = load(at + 1), b2 = load(at + 2), b3 = load(at + 3),
                    b4 = load(at + 4);
        const Bytes hit = (b0 == newline) & (((b1 == h0) & (b2 == h1) & (b3 == h2) & (b4 == h3)) |
                                             ((b1 == l0) & (b2 == l1) & (b3 == l2) & (b4 == l3)));
        std::uint64_t halves[2];
        std::memcpy(halves, &hit, sizeof halves);
        if ((halves[0] | halves[1]) == 0) {
            continue;
        }
        for (std::size_t i = 0; i < kWidth; ++i) {
            if (hit[i] != 0 && matches_at(at + i + 1)) {
                return true;
            }
        }
    }
    for (; at < lines.size(); ++at) {
        if (lines[at] == '\n' && at + 1 < lines.size() && matches_at(at + 1)) {
            return true;
        }
    }
    return false;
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
        // its data lines, up to the next line that begins with '#'
        std::size_t data_end = at;
        for (;;) {
            const std::size_t hash = bytes.find('#', data_end);
            if (hash == std::string_view::npos) {
                data_end = bytes.size();
                break;
            }
            data_end = hash + 1;
            if (bytes[hash - 1] == '\n') {  // hash > at: the header loop took the '#' at at
                data_end = hash;
                break;
            }
        }
        const std::string_view data = bytes.substr(at, data_end - at);
        if (header.samples) {
            SamplesRecord record{file, number, header, false};
            record.clipped = samples_reach_full_scale(data, sample_count_of(header.chip_id));
            samples.push_back(std::move(record));
        } else {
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
    std::string bytes;
    const auto read_one = [&](const std::string& path) {
        if (entry_kind(path) != FileKind::kRegular && file_kind(path) != FileKind::kRegular) {
            set.skipped.push_back({path, "not a regular file"});
            return;
        }
        if (!read_whole_file(path, bytes)) {
            set.skipped.push_back({path, "it could not be read"});
            return;
        }
        std::string reason;
        if (!parse_measurement_file(path, bytes, set, reason)) {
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
