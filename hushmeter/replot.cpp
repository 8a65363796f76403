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
#include "gnuplot_picture.h"
#include "header_reader.h"
#include "hw_profile.h"
#include "interruption.h"
#include "measurement_format.h"
#include "output_file.h"
#include "plot_scripts.h"
#include "printable_text.h"
#include "run_program.h"
#include "script_text.h"
#include "sleep.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kListingWaitMs = 500;
// The listing holds names the file system gave, which are far shorter.
constexpr std::size_t kListingLineLimit = 4096;

// ---------------------------------------------------------------------------
// Reading files

using InputFile = OwnedFile;

InputFile open_regular_file(const std::string& path) {
    return InputFile(open_regular_file_for_reading(path));
}

// ---------------------------------------------------------------------------
// The listing

// The names of the directory's entries in byte order, the visit log left
// out; false after a message
// when it cannot be listed. Names that hold a line break cannot stand on a
// line of the listing, nor in a script: they are left out.
bool list_directory(const std::string& directory, std::vector<std::string>& names) {
    std::error_code error;
    fs::directory_iterator entry(directory, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name == kVisitLog) {
            continue;  // the log of the runs, no measurement: not drawn, not listed
        }
        if (!usable_in_script(name)) {
            std::fprintf(stderr, "(!) an entry of %s is left out: its name holds a line break\n",
                         printable_text(directory).c_str());
            continue;
        }
        names.push_back(name);
    }
    if (error) {
        std::fprintf(stderr, "(!) directory %s could not be listed (%s)\n",
                     printable_text(directory).c_str(), error.message().c_str());
        return false;
    }
    std::sort(names.begin(), names.end());  // char_traits<char> compares as unsigned bytes
    return true;
}

bool write_listing(const std::vector<std::string>& names) {
    OutputFile listing;
    if (!open_own_file(listing, kReplotListing)) {
        return false;
    }
    for (const std::string& name : names) {
        listing.write(name);
        listing.write("\n");
    }
    return commit_own_file(listing, kReplotListing);
}

// ---------------------------------------------------------------------------
// Scripts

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

// What the titles say of the chip, from the header of the file that opens
// the script.
ChipTitle chip_title(const Curve& curve, const Band& band, const HeaderValues& values) {
    return {band.chip_name, curve.version, hw_name_of(values.hw_cfg)};
}

void add_samples_curve(Script& script, const Curve& curve, const Band& band,
                       const HeaderValues& values) {
    if (!script.open) {
        script.file.write(network_time_title(chip_title(curve, band, values)));
        script.file.write(time_axes());
    }
    script.file.write(samples_curve(CurveSpacing::kReplot, !script.open, curve.path, curve.title));
    script.open = true;
}

void add_spectrum_curve(Script& script, const Curve& curve, const Band& band,
                        const HeaderValues& values, int32_t freq_offset) {
    if (!script.open) {
        script.file.write(network_frequency_title(chip_title(curve, band, values)));
        script.file.write(frequency_axes(band, freq_offset));
    }
    script.file.write(
        spectrum_curve(CurveSpacing::kReplot, !script.open, band.mask, curve.path, curve.title));
    script.open = true;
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
                         printable_text(path).c_str(), kHeaderLineLimit - 1);
            return false;
        }
        if (line.starts_with(kHeaderLineStart)) {
            std::printf("file %s:", printable_text(path).c_str());
            parsed = parse_header_line(line, values, calibration);
        }
    }
    return parsed;
}

// The replot's own listing, removed again when the replot is interrupted.
struct ListingOfThisRun {
    bool written = false;
    ~ListingOfThisRun() {
        if (written && interruption_signal() != 0 &&
            entry_kind(kReplotListing) == FileKind::kRegular) {
            std::remove(kReplotListing);
        }
    }
};

}  // namespace

Status replot_directory(const std::string& directory) {
    if (file_kind(directory) == FileKind::kMissing) {
        std::fprintf(stderr, "open directory %s failed \n", printable_text(directory).c_str());
        return kStatusInvalid;
    }
    if (!usable_in_script(directory) || directory.find("''") != std::string::npos) {
        std::fprintf(stderr,
                     "(!) the directory name \"%s\" holds a line break or two single quotes in a "
                     "row and cannot be written into a gnuplot script; rename it\n",
                     printable_text(directory).c_str());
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

    const InputFile listing = open_regular_file(kReplotListing);
    if (!listing) {
        std::fprintf(stderr, "ERROR: file %s could not be opened\n", kReplotListing);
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
                         printable_text(path).c_str());
            continue;
        }
        if (has_control_character(values.mac) || !gnuplot_single_quotable(values.mac)) {
            std::fprintf(stderr,
                         "(!) file %s skipped: its MAC text holds a control character, or a "
                         "single quote first or beside another, which gnuplot cannot read back "
                         "between quotes\n",
                         printable_text(path).c_str());
            continue;
        }
        Band band;
        band_of(values.hw_cfg, chip_byte(values.chip_id), state.calibration, state.freq_offset,
                band);
        const Curve curve{gnuplot_quoted_name(prefix + path),
                          gnuplot_single_quoted_text(values.mac),
                          gnuplot_double_quoted_text(values.version)};
        Script& script = values.samples ? time : frequency;
        if (!script.open && !open_own_file(script.file, script.name)) {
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
            if (!commit_own_file(script->file, script->name)) {
                return kStatusFailure;
            }
        }
    }

    if (!screen_plot_possible("gnuplot draws them where a display is at hand")) {
        return kStatusOk;
    }
    // gnuplot runs only on what this replot wrote: a script left from before
    // (or put there by someone else, a FIFO, a link) is never run
    ScriptList written;
    for (const Script* script : {&frequency, &time}) {
        if (script->open) {
            written.push_back(script->name);
        } else {
            std::fprintf(stderr,
                         "(!) %s was not written by this replot (no %s file was found): gnuplot "
                         "is not run on it\n",
                         script->name, script == &time ? "samples" : "spectrum");
        }
    }
    run_gnuplot(written, true);
    return kStatusOk;
}
