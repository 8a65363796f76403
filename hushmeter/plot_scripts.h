// The gnuplot scripts of a measurement run, and running gnuplot on them.
#pragma once

#include <string>
#include <vector>

#include "hw_profile.h"
#include "mac_address.h"
#include "noise_capture.h"
#include "run_config.h"

constexpr const char* kFrequencyScript = "freqdomainscript.txt";
constexpr const char* kTimeScript = "timedomainscript.txt";

// Both scripts of a single-station run, into the current directory.
// A script that cannot be written is reported; the run goes on.
void write_station_plot_scripts(const RunConfig& config, MeasurementState& state,
                                const StationResult& station);

// Both scripts of a network run: one curve per station of the list.
void write_network_plot_scripts(const RunConfig& config, MeasurementState& state,
                                const StationResult& last_station,
                                const std::vector<MacAddress>& stations);

// Whether gnuplot can draw on the screen here. Where it cannot (no
// display), says so in one line on standard output that names the
// directory holding the scripts and ends with advice, and answers false.
bool screen_plot_possible(const char* advice);

// Runs gnuplot on the frequency script, then on the time script, waiting
// for each to end. With wait_for_console gnuplot stays for the user ("-")
// after drawing on the screen. Problems are reported in one line; the run's
// status does not change.
void run_gnuplot(bool wait_for_console);

// A name as gnuplot must read it inside single quotes to open that same
// file: quotes doubled, and "./" before a name that gnuplot would take as a
// command ("<..." to read from, "|..." to write to).
std::string gnuplot_quoted_name(const std::string& name);

// Whether a name can stand in a script at all (no line breaks or NULs).
bool usable_in_script(const std::string& name);
