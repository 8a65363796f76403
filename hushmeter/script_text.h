// The text of the gnuplot scripts: every line the measurement's scripts and
// the replot's scripts hold, in one place. The scripts are put together from
// these pieces (plot_scripts.cpp, replot.cpp); a script of either stays
// byte for byte what users and their own tools have always read.
#pragma once

#include <cstdint>
#include <string>

#include "hw_tables.h"

// What a script's title says of the station's chip.
struct ChipTitle {
    std::string chip_name;  // chip_name_of, or the band's
    std::string version;    // "a.b.c" (the replot: as the file's header gives it)
    std::string hardware;   // the band-plan name (hw_name_of)
};

// The title line of a single-station run's frequency script; clipped adds
// the warning that the station's samples were clipped.
std::string station_frequency_title(const std::string& mac_text, const ChipTitle& chip,
                                    const std::string& role, bool clipped);
// The title line of a single-station run's time script.
std::string station_time_title(const std::string& mac_text, const ChipTitle& chip,
                               const std::string& role);
// The title lines of the scripts with one curve per station (a network run,
// the replot).
std::string network_frequency_title(const ChipTitle& chip);
std::string network_time_title(const ChipTitle& chip);

// The frequency script's lines after its title, up to the plot command.
std::string frequency_axes(const Band& band, int32_t freq_offset);
// The time script's lines after its title, up to the plot command.
std::string time_axes();

// The lines that make gnuplot draw a GIF picture (-g) instead of showing a
// window, before the plot command; picture as gnuplot_quoted_name gives it.
std::string gif_output_lines(const std::string& quoted_picture);

// The plot commands of a single-station run (file names quoted, see
// gnuplot_quoted_name), each a whole line.
std::string station_spectrum_plot(const std::string& quoted_file, int32_t mask);
std::string station_samples_plot(const std::string& quoted_file);

// The plot commands with one curve per file: the first curve opens the
// command (the frequency script's after the mask line), each other one
// follows it; the caller ends the line. The measurement's network scripts and
// the replot's have always spaced their curves a little differently: each
// keeps its own spacing.
enum class CurveSpacing { kNetworkRun, kReplot };
std::string spectrum_curve(CurveSpacing spacing, bool first, int32_t mask,
                           const std::string& quoted_file, const std::string& quoted_title);
std::string samples_curve(CurveSpacing spacing, bool first, const std::string& quoted_file,
                          const std::string& quoted_title);
