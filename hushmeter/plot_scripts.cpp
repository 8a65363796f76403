#include "plot_scripts.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "display.h"
#include "file_identity.h"
#include "file_names.h"
#include "file_system.h"
#include "interruption.h"
#include "output_file.h"
#include "replot.h"
#include "run_program.h"
#include "text_format.h"

namespace {

// The frequency script's lines after its title, up to the plot command.
std::string frequency_axes(const Band& band, int32_t freq_offset) {
    return "set  timestamp top\n"
           "set yrange[-170:-60]\n"
           "set ylabel \"dBm/Hz\"\n"
           "set xlabel \"MHz\"\n" +
           format_text("set xrange [ %d : %d]\n", freq_offset + band.start,
                       freq_offset + band.end) +
           format_text("set xtics %d,1\n", band.start) +
           "set ytics -170,5\n"
           "set grid\n";
}

const char* const kTimeAxes =
    "set  timestamp top\n"
    "set yrange[-1:1]\n"
    "set ylabel \"A/D output (Normalized)\"\n"
    "set xlabel \"Samples\"\n"
    "set grid\n"
    "set ytics 0.1\n"
    "set xtics 5000\n";

// The GIF lines that stand before the plot command with -g.
std::string gif_output(const RunConfig& config, const std::string& plotted_name) {
    return "set terminal gif size 800,600\n" +
           format_text(
               "set output '%s'\n",
               gnuplot_quoted_name(picture_name(config.gif_directory, plotted_name)).c_str());
}

// Writes one script; false (after its message) when it could not be written.
bool write_script(const char* name, const std::string& text) {
    OutputFile file;
    if (!open_own_file(file, name)) {
        return false;
    }
    file.write(text);
    return commit_own_file(file, name);
}

// Writes the frequency script, then the time script; a frequency script
// that cannot be written ends the writing.
ScriptList write_scripts(const std::string& frequency, const std::string& time) {
    ScriptList written;
    if (!write_script(kFrequencyScript, frequency)) {
        return written;
    }
    written.push_back(kFrequencyScript);
    if (write_script(kTimeScript, time)) {
        written.push_back(kTimeScript);
    }
    return written;
}

// A GIF picture a script draws, and how it was before gnuplot ran.
struct Picture {
    const char* script;
    const char* announcement;  // "%s" takes the picture's name
    std::string name;
    FileStamp before;
};

std::vector<Picture> pictures_of(const RunConfig& config, const ScriptList& scripts) {
    std::vector<Picture> pictures;
    if (!config.gif_output) {
        return pictures;
    }
    const PlottedNames plotted = plotted_names(config);
    for (const char* script : scripts) {
        const bool frequency = std::string(script) == kFrequencyScript;
        Picture picture{
            script,
            frequency ? "spectrum graph saved in %s\n" : "samples  graph saved in %s\n",
            picture_name(config.gif_directory, frequency ? plotted.spectrum : plotted.samples),
            {}};
        picture.before = file_stamp(picture.name);
        pictures.push_back(picture);
    }
    return pictures;
}

// Names each picture gnuplot made: a regular file, not empty, written since.
void report_pictures(const std::vector<Picture>& pictures) {
    for (const Picture& picture : pictures) {
        const FileStamp after = file_stamp(picture.name);
        if (after.regular && after.size > 0 && after != picture.before) {
            std::printf(picture.announcement, picture.name.c_str());
        } else {
            std::fflush(stdout);
            std::fprintf(stderr, "(!) gnuplot made no picture %s from %s\n", picture.name.c_str(),
                         picture.script);
        }
    }
}

// "a", "a and b": the scripts as a message names them.
std::string listed(const ScriptList& scripts) {
    std::string text;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        if (i > 0) {
            text += i + 1 == scripts.size() ? " and " : ", ";
        }
        text += scripts[i];
    }
    return text;
}

}  // namespace

std::string gnuplot_file_name(const std::string& name) {
    const bool taken_otherwise =
        name == "-" || name == "+" || name == "++" ||
        (!name.empty() && std::string("<|$~'").find(name.front()) != std::string::npos);
    return taken_otherwise ? "./" + name : name;
}

std::string gnuplot_quoted_name(const std::string& name) {
    return gnuplot_single_quoted_text(gnuplot_file_name(name));
}

bool usable_in_script(const std::string& name) {
    return name.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

bool gnuplot_readable_name(const std::string& name) {
    return usable_in_script(name) && gnuplot_single_quotable(gnuplot_file_name(name));
}

PlottedNames plotted_names(const RunConfig& config) {
    if (config.network_mode) {
        return {file_base_name(config.spectrum_file), file_base_name(config.samples_file)};
    }
    return {config.spectrum_file, config.samples_file};
}

bool make_gif_directory(const RunConfig& config) {
    if (!config.plot || !config.gif_output) {
        return true;
    }
    const std::filesystem::path directory(config.gif_directory);
    std::error_code error;
    if (std::filesystem::is_directory(directory, error)) {
        return true;
    }
    std::filesystem::create_directories(directory, error);
    if (error || !std::filesystem::is_directory(directory, error)) {
        std::fprintf(stderr, "(!) the GIF directory %s could not be made (%s)\n",
                     config.gif_directory.c_str(),
                     error ? error.message().c_str() : "it is not a directory");
        return false;
    }
    return true;
}

bool open_own_file(OutputFile& file, const char* name) {
    const FileKind kind = entry_kind(name);
    if (kind != FileKind::kMissing && kind != FileKind::kRegular) {
        std::fprintf(stderr,
                     "ERROR: file %s could not be opened\n(!) %s is not a regular file: the "
                     "tool's own files are not written through links or into special files\n",
                     name, name);
        return false;
    }
    if (!file.open(name, false)) {
        std::fprintf(stderr, "ERROR: file %s could not be opened\n", name);
        return false;
    }
    return true;
}

bool commit_own_file(OutputFile& file, const char* name) {
    if (!file.commit()) {
        std::fprintf(stderr, "ERROR: file %s could not be written\n", name);
        return false;
    }
    return true;
}

ScriptList write_station_plot_scripts(const RunConfig& config, MeasurementState& state,
                                      const StationResult& station) {
    const HwProfile& p = station.profile;
    Band band;
    band_of(p.hw_cfg, p.version.chip_id, state.calibration, state.freq_offset, band);
    const char* hw_str = hw_name_of(p.hw_cfg);
    const std::string spectrum = gnuplot_quoted_name(config.spectrum_file);
    const std::string samples = gnuplot_quoted_name(config.samples_file);

    std::string frequency =
        format_text("set title \"Hushmeter (frequency) for %s version:%s %d.%d.%d  %s %s",
                    station.mac_text.c_str(), band.chip_name.c_str(), p.version.major,
                    p.version.minor, p.version.build, hw_str, p.role.c_str());
    frequency += station.clipped ? "\\nWARNING:time domain samples are clipped!\" tc lt 1" : "\"";
    frequency += '\n';  // apart: g++ 12 at -O3 warns of a false overlap in "\n" + text
    frequency += frequency_axes(band, state.freq_offset);
    if (config.gif_output) {
        frequency += gif_output(config, config.spectrum_file);
    }
    frequency += format_text("plot '%s' using 2:1 lt 3 with lines  title '%s' ,%d title 'mask'\n",
                             spectrum.c_str(), spectrum.c_str(), band.mask);

    std::string time =
        format_text("set title \"Hushmeter(time) for %s version:%s %d.%d.%d %s %s\"\n",
                    station.mac_text.c_str(), band.chip_name.c_str(), p.version.major,
                    p.version.minor, p.version.build, hw_str, p.role.c_str());
    time += kTimeAxes;
    if (config.gif_output) {
        time += gif_output(config, config.samples_file);
    }
    time += format_text("plot '%s' lt 3 with lines\n", samples.c_str());

    return write_scripts(frequency, time);
}

ScriptList write_network_plot_scripts(const RunConfig& config, MeasurementState& state,
                                      const StationResult& last_station,
                                      const std::vector<MacAddress>& stations) {
    if (stations.empty()) {
        return {};  // nothing was measured, so there is nothing to draw
    }
    const HwProfile& p = last_station.profile;
    Band band;
    band_of(p.hw_cfg, p.version.chip_id, state.calibration, state.freq_offset, band);
    const char* hw_str = hw_name_of(p.hw_cfg);
    const std::string spectrum_base = file_base_name(config.spectrum_file);
    const std::string samples_base = file_base_name(config.samples_file);

    std::string frequency = format_text(
        "set title \"Hushmeter (frequency) network version:%s %d.%d.%d  %s \"\n",
        band.chip_name.c_str(), p.version.major, p.version.minor, p.version.build, hw_str);
    frequency += frequency_axes(band, state.freq_offset);
    if (config.gif_output) {
        frequency += gif_output(config, spectrum_base);
    }
    std::string time = format_text(
        "set title \"Hushmeter(time) for network version:%s %d.%d.%d %s\"\n",
        band.chip_name.c_str(), p.version.major, p.version.minor, p.version.build, hw_str);
    time += kTimeAxes;
    if (config.gif_output) {
        time += gif_output(config, samples_base);
    }

    for (std::size_t i = 0; i < stations.size(); ++i) {
        const MacAddress& m = stations[i];
        const std::string title = mac_text(m);
        const std::string spectrum_file = gnuplot_quoted_name(station_file_name(spectrum_base, m));
        const std::string samples_file = gnuplot_quoted_name(station_file_name(samples_base, m));
        if (i == 0) {
            frequency += format_text("plot %d title 'mask','%s' using 2:1 with lines  title '%s' ",
                                     band.mask, spectrum_file.c_str(), title.c_str());
            time += format_text("plot '%s' with lines title '%s' ", samples_file.c_str(),
                                title.c_str());
        } else {
            frequency += format_text(", '%s' using 2:1  with lines  title '%s'",
                                     spectrum_file.c_str(), title.c_str());
            time +=
                format_text(", '%s' with lines title '%s' ", samples_file.c_str(), title.c_str());
        }
    }
    frequency += "\n";
    time += "\n";
    return write_scripts(frequency, time);
}

Status plot_measurements(const RunConfig& config, MeasurementState& state,
                         const StationResult& last_station,
                         const std::vector<MacAddress>& stations) {
    const ScriptList scripts =
        config.network_mode ? write_network_plot_scripts(config, state, last_station, stations)
                            : write_station_plot_scripts(config, state, last_station);
    const std::vector<Picture> pictures = pictures_of(config, scripts);
    run_gnuplot(scripts, !config.gif_output);
    report_pictures(pictures);
    return scripts.size() == 2 ? kStatusOk : kStatusFailure;
}

bool screen_plot_possible(const char* advice) {
    const bool display = display_available();
    if (display && screen_gnuplot() != ScreenGnuplot::kNoScreen) {
        return true;
    }
    std::error_code error;
    const std::string here = std::filesystem::current_path(error).string();
    const char* where = error ? "the current directory" : here.c_str();
    if (!display) {
        std::printf(
            "no display: the graphs are not drawn on the screen; the gnuplot scripts %s and "
            "%s are in %s; %s\n",
            kFrequencyScript, kTimeScript, where, advice);
    } else {
        // gnuplot-nox would fall back to a terminal that draws nothing and
        // leave the user at its prompt
        std::printf(
            "gnuplot has no screen terminal here (gnuplot-nox): the graphs are not drawn on the "
            "screen; the gnuplot scripts %s and %s are in %s; install gnuplot-qt or gnuplot-x11 "
            "for graphs in a window; %s\n",
            kFrequencyScript, kTimeScript, where, advice);
    }
    return false;
}

void run_gnuplot(const ScriptList& scripts, bool wait_for_console) {
    if (wait_for_console && !screen_plot_possible("-g saves the graphs as GIF pictures instead")) {
        return;
    }
    if (wait_for_console && !scripts.empty() && screen_gnuplot() == ScreenGnuplot::kScreen) {
        // gnuplot keeps each graph and reads commands until it is left
        std::printf("%s\n", scripts.size() > 1
                                ? "each graph stays in its window while gnuplot waits at its "
                                  "gnuplot> prompt: type quit (or press Ctrl-D) there for the "
                                  "next graph"
                                : "the graph stays in its window while gnuplot waits at its "
                                  "gnuplot> prompt: type quit (or press Ctrl-D) there to end");
    }
    for (const char* script : scripts) {
        std::vector<std::string> args{"gnuplot", script};
        if (wait_for_console) {
            args.push_back("-");
        }
        if (interruption_signal() != 0) {
            return;  // the next graph is not drawn for a run that is stopping
        }
        std::fflush(stdout);
        const ProgramResult result = run_program(args);
        if (result.interrupted) {
            return;
        }
        if (!result.started) {
            std::fprintf(stderr,
                         "(!) gnuplot could not be started (%s): the %s %s %s in the current "
                         "directory; install gnuplot (%s) to draw %s\n",
                         result.error.c_str(), scripts.size() > 1 ? "scripts" : "script",
                         listed(scripts).c_str(), scripts.size() > 1 ? "are" : "is",
                         wait_for_console
                             ? "apt-get install gnuplot-qt, or gnuplot-x11, for a window"
                             : "apt-get install gnuplot-nox",
                         scripts.size() > 1 ? "them" : "it");
            return;
        }
        if (result.exit_code != 0) {
            std::fprintf(stderr, "(!) gnuplot could not draw %s (exit code %d)\n", script,
                         result.exit_code);
        }
    }
}
