// The gnuplot scripts of a measurement run, and running gnuplot on them.
#pragma once

#include <string>
#include <vector>

#include "hw_profile.h"
#include "mac_address.h"
#include "measurement_format.h"
#include "output_file.h"
#include "output_plan.h"
#include "station_result.h"
#include "status.h"

// The scripts' names (kFrequencyScript, kTimeScript) are in measurement_format.h.

// The scripts a writer wrote, in the order gnuplot runs them.
using ScriptList = std::vector<const char*>;

// Writes the scripts of a measurement run and runs gnuplot on those that
// were written. With -g gnuplot runs on copies of them that draw into a
// private directory (gnuplot_picture.h); each whole picture is then put in
// place and named, any other is said not to be made. 0; 50 when a script
// could not be written (gnuplot is not run on it) or a picture not made.
// The scripts draw the files of the plan's stations, the pictures get the
// plan's names.
Status plot_measurements(const OutputPlan& plan, MeasurementState& state,
                         const StationResult& last_station);

// Whether gnuplot can draw on the screen here. Where it cannot (no
// display), says so in one line on standard output that names the
// directory holding the scripts and ends with advice, and answers false.
bool screen_plot_possible(const char* advice);

// Runs gnuplot on each script in turn, waiting for each to end. With
// wait_for_console gnuplot stays for the user ("-") after drawing on the
// screen. Problems are reported in one line; the run's status does not
// change.
void run_gnuplot(const ScriptList& scripts, bool wait_for_console);

// Makes the GIF directory (-k) and its parents when it is missing, before
// anything is measured; false after a message when it cannot be made.
bool make_gif_directory(const OutputPlan& plan);

// Opens one of the tool's own files in the current directory (a script,
// the replot's listing) to replace it. A link or a special file in its place
// is refused, so nothing outside the current directory is written and
// nothing waits on a FIFO. False after a message.
bool open_own_file(OutputFile& file, const char* name);
// Completes such a file; false after a message.
bool commit_own_file(OutputFile& file, const char* name);
