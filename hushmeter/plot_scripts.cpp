#include "plot_scripts.h"

#include <cstdio>
#include <filesystem>

#include "display.h"
#include "file_names.h"
#include "file_system.h"
#include "interruption.h"
#include "output_file.h"
#include "run_program.h"

namespace {

std::string format(const char* format, auto... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

// The frequency script's lines after its title, up to the plot command.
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

const char* const kTimeAxes =
    "set  timestamp top\n"
    "set yrange[-1:1]\n"
    "set ylabel \"A/D output (Normalized)\"\n"
    "set xlabel \"Samples\"\n"
    "set grid\n"
    "set ytics 0.1\n"
    "set xtics 5000\n";

// The GIF lines that stand before the plot command with -g.
std::string gif_output(const RunConfig& config, const std::string& base_name) {
    return "set terminal gif size 800,600\n" +
           format("set output '%s'\n",
                  gnuplot_quoted_name(join_path(config.gif_directory, base_name + ".gif")).c_str());
}

// Writes one script; false (after its message) when it could not be written.
bool write_script(const char* name, const std::string& text) {
    OutputFile file;
    if (!file.open(name, false)) {
        std::fprintf(stderr, "ERROR: file %s could not be opened\n", name);
        return false;
    }
    file.write(text);
    if (!file.commit()) {
        std::fprintf(stderr, "ERROR: file %s could not be written\n", name);
        return false;
    }
    return true;
}

// Writes the frequency script, then the time script, with the GIF messages.
void write_scripts(const RunConfig& config, const std::string& frequency, const std::string& time,
                   const std::string& spectrum_gif, const std::string& samples_gif) {
    if (!write_script(kFrequencyScript, frequency)) {
        return;
    }
    if (config.gif_output) {
        std::printf("spectrum graph saved in %s/%s.gif\n", config.gif_directory.c_str(),
                    spectrum_gif.c_str());
    }
    if (!write_script(kTimeScript, time)) {
        return;
    }
    if (config.gif_output) {
        std::printf("samples  graph saved in %s/%s.gif\n", config.gif_directory.c_str(),
                    samples_gif.c_str());
    }
}

}  // namespace

std::string gnuplot_quoted_name(const std::string& name) {
    std::string quoted = name.starts_with('<') || name.starts_with('|') ? "./" : "";
    for (char c : name) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted;
}

bool usable_in_script(const std::string& name) {
    return name.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

void write_station_plot_scripts(const RunConfig& config, MeasurementState& state,
                                const StationResult& station) {
    const HwProfile& p = station.profile;
    Band band;
    band_of(p.hw_cfg, p.version.chip_id, state.calibration, state.freq_offset, band);
    const char* hw_str = hw_name_of(p.hw_cfg);
    const std::string spectrum = gnuplot_quoted_name(config.spectrum_file);
    const std::string samples = gnuplot_quoted_name(config.samples_file);
    const std::string spectrum_gif = file_base_name(config.spectrum_file);
    const std::string samples_gif = file_base_name(config.samples_file);

    std::string frequency =
        format("set title \"Hushmeter (frequency) for %s version:%s %d.%d.%d  %s %s",
               station.mac_text.c_str(), band.chip_name.c_str(), p.version.major, p.version.minor,
               p.version.build, hw_str, p.role.c_str());
    frequency += station.clipped ? "\\nWARNING:time domain samples are clipped!\" tc lt 1" : "\"";
    frequency += "\n" + frequency_axes(band, state.freq_offset);
    if (config.gif_output) {
        frequency += gif_output(config, spectrum_gif);
    }
    frequency += format("plot '%s' using 2:1 lt 3 with lines  title '%s' ,%d title 'mask'\n",
                        spectrum.c_str(), spectrum.c_str(), band.mask);

    std::string time = format("set title \"Hushmeter(time) for %s version:%s %d.%d.%d %s %s\"\n",
                              station.mac_text.c_str(), band.chip_name.c_str(), p.version.major,
                              p.version.minor, p.version.build, hw_str, p.role.c_str());
    time += kTimeAxes;
    if (config.gif_output) {
        time += gif_output(config, samples_gif);
    }
    time += format("plot '%s' lt 3 with lines\n", samples.c_str());

    write_scripts(config, frequency, time, spectrum_gif, samples_gif);
}

void write_network_plot_scripts(const RunConfig& config, MeasurementState& state,
                                const StationResult& last_station,
                                const std::vector<MacAddress>& stations) {
    if (stations.empty()) {
        return;  // nothing was measured, so there is nothing to draw
    }
    const HwProfile& p = last_station.profile;
    Band band;
    band_of(p.hw_cfg, p.version.chip_id, state.calibration, state.freq_offset, band);
    const char* hw_str = hw_name_of(p.hw_cfg);
    const std::string spectrum_base = file_base_name(config.spectrum_file);
    const std::string samples_base = file_base_name(config.samples_file);
    const std::string spectrum_gif = file_base_name(spectrum_base);
    const std::string samples_gif = file_base_name(samples_base);

    std::string frequency =
        format("set title \"Hushmeter (frequency) network version:%s %d.%d.%d  %s \"\n",
               band.chip_name.c_str(), p.version.major, p.version.minor, p.version.build, hw_str);
    frequency += frequency_axes(band, state.freq_offset);
    if (config.gif_output) {
        frequency += gif_output(config, spectrum_gif);
    }
    std::string time =
        format("set title \"Hushmeter(time) for network version:%s %d.%d.%d %s\"\n",
               band.chip_name.c_str(), p.version.major, p.version.minor, p.version.build, hw_str);
    time += kTimeAxes;
    if (config.gif_output) {
        time += gif_output(config, samples_gif);
    }

    for (std::size_t i = 0; i < stations.size(); ++i) {
        const MacAddress& m = stations[i];
        const std::string title = mac_text(m);
        const std::string spectrum_file = gnuplot_quoted_name(station_file_name(spectrum_base, m));
        const std::string samples_file = gnuplot_quoted_name(station_file_name(samples_base, m));
        if (i == 0) {
            frequency += format("plot %d title 'mask','%s' using 2:1 with lines  title '%s' ",
                                band.mask, spectrum_file.c_str(), title.c_str());
            time += format("plot '%s' with lines title '%s' ", samples_file.c_str(), title.c_str());
        } else {
            frequency += format(", '%s' using 2:1  with lines  title '%s'", spectrum_file.c_str(),
                                title.c_str());
            time += format(", '%s' with lines title '%s' ", samples_file.c_str(), title.c_str());
        }
    }
    frequency += "\n";
    time += "\n";
    write_scripts(config, frequency, time, spectrum_gif, samples_gif);
}

bool screen_plot_possible(const char* advice) {
    if (display_available()) {
        return true;
    }
    std::error_code error;
    const std::string here = std::filesystem::current_path(error).string();
    std::printf(
        "no display: the graphs are not drawn on the screen; the gnuplot scripts %s and "
        "%s are in %s; %s\n",
        kFrequencyScript, kTimeScript, error ? "the current directory" : here.c_str(), advice);
    return false;
}

void run_gnuplot(bool wait_for_console) {
    if (wait_for_console && !screen_plot_possible("-g saves the graphs as GIF pictures instead")) {
        return;
    }
    for (const char* script : {kFrequencyScript, kTimeScript}) {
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
                         "(!) gnuplot could not be started (%s): the scripts %s and %s are in the "
                         "current directory; install gnuplot (apt-get install gnuplot) to draw "
                         "them\n",
                         result.error.c_str(), kFrequencyScript, kTimeScript);
            return;
        }
        if (result.exit_code != 0) {
            std::fprintf(stderr, "(!) gnuplot could not draw %s (exit code %d)\n", script,
                         result.exit_code);
        }
    }
}
