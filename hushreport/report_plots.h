// Pictures of the report, drawn by gnuplot into a directory: per station
// its spectrum with the mask, the band and the interferers; per file of
// several records a waterfall; per station of a comparison both visits.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "record_report.h"
#include "station_compare.h"

// Each picture is a PNG where gnuplot has its PNG terminal, else a GIF.
// gnuplot is started directly (no shell); file names and texts from the
// files reach it as arguments, never inside the script's text. gnuplot
// draws into a private directory; a whole picture is put in place as the
// tools' other files are (gnuplot_picture.h). Problems are reported on
// standard error. A missing picture directory is made. When the run is
// interrupted, gnuplot is ended, nothing more is drawn and no picture is
// put in place; the private directory goes with the object.

// What gnuplot draws: a PNG (or GIF) file for --plot, or SVG text for the
// page (html_page.h), from the same script but for the terminal.
enum class PictureKind { kRaster, kSvg };

// How many records of a file a waterfall shows at most: the last ones (a
// picture has no more rows to give them).
constexpr std::size_t kWaterfallRecords = 1000;

// The pictures of a report: per station its last judged record's spectrum
// with the mask, the band and the interferers; per station of a file of
// several records a waterfall, gathered while the file is read and kept
// aside in the private directory, so that memory does not grow with the
// records.
class ReportPictures {
public:
    // mirror: the pictures show the lines above half the sampling rate too
    ReportPictures(std::string directory, bool mirror);
    ~ReportPictures();
    ReportPictures(const ReportPictures&) = delete;
    ReportPictures& operator=(const ReportPictures&) = delete;

    // A judged record of the file being read.
    void add_record(const RecordReport& report);
    // The file being read has ended: the waterfalls of its stations wait.
    void end_file();
    // The records added so far are dropped (the reading starts over).
    void start_over();
    // Draws the picture of each station (stations: its last judged record),
    // then the waterfalls; the pictures made are added to pictures. False
    // when a picture could not be made: the directory cannot be used,
    // gnuplot cannot be started or failed, a picture was cut off or could
    // not be put in place, or the run was interrupted.
    bool draw(const std::vector<const RecordReport*>& stations, std::vector<std::string>& pictures);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Per station of a comparison, both visits in one picture; as above.
bool draw_compare_pictures(const std::string& directory,
                           const std::vector<StationComparison>& stations,
                           std::vector<std::string>& pictures, bool mirror);

// Each station's picture (stations: its last judged record) as --plot draws
// it, as SVG text for the page, drawn in a private directory and placed
// nowhere: one per station, "" where none could be made (said on standard
// error). False when a picture could not be made or the run was
// interrupted.
bool draw_station_svgs(const std::vector<const RecordReport*>& stations, bool mirror,
                       std::vector<std::string>& svgs);
// Per station of a comparison compared on both visits, both in one
// picture as SVG text, as above; "" for a station not compared.
bool draw_compare_svgs(const std::vector<StationComparison>& stations, bool mirror,
                       std::vector<std::string>& svgs);
