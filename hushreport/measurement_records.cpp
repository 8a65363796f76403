#include "measurement_records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>

#include "candidate_blocks.h"
#include "file_system.h"

namespace {

namespace fs = std::filesystem;

// A full-scale samples line as the writer prints it, without its line end.
std::string full_scale_text(int sample, int sample_count) {
    std::string text = sample_line(sample, sample_count);
    text.pop_back();
    return text;
}

// The two full-scale lines, and for each three characters that no other
// line holds anywhere (near zero the lines are "0.0...", "-0.0..."):
// "0.9995121" holds ".99", "-1.0000001" holds "-1.", and for 2560 samples
// "0.7996091" holds ".79", "-0.8000001" holds ".80". A line holding them
// is compared whole.
struct FullScaleLine {
    std::string text;  // as the writer prints it, without its line end
    std::string mark;  // three characters of it
};

FullScaleLine full_scale_line(int sample, int sample_count) {
    FullScaleLine line{full_scale_text(sample, sample_count), ""};
    const std::size_t point = line.text.find('.');
    const bool whole_one = point >= 1 && line.text[point - 1] != '0';
    line.mark = line.text.substr(whole_one ? point - 2 + (line.text[0] == '-' ? 0 : 1) : point, 3);
    return line;
}

}  // namespace

std::size_t scan_samples(std::string_view bytes, std::size_t at, int sample_count, bool& clipped,
                         std::uint64_t& lines, BlockFinder finder) {
    const FullScaleLine high = full_scale_line(kHighestSample, sample_count);
    const FullScaleLine low = full_scale_line(kLowestSample, sample_count);
    // whether the line that starts at line is one of the two, read as every
    // other look at a samples line reads it (a CR before its newline too)
    const auto full_scale_at = [&](std::size_t line) {
        const std::string_view text = samples_line_text(bytes.substr(line));
        for (const FullScaleLine* full : {&high, &low}) {
            if (text == full->text) {
                return true;
            }
        }
        return false;
    };
    clipped = false;
    lines = 0;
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
        at = next_candidate_block(bytes, at, pattern, finder, lines);
        // a block with a candidate, or the tail: looked at byte by byte,
        // from the newlines that may start a line holding a mark in it (the
        // newlines before at were counted by the search)
        const std::size_t end =
            at + 2 * kCandidateBlock > bytes.size() ? bytes.size() : at + kCandidateBlock;
        for (std::size_t i = std::max(first, at >= 3 ? at - 3 : 0); i < end; ++i) {
            if (bytes[i] != '\n') {
                continue;
            }
            lines += i >= at ? 1 : 0;
            if (i + 1 >= bytes.size()) {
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

namespace {

// kSkipSpectrum and kSkipSamples: a record not looked at, passed over to
// the next header (kPassOver: the rest of a malformed record).
enum class Part { kHeader, kSpectrum, kSamples, kPassOver, kSkipSpectrum, kSkipSamples };

// The record being read.
enum class OpenRecord { kNone, kSpectrum, kSamples };

// One file as it is read, piece by piece: the record being read and where
// the reading stands. Records are handed on as they end.
struct FileReading {
    FileReading(const std::string& name, const ReadingScope& reading_scope,
                MeasurementSink& record_sink, BlockAnalyser* analyser)
        : file(name), scope(reading_scope), sink(record_sink), blocks(analyser) {
        outcome.file = name;
    }

    const std::string& file;
    const ReadingScope& scope;
    MeasurementSink& sink;
    BlockAnalyser* blocks;  // looks at the samples blocks; none: they are counted only
    FileOutcome outcome;
    OpenRecord open = OpenRecord::kNone;
    SpectrumRecord spectrum;  // when open is kSpectrum
    SamplesRecord samples;    // when open is kSamples
    Part part = Part::kHeader;
    bool in_header = false;  // a header run has begun and no data line followed yet
    HeaderValues header;
    CalibrationCache calibration;
    bool typed = false;           // the header run holds a "# type" line
    int number = 0;               // records begun
    std::size_t blank_lines = 0;  // of the spectrum record being read
    std::string fault;            // why the rest of the file could not be read
};

// The record being read has ended: it is handed on (a samples record with
// what its blocks showed).
void end_record(FileReading& reading) {
    const OpenRecord open = reading.open;
    reading.open = OpenRecord::kNone;
    if (open == OpenRecord::kSpectrum && reading.sink.spectrum) {
        reading.sink.spectrum(reading.spectrum);
    } else if (open == OpenRecord::kSamples) {
        if (reading.blocks != nullptr) {
            end_blocks(*reading.blocks, reading.samples.blocks);
        }
        if (reading.sink.samples) {
            reading.sink.samples(reading.samples);
        }
    }
}

std::string record_text(int number) {
    return "record " + std::to_string(number);
}

// Sets the file's fault; the record being read when it came cannot be
// judged either.
void fail_file(FileReading& reading, const std::string& fault) {
    reading.fault = fault;
    if (reading.part == Part::kSpectrum && reading.open == OpenRecord::kSpectrum &&
        reading.spectrum.fault.empty()) {
        reading.spectrum.fault = fault;
    } else if (reading.part == Part::kSamples && reading.open == OpenRecord::kSamples) {
        reading.samples.cut_off = true;
    }
}

bool take_header_line(FileReading& reading, std::string_view line) {
    if (!reading.in_header) {
        reading.in_header = true;
        reading.header = {};
        reading.calibration = {};
        reading.typed = false;
    }
    if (line.size() > kHeaderLineLimit) {
        fail_file(reading, record_text(reading.number + 1) + ": a header line is longer than " +
                               std::to_string(kHeaderLineLimit - 1) + " characters");
        return false;
    }
    if (!line.starts_with(kHeaderLineStart)) {
        return true;  // a comment
    }
    if (!parse_header_line(line, reading.header, reading.calibration, nullptr)) {
        fail_file(reading,
                  record_text(reading.number + 1) + ": a \"# type\" header line does not parse");
        return false;
    }
    reading.typed = true;
    return true;
}

// The header run has ended: the record it describes begins.
bool begin_record(FileReading& reading) {
    reading.in_header = false;
    if (!reading.typed) {
        fail_file(reading, record_text(reading.number + 1) + ": its header has no \"# type\" line");
        return false;
    }
    ++reading.number;
    end_record(reading);
    if (reading.header.samples) {
        ++reading.outcome.samples_records;
        if (!reading.scope.samples) {
            reading.part = Part::kSkipSamples;
            return true;
        }
        SamplesRecord& record = reading.samples;
        record.file = reading.file;
        record.number = reading.number;
        record.header = reading.header;
        record.clipped = false;
        record.lines = 0;
        record.cut_off = false;
        record.blocks = {};
        reading.open = OpenRecord::kSamples;
        reading.part = Part::kSamples;
        if (reading.blocks != nullptr) {
            begin_blocks(*reading.blocks, reading.header);
        }
    } else {
        ++reading.outcome.spectrum_records;
        if (!reading.scope.spectra) {
            reading.part = Part::kSkipSpectrum;
            return true;
        }
        // the room of the record before is kept: it grows with what is read
        SpectrumRecord& record = reading.spectrum;
        record.file = reading.file;
        record.number = reading.number;
        record.header = reading.header;
        record.calibration = reading.calibration;
        record.points.clear();
        record.fault.clear();
        record.cut_off = false;
        reading.blank_lines = 0;
        reading.open = OpenRecord::kSpectrum;
        reading.part = Part::kSpectrum;
    }
    return true;
}

// The spectrum lines from at on, up to a line that begins with "#" (the
// reading goes on with the header there) or a line that makes the record
// malformed (the rest of the record is passed over).
std::size_t take_spectrum_lines(FileReading& reading, std::string_view bytes, std::size_t at) {
    SpectrumRecord& record = reading.spectrum;
    const char* line = bytes.data() + at;
    const char* const end = bytes.data() + bytes.size();
    while (line < end) {
        // the spectrum lines, up to a line that is none or the record's limit
        line = read_spectrum_lines(line, end, kMostSpectrumLines, record.points);
        if (line == end) {
            break;
        }
        if (*line == '#') {
            reading.part = Part::kHeader;
            break;
        }
        const std::size_t line_number = record.points.size() + reading.blank_lines + 1;
        if (record.points.size() == kMostSpectrumLines) {
            record.fault = "more than " + std::to_string(kMostSpectrumLines) + " spectrum lines";
            reading.part = Part::kPassOver;
            break;
        }
        if (*line == '\n' || (*line == '\r' && line + 1 < end && line[1] == '\n')) {
            line += *line == '\n' ? 1 : 2;  // an empty line
            ++reading.blank_lines;
            continue;
        }
        record.fault =
            "line " + std::to_string(line_number) + " is not a spectrum line (level, frequency)";
        reading.part = Part::kPassOver;
        break;
    }
    return static_cast<std::size_t>(line - bytes.data());
}

// The samples lines from at on, each parsed once (parse_sample_text) and
// its sample handed to the blocks: up to a line that begins with "#" (the
// answer is where it starts), the end of the bytes, or a line that is no
// sample (the answer is where the line after it starts). Their newlines
// are added to the record's lines, and a full-scale line, as the writer
// prints it, marks the record clipped (as scan_samples would find them).
std::size_t read_samples(FileReading& reading, std::string_view bytes, std::size_t at,
                         int sample_count) {
    SamplesRecord& record = reading.samples;
    BlockAnalyser& blocks = *reading.blocks;
    const std::string high = full_scale_text(kHighestSample, sample_count);
    const std::string low = full_scale_text(kLowestSample, sample_count);
    std::array<int16_t, 4096> values;
    std::size_t held = 0;
    const char* line = bytes.data() + at;
    const char* const end = bytes.data() + bytes.size();
    while (line < end && *line != '#') {
        const auto* newline = static_cast<const char*>(std::memchr(line, '\n', end - line));
        const char* const line_end = newline == nullptr ? end : newline;
        const char* const next = newline == nullptr ? end : newline + 1;
        const std::string_view text(line, static_cast<std::size_t>(line_end - line));
        int16_t sample = 0;
        const bool good = parse_sample_text(text, sample_count, sample);
        record.lines += newline == nullptr ? 0 : 1;
        line = next;
        if (!good) {
            take_samples(blocks, {values.data(), held});
            refuse_samples_line(blocks, record.lines + (newline == nullptr ? 1 : 0));
            return static_cast<std::size_t>(line - bytes.data());
        }
        if (sample == kHighestSample || sample == kLowestSample) {
            const std::string_view shown = samples_line_text(text);
            record.clipped = record.clipped || shown == high || shown == low;
        }
        values[held++] = sample;
        if (held == values.size()) {
            take_samples(blocks, values);
            held = 0;
        }
    }
    take_samples(blocks, {values.data(), held});
    return static_cast<std::size_t>(line - bytes.data());
}

// The samples lines from at on, up to a line that begins with "#" (the
// reading goes on with the header there). While the blocks are looked at,
// each line is read once, by its parser; the rest (or every line, when the
// blocks are not looked at) is only scanned for the header and full scale.
std::size_t take_samples_lines(FileReading& reading, std::string_view bytes, std::size_t at) {
    SamplesRecord& record = reading.samples;
    const int sample_count = sample_count_of(record.header.chip_id);
    if (reading.blocks != nullptr && wants_samples(*reading.blocks)) {
        at = read_samples(reading, bytes, at, sample_count);
    }
    bool clipped = false;
    std::uint64_t lines = 0;
    const std::size_t stop = scan_samples(bytes, at, sample_count, clipped, lines);
    record.clipped = record.clipped || clipped;
    record.lines += lines;
    if (stop < bytes.size()) {
        reading.part = Part::kHeader;
    }
    return stop;
}

// Where the next line that begins with "#" starts, from the line start at.
std::size_t pass_over(FileReading& reading, std::string_view bytes, std::size_t at) {
    if (bytes[at] != '#') {
        const std::size_t found = bytes.find("\n#", at);
        if (found == std::string_view::npos) {
            return bytes.size();
        }
        at = found + 1;
    }
    reading.part = Part::kHeader;
    return at;
}

// Whole lines of the file (each with its newline); false when the rest of
// the file is not to be read.
bool take_lines(FileReading& reading, std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        switch (reading.part) {
            case Part::kHeader: {
                if (bytes[at] != '#') {
                    if (!begin_record(reading)) {
                        return false;
                    }
                    break;
                }
                const std::size_t next = bytes.find('\n', at) + 1;
                if (!take_header_line(reading, bytes.substr(at, next - at))) {
                    return false;
                }
                at = next;
                break;
            }
            case Part::kSpectrum:
                at = take_spectrum_lines(reading, bytes, at);
                break;
            case Part::kSamples:
                at = take_samples_lines(reading, bytes, at);
                break;
            case Part::kPassOver:
            case Part::kSkipSpectrum:
            case Part::kSkipSamples:
                at = pass_over(reading, bytes, at);
                break;
        }
    }
    return true;
}

// The end of the file, after the bytes of a last line without a newline.
void finish_file(FileReading& reading, std::string_view cut_line) {
    if (!reading.fault.empty()) {
        return;
    }
    if (!cut_line.empty() && cut_line.front() == '#' && reading.part != Part::kPassOver) {
        reading.part = Part::kHeader;
        fail_file(reading,
                  record_text(reading.number + 1) + ": the file ends inside a header line");
        return;
    }
    // a header without lines (or only a cut one) begins a record all the same
    if (reading.in_header && !begin_record(reading)) {
        return;
    }
    if (cut_line.empty()) {
        return;
    }
    if (reading.part == Part::kSpectrum) {
        reading.spectrum.cut_off = true;
    } else if (reading.part == Part::kSamples) {
        reading.samples.cut_off = true;
    }
}

// The bytes of a file as they arrive, piece by piece, in a buffer: given
// to the reading as whole lines.
struct PieceFeeder {
    std::span<char> buffer;
    FileReading& reading;
    std::size_t held = 0;  // bytes in buffer not yet taken (the start of a line)
    std::size_t pieces = 0;
    bool first_line_seen = false;
    bool measurement = true;  // the first line is a "# type" header line

    std::span<char> room() { return buffer.subspan(held); }

    // false: nothing more is wanted from the file
    bool take(std::size_t got) {
        ++pieces;
        held += got;
        const std::string_view bytes(buffer.data(), held);
        if (!first_line_seen) {
            if (got != 0 && held < 6 && bytes.find('\n') == std::string_view::npos) {
                return true;  // too little to tell yet
            }
            first_line_seen = true;
            measurement = bytes.starts_with(kHeaderLineStart);
            if (!measurement) {
                return false;
            }
        }
        if (got == 0) {
            finish_file(reading, bytes);
            return false;
        }
        const std::size_t last = bytes.rfind('\n');
        if (last == std::string_view::npos) {
            if (held < buffer.size()) {
                return true;
            }
            fail_file(reading, record_text(std::max(reading.number, 1)) +
                                   ": a line is longer than " + std::to_string(buffer.size()) +
                                   " bytes");
            return false;
        }
        const bool go_on = take_lines(reading, bytes.substr(0, last + 1));
        held -= last + 1;
        std::memmove(buffer.data(), buffer.data() + last + 1, held);
        return go_on;
    }
};

constexpr const char* kNotMeasurement =
    "not a measurement file (its first line is no \"# type\" header line)";

// The file has been read (as far as it could be): its last record and its
// outcome are handed on.
void end_file(FileReading& reading, const PieceFeeder& feeder) {
    if (!feeder.measurement) {
        reading.outcome.skipped = kNotMeasurement;
    } else {
        end_record(reading);
        reading.outcome.fault = reading.fault;
    }
    if (reading.sink.file_done) {
        reading.sink.file_done(reading.outcome);
    }
}

void note_outcome(MeasurementSink& sink, const FileOutcome& outcome) {
    if (sink.file_done) {
        sink.file_done(outcome);
    }
}

// A sink that keeps everything in set.
MeasurementSink collecting_sink(MeasurementSet& set) {
    MeasurementSink sink;
    sink.spectrum = [&set](SpectrumRecord& record) { set.spectra.push_back(record); };
    sink.samples = [&set](SamplesRecord& record) { set.samples.push_back(record); };
    sink.file_done = [&set](const FileOutcome& outcome) {
        if (!outcome.skipped.empty()) {
            set.skipped.push_back({outcome.file, outcome.skipped, false});
            return;
        }
        if (!outcome.fault.empty()) {
            set.unjudged.push_back({outcome.file, outcome.fault, outcome.unreadable});
        }
        if (outcome.spectrum_records > 0 || outcome.samples_records > 0) {
            ++set.files_read;
        }
    };
    return sink;
}

// The analyser that looks at the samples blocks of a reading in scope:
// none when samples records are passed over or their blocks not looked at.
BlockAnalyser* blocks_of(const ReadingScope& scope, const BlockAnalyserPointer& analyser) {
    return scope.samples && scope.blocks.analyse ? analyser.get() : nullptr;
}

}  // namespace

bool parse_measurement_file(const std::string& file, std::string_view bytes, MeasurementSet& set,
                            std::string& reason, std::size_t piece_bytes,
                            const BlockReading& block_reading) {
    const BlockAnalyserPointer analyser = make_block_analyser(block_reading);
    MeasurementSink sink = collecting_sink(set);
    bool measurement = true;
    sink.file_done = [&, keep = sink.file_done](const FileOutcome& outcome) {
        measurement = outcome.skipped.empty();
        if (measurement) {
            keep(outcome);
        }
    };
    const ReadingScope scope{true, block_reading, true};
    FileReading reading(file, scope, sink, blocks_of(scope, analyser));
    const auto buffer = std::make_unique_for_overwrite<char[]>(piece_bytes);
    PieceFeeder feeder{{buffer.get(), piece_bytes}, reading};
    std::size_t at = 0;
    for (;;) {
        const std::span<char> room = feeder.room();
        const std::size_t got = std::min(room.size(), bytes.size() - at);
        std::copy_n(bytes.data() + at, got, room.data());
        at += got;
        if (!feeder.take(got) || got == 0) {
            break;
        }
    }
    end_file(reading, feeder);
    if (!measurement) {
        reason = kNotMeasurement;
        return false;
    }
    return true;
}

namespace {

// Files read one after the other into one sink, with one piece buffer
// (never cleared: every byte taken was read first) and one analyser.
struct FileReader {
    FileReader(const ReadingScope& reading_scope, MeasurementSink& record_sink)
        : scope(reading_scope),
          sink(record_sink),
          buffer(std::make_unique_for_overwrite<char[]>(kReadPieceBytes)),
          analyser(make_block_analyser(reading_scope.blocks)) {}

    const ReadingScope& scope;
    MeasurementSink& sink;
    std::unique_ptr<char[]> buffer;
    BlockAnalyserPointer analyser;
};

// Reads one regular file as read_measurement_files does; false when the
// reading was stopped.
bool read_one_file(FileReader& reader, const std::string& path) {
    MeasurementSink& sink = reader.sink;
    FileReading reading(path, reader.scope, sink, blocks_of(reader.scope, reader.analyser));
    PieceFeeder feeder{{reader.buffer.get(), kReadPieceBytes}, reading};
    bool stopped = false;
    const bool read_well = read_regular_file(
        path, [&] { return feeder.room(); },
        [&](std::size_t got) {
            if (sink.go_on && !sink.go_on()) {
                stopped = true;
                return false;
            }
            return feeder.take(got);
        });
    if (stopped) {
        return false;
    }
    if (feeder.pieces == 0) {
        // only regular files are opened: say why this one was not read
        FileOutcome outcome;
        outcome.file = path;
        if (file_kind(path) == FileKind::kRegular) {
            outcome.fault = "it could not be opened";
            outcome.unreadable = true;
        } else {
            outcome.skipped = "not a regular file";
        }
        note_outcome(sink, outcome);
        return true;
    }
    if (feeder.measurement && !read_well && reading.fault.empty()) {
        fail_file(reading, "a read failed after " + record_text(reading.number));
    }
    end_file(reading, feeder);
    return true;
}

}  // namespace

void read_measurement_file_list(const std::vector<std::string>& files, const ReadingScope& scope,
                                MeasurementSink& sink) {
    FileReader reader(scope, sink);
    for (const std::string& file : files) {
        if (!read_one_file(reader, file)) {
            return;
        }
    }
}

void read_measurement_files(const std::vector<std::string>& paths, const ReadingScope& scope,
                            MeasurementSink& sink) {
    FileReader reader(scope, sink);
    for (const std::string& path : paths) {
        if (file_kind(path) != FileKind::kDirectory) {
            if (file_kind(path) == FileKind::kMissing && entry_kind(path) == FileKind::kMissing) {
                note_outcome(sink, {path, "", "no such file or directory", true, 0, 0});
            } else if (!read_one_file(reader, path)) {
                return;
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
            const std::string name = entry->path().filename().string();
            if (!is_side_file_name(name)) {
                names.push_back(name);
            }
        }
        if (error) {
            note_outcome(sink, {path, "", "the directory could not be listed", true, 0, 0});
            continue;
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (!read_one_file(reader, join_path(path, name))) {
                return;
            }
        }
    }
}

void read_measurements(const std::vector<std::string>& paths, MeasurementSet& set,
                       const BlockReading& block_reading) {
    MeasurementSink sink = collecting_sink(set);
    read_measurement_files(paths, {true, block_reading, true}, sink);
}
