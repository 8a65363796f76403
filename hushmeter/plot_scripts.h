// The gnuplot scripts of a measurement run, and running gnuplot on them.
#pragma once

#include <string>
#include <vector>

#include "hw_profile.h"
#include "mac_address.h"
#include "noise_capture.h"
#include "output_file.h"
#include "run_config.h"
#include "status.h"

constexpr const char* kFrequencyScript = "freqdomainscript.txt";
constexpr const char* kTimeScript = "timedomainscript.txt";

// The scripts a writer wrote, in the order gnuplot runs them.
using ScriptList = std::vector<const char*>;

// Both scripts of a single-station run, into the current directory. A
// script that cannot be written is reported and left out of the answer.
ScriptList write_station_plot_scripts(const RunConfig& config, MeasurementState& state,
                                      const StationResult& station);

// Both scripts of a network run: one curve per station of the list.
ScriptList write_network_plot_scripts(const RunConfig& config, MeasurementState& state,
                                      const StationResult& last_station,
                                      const std::vector<MacAddress>& stations);

// Writes the scripts of a measurement run, runs gnuplot on those that were
// written and, with -g, names each picture that gnuplot made. 0; 50 when a
// script could not be written (gnuplot is not run on it).
Status plot_measurements(const RunConfig& config, MeasurementState& state,
                         const StationResult& last_station,
                         const std::vector<MacAddress>& stations);

// Whether gnuplot can draw on the screen here. Where it cannot (no
// display), says so in one line on standard output that names the
// directory holding the scripts and ends with advice, and answers false.
bool screen_plot_possible(const char* advice);

// Runs gnuplot on each script in turn, waiting for each to end. With
// wait_for_console gnuplot stays for the user ("-") after drawing on the
// screen. Problems are reported in one line; the run's status does not
// change.
void run_gnuplot(const ScriptList& scripts, bool wait_for_console);

// The names a run's plots are drawn from: the file names of a
// single-station run, the base names of a network run.
struct PlottedNames {
    std::string spectrum;
    std::string samples;
};
PlottedNames plotted_names(const RunConfig& config);

// Makes the GIF directory (-k) and its parents when it is missing, before
// anything is measured; false after a message when it cannot be made.
bool make_gif_directory(const RunConfig& config);

// Opens one of the tool's own files in the current directory (a script,
// the replot's listing) to replace it. A link or a special file in its place
// is refused, so nothing outside the current directory is written and
// nothing waits on a FIFO. False after a message.
bool open_own_file(OutputFile& file, const char* name);
// Completes such a file; false after a message.
bool commit_own_file(OutputFile& file, const char* name);

// The form of a file name that gnuplot opens as that same file: "./" before
// a name it would take as something else ("<..." a command to read from,
// "|..." one to write to, "$..." a datablock, "~/..." the home directory,
// "-" inline data, "+" and "++" pseudo-files, and a leading quote).
std::string gnuplot_file_name(const std::string& name);

// A file name as it stands inside single quotes in a script, in the form
// of gnuplot_file_name with its quotes doubled.
std::string gnuplot_quoted_name(const std::string& name);

// Whether a name can stand in a script at all (no line breaks or NULs).
bool usable_in_script(const std::string& name);

// Whether gnuplot reads the quoted form of a file name back as that name:
// it can stand in a script and holds no two single quotes in a row.
bool gnuplot_readable_name(const std::string& name);
