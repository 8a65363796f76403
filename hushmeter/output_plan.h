// The files a measurement run writes, named once from its configuration:
// the samples and spectrum files (a network run's one pair per station,
// added once the station table is read), the two gnuplot scripts and the
// two GIF pictures; and the checks of those names, made before any device is
// touched. Every step of the run takes its names from the plan.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mac_address.h"
#include "run_config.h"

// One station's measurement files.
struct StationFiles {
    MacAddress station{};
    std::string samples;
    std::string spectrum;
};

struct OutputPlan {
    bool network = false;       // -n: a samples and a spectrum file per station
    std::string samples_file;   // -t as given
    std::string spectrum_file;  // -f as given
    // A network run's files: these, the names of -t and -f without their
    // extension (file_base_name), with "_<MAC>" added per station.
    std::string samples_base;
    std::string spectrum_base;
    bool scripts = false;       // the two gnuplot scripts are written (no -p)
    bool pictures = false;      // and drawn into GIF pictures (-g)
    std::string gif_directory;  // -k
    // The pictures' names (picture_name), drawn from the file names of a
    // single-station run, from the base names of a network run.
    std::string spectrum_picture;
    std::string samples_picture;
    // The stations measured, in turn, each with its files (plan_stations).
    std::vector<StationFiles> stations;
};

OutputPlan plan_outputs(const RunConfig& config);

// Adds the stations to measure, each with its files: in a network run its
// own "<base>_<MAC>" names, in a single-station run the files of -t and -f.
void plan_stations(OutputPlan& plan, const std::vector<MacAddress>& stations);

// The longest samples or spectrum file name a run writes, a network run's
// "_<MAC>" included, and the longest last component of a picture's name.
constexpr std::size_t kLongestFileName = 255;

// Why the run cannot write the files of its plan, as the whole line to
// show on standard error ("(!) ...\n"); "" when it can. In turn: a name of
// -t, -f or -k that is empty; a file name, or a picture's, longer than
// kLongestFileName; a name that cannot stand in a gnuplot script as the file
// it names; two of the run's files that would land in one file, the second
// replacing (a picture: truncating) the first. In a network run the
// measurement files stand for those of any one station, whose names differ
// only by the address both share.
std::string refusal_of_plan(const OutputPlan& plan);

// Why a network run cannot write the files of its planned stations: two of
// them, or one of them and a script or a picture, that would land in one
// file; "" when none would. Asked again before each station is measured, as
// a link made since the run began may turn one file into another.
std::string refusal_of_station_files(const OutputPlan& plan);
