#include "replot.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "file_system.h"
#include "interruption.h"
#include "output_file.h"
#include "plot_scripts.h"
#include "run_program.h"
#include "sleep.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kListing = "_filelist.tmp";
constexpr uint32_t kListingWaitMs = 500;
// The listing holds names the file system gave, which are far shorter.
constexpr std::size_t kListingLineLimit = 4096;

// ---------------------------------------------------------------------------
// Header lines

// Splits a line the way the C library's strtok does: each call skips the
// delimiters before a token, and the delimiter that ends a token is used up.
struct Tokens {
    std::string_view text;
    std::size_t position = 0;
    char ended_by = '\0';  // the delimiter that ended the last token, or 0
};

constexpr std::string_view kKeyDelimiters = "=\n ,";
constexpr std::string_view kValueDelimiters = "=,\n";
constexpr std::string_view kHwStrDelimiters = ",\n";

std::optional<std::string_view> next_token(Tokens& tokens, std::string_view delimiters) {
    const std::string_view text = tokens.text;
    std::size_t start = tokens.position;
    while (start < text.size() && delimiters.find(text[start]) != std::string_view::npos) {
        ++start;
    }
    if (start == text.size()) {
        tokens.position = start;
        tokens.ended_by = '\0';
        return std::nullopt;
    }
    std::size_t end = start;
    while (end < text.size() && delimiters.find(text[end]) == std::string_view::npos) {
        ++end;
    }
    tokens.ended_by = end < text.size() ? text[end] : '\0';
    tokens.position = end < text.size() ? end + 1 : end;
    return text.substr(start, end - start);
}

constexpr std::array<std::string_view, 10> kFormatKeys = {"type",
                                                          "hw_cfg",
                                                          "hw_str",
                                                          "chip_id",
                                                          "version",
                                                          "mac",
                                                          "calibration_factor",
                                                          "calibration_fstart",
                                                          "calibration_fend",
                                                          "calibration_mask"};

bool is_format_key(std::string_view word) {
    return std::find(kFormatKeys.begin(), kFormatKeys.end(), word) != kFormatKeys.end();
}

// strtol / strtoul, base 10, of a value (leading blanks, a sign, digits;
// anything else ends the number).
long signed_decimal(std::string_view text) {
    const std::string copy(text);
    return std::strtol(copy.c_str(), nullptr, 10);
}

unsigned long unsigned_decimal(std::string_view text) {
    const std::string copy(text);
    return std::strtoul(copy.c_str(), nullptr, 10);
}

// The hw_str value: up to the next comma, and on over each comma after
// which the text up to the next comma or line end does not begin with a key
// ("Coax c M1,4-20"). It never runs over the line end.
std::optional<std::string_view> hw_str_value(Tokens& tokens) {
    const std::optional<std::string_view> first = next_token(tokens, kHwStrDelimiters);
    if (!first) {
        return std::nullopt;
    }
    const std::string_view text = tokens.text;
    const char* begin = first->data();
    const char* end = first->data() + first->size();
    while (tokens.ended_by == ',') {
        const std::string_view rest = text.substr(tokens.position);
        const std::string_view segment = rest.substr(0, rest.find_first_of(kHwStrDelimiters));
        Tokens ahead{segment};
        const std::optional<std::string_view> word = next_token(ahead, kKeyDelimiters);
        if (!word || is_format_key(*word) || ahead.ended_by == '=') {
            break;
        }
        end = segment.data() + segment.size();
        tokens.position += segment.size();
        tokens.ended_by = tokens.position < text.size() ? text[tokens.position] : '\0';
        if (tokens.position < text.size()) {
            ++tokens.position;
        }
    }
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// ---------------------------------------------------------------------------
// Reading files

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

InputFile open_regular_file(const std::string& path) {
    return InputFile(open_regular_file_for_reading(path));
}

enum class LineRead {
    kLine,     // a line, with its newline unless the file ended first
    kEnd,      // nothing was left
    kTooLong,  // limit characters without a newline (the rest stays unread)
};

LineRead read_line(std::FILE* file, std::size_t limit, std::string& line) {
    line.clear();
    while (line.size() < limit) {
        const int c = std::getc(file);
        if (c == EOF) {
            return line.empty() ? LineRead::kEnd : LineRead::kLine;
        }
        line += static_cast<char>(c);
        if (c == '\n') {
            return LineRead::kLine;
        }
    }
    return LineRead::kTooLong;
}

// ---------------------------------------------------------------------------
// The listing

// A file of the current directory that the replot may replace: a regular
// file or none. A symbolic link or a special file there is left alone, so
// nothing outside the current directory is written and nothing waits.
bool replaceable_here(const char* name) {
    const FileKind kind = entry_kind(name);
    return kind == FileKind::kMissing || kind == FileKind::kRegular;
}

// Creates one of the replot's own files; false after a message.
bool create_here(OutputFile& file, const char* name) {
    if (!replaceable_here(name)) {
        std::fprintf(stderr,
                     "ERROR: file %s could not be opened: it is not a regular file (the replot "
                     "does not write through links or into special files)\n",
                     name);
        return false;
    }
    if (!file.open(name, false)) {
        std::fprintf(stderr, "ERROR: file %s could not be opened\n", name);
        return false;
    }
    return true;
}

bool commit_here(OutputFile& file, const char* name) {
    if (!file.commit()) {
        std::fprintf(stderr, "ERROR: file %s could not be written\n", name);
        return false;
    }
    return true;
}

// The names of the directory's entries in byte order; false after a message
// when it cannot be listed. Names that hold a line break cannot stand on a
// line of the listing, nor in a script: they are left out.
bool list_directory(const std::string& directory, std::vector<std::string>& names) {
    std::error_code error;
    fs::directory_iterator entry(directory, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!usable_in_script(name)) {
            std::fprintf(stderr, "(!) an entry of %s is left out: its name holds a line break\n",
                         directory.c_str());
            continue;
        }
        names.push_back(name);
    }
    if (error) {
        std::fprintf(stderr, "(!) directory %s could not be listed (%s)\n", directory.c_str(),
                     error.message().c_str());
        return false;
    }
    std::sort(names.begin(), names.end());  // char_traits<char> compares as unsigned bytes
    return true;
}

bool write_listing(const std::vector<std::string>& names) {
    OutputFile listing;
    if (!create_here(listing, kListing)) {
        return false;
    }
    for (const std::string& name : names) {
        listing.write(name);
        listing.write("\n");
    }
    return commit_here(listing, kListing);
}

// ---------------------------------------------------------------------------
// Scripts

std::string format(const char* format, auto... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

const char* const kTimeAxes =
    "set  timestamp top\n"
    "set yrange[-1:1]\n"
    "set ylabel \"A/D output (Normalized)\"\n"
    "set xlabel \"Samples\"\n"
    "set grid\n"
    "set ytics 0.1\n"
    "set xtics 5000\n";

std::string frequency_axes(const Band& band, int32_t freq_offset) {
    return "set  timestamp top\n"
           "set yrange[-170:-60]\n"
           "set ylabel \"dBm/Hz\"\n"
           "set xlabel \"MHz\"\n" +
           format("set xrange [ %d : %d]\n", freq_offset + band.start, freq_offset + band.end) +
           format("set xtics %d,1\n", band.start) +
           "set ytics -170,5\n"
           "set grid\n";
}

struct Script {
    explicit Script(const char* script_name) : name(script_name) {}
    const char* name;
    OutputFile file;
    bool open = false;
};

// The values of one used file as they stand in a script.
struct Curve {
    std::string path;     // between single quotes
    std::string title;    // between single quotes
    std::string version;  // between double quotes
};

void add_samples_curve(Script& script, const Curve& curve, const Band& band,
                       const HeaderValues& values) {
    if (!script.open) {
        script.file.write(format("set title \"Hushmeter(time) for network version:%s %s %s\"\n",
                                 band.chip_name.c_str(), curve.version.c_str(),
                                 hw_name_of(values.hw_cfg)));
        script.file.write(kTimeAxes);
        script.file.write(
            format("plot '%s'  with lines title '%s' ", curve.path.c_str(), curve.title.c_str()));
        script.open = true;
    } else {
        script.file.write(
            format(",'%s' with lines title  '%s' ", curve.path.c_str(), curve.title.c_str()));
    }
}

void add_spectrum_curve(Script& script, const Curve& curve, const Band& band,
                        const HeaderValues& values, int32_t freq_offset) {
    if (!script.open) {
        script.file.write(format("set title \"Hushmeter (frequency) network version:%s %s  %s \"\n",
                                 band.chip_name.c_str(), curve.version.c_str(),
                                 hw_name_of(values.hw_cfg)));
        script.file.write(frequency_axes(band, freq_offset));
        script.file.write(format("plot %d title 'mask','%s' using 2:1 with lines  title '%s'",
                                 band.mask, curve.path.c_str(), curve.title.c_str()));
        script.open = true;
    } else {
        script.file.write(format(",'%s' using 2:1 with lines  title '%s' ", curve.path.c_str(),
                                 curve.title.c_str()));
    }
}

bool has_control_character(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// The chip id as the chip-name table takes it; ids beyond a byte have no name.
uint8_t chip_byte(int32_t chip_id) {
    return chip_id >= 0 && chip_id <= 255 ? static_cast<uint8_t>(chip_id) : uint8_t{255};
}

// ---------------------------------------------------------------------------
// One file of the listing

// Reads the header of the file at path into values and calibration. True
// when its last "# type" line parsed; false for a file that is not to be
// plotted (not a regular readable file, no "# type" line, a parse error, a
// header line beyond the limit).
bool read_header(const std::string& path, HeaderValues& values, CalibrationCache& calibration) {
    const InputFile file = open_regular_file(path);
    if (!file) {
        return false;
    }
    bool parsed = false;
    std::string line;
    for (;;) {
        const LineRead read = read_line(file.get(), kHeaderLineLimit, line);
        if (read == LineRead::kEnd || line.front() != '#') {
            break;  // the data (or the end) begins
        }
        if (read == LineRead::kTooLong) {
            std::fprintf(stderr,
                         "(!) file %s skipped: a header line is longer than %zu characters\n",
                         path.c_str(), kHeaderLineLimit - 1);
            return false;
        }
        if (line.starts_with("# type")) {
            std::printf("file %s:", path.c_str());
            parsed = parse_header_line(line, values, calibration);
        }
    }
    return parsed;
}

// Runs gnuplot on one script, as the measurement run does for both.
void run_gnuplot_on(const char* script) {
    if (interruption_signal() != 0) {
        return;
    }
    std::fflush(stdout);
    const ProgramResult result = run_program({"gnuplot", script, "-"});
    if (result.interrupted) {
        return;
    }
    if (!result.started) {
        std::fprintf(stderr,
                     "(!) gnuplot could not be started (%s): the script %s is in the "
                     "current directory\n",
                     result.error.c_str(), script);
    } else if (result.exit_code != 0) {
        std::fprintf(stderr, "(!) gnuplot could not draw %s (exit code %d)\n", script,
                     result.exit_code);
    }
}

}  // namespace

bool parse_header_line(std::string_view line, HeaderValues& values, CalibrationCache& calibration,
                       std::FILE* console) {
    // the line ends at a NUL byte, as it would for the C library
    line = line.substr(0, line.find('\0'));
    std::fprintf(console, " %.*s", static_cast<int>(line.size()), line.data());
    // a CR before the newline belongs to the line end (a file from a system
    // that stores CR LF)
    std::string text(line);
    if (text.ends_with("\r\n")) {
        text.erase(text.size() - 2, 1);
    } else if (text.ends_with('\r')) {
        text.pop_back();
    }

    Tokens tokens{text};
    std::optional<std::string_view> key = next_token(tokens, kKeyDelimiters);
    if (!key) {
        return false;
    }
    while (key) {
        if (*key == "#") {
            key = next_token(tokens, kKeyDelimiters);
            continue;
        }
        if (!is_format_key(*key)) {
            std::fprintf(console, "Parsing Error :unknown parameter : %.*s\n",
                         static_cast<int>(key->size()), key->data());
            return false;
        }
        const std::optional<std::string_view> value =
            *key == "hw_str" ? hw_str_value(tokens) : next_token(tokens, kValueDelimiters);
        if (!value) {
            std::fprintf(console, "Parsing Error :no value for parameter : %.*s\n",
                         static_cast<int>(key->size()), key->data());
            return false;
        }
        if (*key == "type") {
            values.samples = *value == "samples";
        } else if (*key == "hw_cfg") {
            values.hw_cfg = static_cast<int32_t>(signed_decimal(*value));
        } else if (*key == "hw_str") {
            values.hw_str = *value;
        } else if (*key == "chip_id") {
            values.chip_id = static_cast<int32_t>(signed_decimal(*value));
        } else if (*key == "version") {
            values.version = *value;
        } else if (*key == "mac") {
            values.mac = *value;
        } else {
            CalibrationRecord& record = calibration.record;
            if (*key == "calibration_factor") {
                record.factor = static_cast<uint16_t>(unsigned_decimal(*value));
            } else if (*key == "calibration_fstart") {
                record.fstart = static_cast<uint8_t>(signed_decimal(*value));
            } else if (*key == "calibration_fend") {
                record.fend = static_cast<uint8_t>(signed_decimal(*value));
            } else {
                record.mask = static_cast<uint8_t>(signed_decimal(*value));
            }
            calibration.valid = true;
        }
        key = next_token(tokens, kKeyDelimiters);
    }
    return true;
}

std::string gnuplot_double_quoted_text(std::string_view text) {
    static constexpr std::string_view kPlain = " .-_:+,/()#=";
    std::string quoted;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x80 && std::isalnum(byte) != 0) || kPlain.find(c) != std::string_view::npos) {
            quoted += c;
        } else {
            quoted += format("\\%03o", static_cast<unsigned>(byte));
        }
    }
    return quoted;
}

bool gnuplot_single_quotable(std::string_view text) {
    return !text.starts_with('\'') && text.find("''") == std::string_view::npos;
}

std::string gnuplot_single_quoted_text(std::string_view text) {
    std::string quoted;
    for (char c : text) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted;
}

namespace {

// The replot's own listing, removed again when the replot is interrupted.
struct ListingOfThisRun {
    bool written = false;
    ~ListingOfThisRun() {
        if (written && interruption_signal() != 0 && entry_kind(kListing) == FileKind::kRegular) {
            std::remove(kListing);
        }
    }
};

}  // namespace

Status replot_directory(const std::string& directory) {
    if (file_kind(directory) == FileKind::kMissing) {
        std::fprintf(stderr, "open directory %s failed \n", directory.c_str());
        return kStatusInvalid;
    }
    if (!usable_in_script(directory) || directory.find("''") != std::string::npos) {
        std::fprintf(stderr,
                     "(!) the directory name \"%s\" holds a line break or two single quotes in a "
                     "row and cannot be written into a gnuplot script; rename it\n",
                     directory.c_str());
        return kStatusInvalid;
    }
    // "./" keeps a leading quote from opening the quoted paths
    const std::string prefix = directory.starts_with('\'') ? "./" : "";

    std::vector<std::string> names;
    ListingOfThisRun listing_written;
    if (!list_directory(directory, names) || !write_listing(names)) {
        return kStatusFailure;
    }
    listing_written.written = true;
    if (!sleep_ms(kListingWaitMs)) {
        return interruption_status();
    }

    const InputFile listing = open_regular_file(kListing);
    if (!listing) {
        std::fprintf(stderr, "ERROR: file %s could not be opened\n", kListing);
        return kStatusFailure;
    }

    MeasurementState state;  // no device: the calibration comes from the headers
    HeaderValues values;
    Script time{kTimeScript};
    Script frequency{kFrequencyScript};
    std::string name;
    for (;;) {
        const LineRead read = read_line(listing.get(), kListingLineLimit, name);
        if (read != LineRead::kLine || !name.ends_with('\n')) {
            break;
        }
        name.pop_back();
        if (name.ends_with('\r')) {
            name.pop_back();  // a listing written with CR LF line ends (no name holds a CR)
        }
        const std::string path = join_path(directory, name);
        if (!read_header(path, values, state.calibration)) {
            continue;
        }
        if (name.find("''") != std::string::npos) {
            std::fprintf(stderr,
                         "(!) file %s skipped: its name holds two single quotes in a row, which "
                         "gnuplot cannot read back between quotes\n",
                         path.c_str());
            continue;
        }
        if (has_control_character(values.mac) || !gnuplot_single_quotable(values.mac)) {
            std::fprintf(stderr,
                         "(!) file %s skipped: its MAC text holds a control character, or a "
                         "single quote first or beside another, which gnuplot cannot read back "
                         "between quotes\n",
                         path.c_str());
            continue;
        }
        Band band;
        band_of(values.hw_cfg, chip_byte(values.chip_id), state.calibration, state.freq_offset,
                band);
        const Curve curve{gnuplot_quoted_name(prefix + path),
                          gnuplot_single_quoted_text(values.mac),
                          gnuplot_double_quoted_text(values.version)};
        Script& script = values.samples ? time : frequency;
        if (!script.open && !create_here(script.file, script.name)) {
            return kStatusFailure;  // both scripts stay as they were
        }
        if (values.samples) {
            add_samples_curve(script, curve, band, values);
        } else {
            add_spectrum_curve(script, curve, band, values, state.freq_offset);
        }
    }

    if (const Status interrupted = interruption_status(); interrupted != kStatusOk) {
        return interrupted;  // both scripts stay as they were
    }
    for (Script* script : {&time, &frequency}) {
        if (script->open) {
            script->file.write("\n");
            if (!commit_here(script->file, script->name)) {
                return kStatusFailure;
            }
        }
    }

    // A script this replot did not write is run from before, unless it lies
    // in the replotted directory itself: then it is as untrusted as the files.
    if (!screen_plot_possible("gnuplot draws them where a display is at hand")) {
        return kStatusOk;
    }
    const bool replotting_here = same_file(directory, ".");
    if (!replotting_here || (time.open && frequency.open)) {
        run_gnuplot(true);
        return kStatusOk;
    }
    for (const Script* script : {&frequency, &time}) {
        if (script->open) {
            run_gnuplot_on(script->name);
        } else {
            std::fprintf(stderr,
                         "(!) %s was not written by this replot and lies in the replotted "
                         "directory: gnuplot is not run on it\n",
                         script->name);
        }
    }
    return kStatusOk;
}
