// Pictures of the report, drawn by gnuplot into a directory: per station
// its spectrum with the mask, the band and the interferers; per file of
// several records a waterfall; per station of a comparison both visits.
#pragma once

#include <string>
#include <vector>

#include "record_analysis.h"
#include "station_compare.h"

// Each picture is a PNG where gnuplot has its PNG terminal, else a GIF.
// gnuplot is started directly (no shell); file names and texts from the
// files reach it as arguments, never inside the script's text. gnuplot
// draws into a private directory; a whole picture is put in place as the
// tools' other files are (gnuplot_picture.h). Returns the pictures made;
// problems are reported on standard error. A missing directory is made.
// False when a picture could not be made: the directory cannot be used,
// gnuplot cannot be started or failed, or a picture was cut off or could
// not be put in place. Records that could not be judged are not drawn.
bool draw_report_pictures(const std::string& directory, const std::vector<RecordReport>& reports,
                          std::vector<std::string>& pictures);
bool draw_compare_pictures(const std::string& directory,
                           const std::vector<StationComparison>& stations,
                           std::vector<std::string>& pictures);
