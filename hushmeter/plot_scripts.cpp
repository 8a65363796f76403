#include "plot_scripts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "display.h"
#include "file_system.h"
#include "gnuplot_picture.h"
#include "interruption.h"
#include "output_file.h"
#include "output_target.h"
#include "run_program.h"
#include "script_text.h"
#include "text_format.h"

namespace {

// The names the "set output" lines of -g give: the pictures' own names in
// the scripts that are kept, files of a private directory in the copies
// that gnuplot runs.
struct PictureOutputs {
    std::string spectrum;
    std::string samples;
};

// The texts of both scripts.
struct ScriptTexts {
    std::string frequency;
    std::string time;
};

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
ScriptList write_scripts(const ScriptTexts& texts) {
    ScriptList written;
    if (!write_script(kFrequencyScript, texts.frequency)) {
        return written;
    }
    written.push_back(kFrequencyScript);
    if (write_script(kTimeScript, texts.time)) {
        written.push_back(kTimeScript);
    }
    return written;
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

bool make_gif_directory(const OutputPlan& plan) {
    if (!plan.pictures) {
        return true;
    }
    // a link planted on the way leads nowhere, as for the pictures themselves
    if (!make_output_directory(plan.gif_directory)) {
        const int error = errno;
        std::fprintf(stderr, "(!) the GIF directory %s could not be made (%s)\n",
                     plan.gif_directory.c_str(),
                     error == ENOTDIR ? "it is not a directory" : std::strerror(error));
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
        const int why = errno;
        std::fprintf(stderr, "ERROR: file %s could not be opened\n", name);
        say_why(name, why);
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

namespace {

// What the titles say of the chip of the station measured last.
ChipTitle chip_title(const HwProfile& p, const Band& band) {
    return {band.chip_name,
            format_text("%d.%d.%d", p.version.major, p.version.minor, p.version.build),
            hw_name_of(p.hw_cfg)};
}

// Both scripts of a single-station run.
ScriptTexts station_scripts(const OutputPlan& plan, MeasurementState& state,
                            const StationResult& station, const PictureOutputs& pictures) {
    const HwProfile& p = station.profile;
    Band band;
    band_of(p.hw_cfg, p.version.chip_id, state.calibration, state.freq_offset, band);
    const ChipTitle chip = chip_title(p, band);

    std::string frequency =
        station_frequency_title(station.mac_text, chip, p.role, station.clipped);
    frequency += frequency_axes(band, state.freq_offset);
    if (plan.pictures) {
        frequency += gif_output_lines(gnuplot_quoted_name(pictures.spectrum));
    }
    frequency += station_spectrum_plot(gnuplot_quoted_name(plan.spectrum_file), band.mask);

    std::string time = station_time_title(station.mac_text, chip, p.role);
    time += time_axes();
    if (plan.pictures) {
        time += gif_output_lines(gnuplot_quoted_name(pictures.samples));
    }
    time += station_samples_plot(gnuplot_quoted_name(plan.samples_file));
    return {frequency, time};
}

// Both scripts of a network run: one curve per station of the plan.
ScriptTexts network_scripts(const OutputPlan& plan, MeasurementState& state,
                            const StationResult& last_station, const PictureOutputs& pictures) {
    const HwProfile& p = last_station.profile;
    Band band;
    band_of(p.hw_cfg, p.version.chip_id, state.calibration, state.freq_offset, band);
    const ChipTitle chip = chip_title(p, band);

    std::string frequency = network_frequency_title(chip);
    frequency += frequency_axes(band, state.freq_offset);
    if (plan.pictures) {
        frequency += gif_output_lines(gnuplot_quoted_name(pictures.spectrum));
    }
    std::string time = network_time_title(chip);
    time += time_axes();
    if (plan.pictures) {
        time += gif_output_lines(gnuplot_quoted_name(pictures.samples));
    }

    bool first = true;
    for (const StationFiles& files : plan.stations) {
        const std::string title = mac_text(files.station);
        frequency += spectrum_curve(CurveSpacing::kNetworkRun, first, band.mask,
                                    gnuplot_quoted_name(files.spectrum), title);
        time += samples_curve(CurveSpacing::kNetworkRun, first, gnuplot_quoted_name(files.samples),
                              title);
        first = false;
    }
    frequency += "\n";
    time += "\n";
    return {frequency, time};
}

enum class GnuplotRun { kDone, kFailed, kNotStarted, kInterrupted };

// Runs gnuplot once; a failure is told in one line (scripts: what a user
// finds in the current directory, for the message when gnuplot is missing).
GnuplotRun run_gnuplot_once(const std::vector<std::string>& args, const char* script,
                            const ScriptList& scripts, bool on_screen, int* exit_code = nullptr) {
    if (interruption_signal() != 0) {
        return GnuplotRun::kInterrupted;  // nothing more is drawn for a run that is stopping
    }
    std::fflush(stdout);
    const ProgramResult result = run_program(args);
    if (result.interrupted) {
        return GnuplotRun::kInterrupted;
    }
    if (!result.started) {
        std::fprintf(stderr,
                     "(!) gnuplot could not be started (%s): the %s %s %s in the current "
                     "directory; install gnuplot (%s) to draw %s\n",
                     result.error.c_str(), scripts.size() > 1 ? "scripts" : "script",
                     listed(scripts).c_str(), scripts.size() > 1 ? "are" : "is",
                     on_screen ? "apt-get install gnuplot-qt, or gnuplot-x11, for a window"
                               : "apt-get install gnuplot-nox",
                     scripts.size() > 1 ? "them" : "it");
        return GnuplotRun::kNotStarted;
    }
    if (result.exit_code != 0) {
        if (exit_code != nullptr) {
            *exit_code = result.exit_code;  // the caller tells it
        } else {
            std::fprintf(stderr, "(!) gnuplot could not draw %s (exit code %d)\n", script,
                         result.exit_code);
        }
        return GnuplotRun::kFailed;
    }
    return GnuplotRun::kDone;
}

// One picture of -g: the script that draws it and the picture's name.
struct PictureJob {
    const char* script;
    const char* announcement;  // "%s" takes the picture's name
    std::string drawn;         // the file gnuplot draws into, in the workspace
    std::string target;        // the picture's name
};

// Draws the pictures of the scripts that were written: gnuplot runs on a
// copy of each script that draws into a private directory, and the picture
// is put in place only when it is whole. Each picture is named once made,
// or said not to be; false when any was not made.
bool draw_pictures(const ScriptList& scripts, const ScriptTexts& copies,
                   const PictureOutputs& drawn, const PictureOutputs& targets,
                   PictureWorkspace& workspace) {
    bool all_made = true;
    for (const char* script : scripts) {
        const bool frequency = std::string(script) == kFrequencyScript;
        const PictureJob job{
            script, frequency ? "spectrum graph saved in %s\n" : "samples  graph saved in %s\n",
            frequency ? drawn.spectrum : drawn.samples,
            frequency ? targets.spectrum : targets.samples};
        const auto not_made = [&](const std::string& why) {
            std::fflush(stdout);
            std::fprintf(stderr, "(!) picture %s not made from %s: %s\n", job.target.c_str(),
                         job.script, why.c_str());
            all_made = false;
        };
        if (!workspace.write(script, frequency ? copies.frequency : copies.time)) {
            not_made("its script could not be written into the temporary directory");
            continue;
        }
        int exit_code = 0;
        const GnuplotRun run = run_gnuplot_once({"gnuplot", workspace.file(script)}, script,
                                                scripts, false, &exit_code);
        if (run == GnuplotRun::kInterrupted) {
            return false;
        }
        if (run == GnuplotRun::kNotStarted) {
            for (const char* left : scripts) {
                std::fprintf(stderr, "(!) picture %s not made\n",
                             std::string(left) == kFrequencyScript ? targets.spectrum.c_str()
                                                                   : targets.samples.c_str());
            }
            return false;
        }
        if (run == GnuplotRun::kFailed) {
            not_made(format_text("gnuplot failed (exit code %d)", exit_code));
            continue;
        }
        std::string problem;
        const PicturePlacing placing = place_picture(job.drawn, job.target, problem);
        if (placing != PicturePlacing::kPlaced) {
            not_made(picture_problem(placing, problem));
            continue;
        }
        std::printf(job.announcement, job.target.c_str());
    }
    return all_made;
}

}  // namespace

Status plot_measurements(const OutputPlan& plan, MeasurementState& state,
                         const StationResult& last_station) {
    if (plan.network && plan.stations.empty()) {
        return kStatusOk;  // nothing was measured, so there is nothing to draw
    }
    const auto scripts_for = [&](const PictureOutputs& pictures) {
        return plan.network ? network_scripts(plan, state, last_station, pictures)
                            : station_scripts(plan, state, last_station, pictures);
    };
    const PictureOutputs targets{plan.spectrum_picture, plan.samples_picture};
    const ScriptList scripts = write_scripts(scripts_for(targets));
    const Status written = scripts.size() == 2 ? kStatusOk : kStatusFailure;
    if (!plan.pictures) {
        run_gnuplot(scripts, true);
        return written;
    }
    if (scripts.empty()) {
        return written;
    }
    PictureWorkspace workspace;
    std::string problem;
    if (!workspace.create(problem)) {
        std::fprintf(stderr,
                     "(!) no pictures made: no private directory for gnuplot to draw in could be "
                     "made (%s)\n",
                     problem.c_str());
        return kStatusFailure;
    }
    const PictureOutputs drawn{workspace.file("spectrum.gif"), workspace.file("samples.gif")};
    if (!draw_pictures(scripts, scripts_for(drawn), drawn, targets, workspace)) {
        return interruption_signal() != 0 ? interruption_status() : kStatusFailure;
    }
    return written;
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
        const GnuplotRun run = run_gnuplot_once(args, script, scripts, wait_for_console);
        if (run == GnuplotRun::kInterrupted || run == GnuplotRun::kNotStarted) {
            return;
        }
    }
}
