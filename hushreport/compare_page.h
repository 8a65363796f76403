// The page of two visits compared (hushreport --compare BEFORE AFTER --html
// FILE): a summary line, the verdicts before and after, and per station
// both visits side by side: verdicts, margins, the interferers gone, new
// and still there, and one picture of both. Self-contained and escaped as
// the visit page is (html_page.h).
#pragma once

#include <string>
#include <vector>

#include "measurement_records.h"
#include "station_compare.h"
#include "visit_header.h"

struct ComparePageContent {
    VisitHeader visit;  // the later visit's
    std::vector<StationComparison> stations;
    // per station, both visits in one picture as SVG text; empty where
    // there is none (a station not judged on both visits has none)
    std::vector<std::string> pictures;
    std::string picture_problem;  // why a picture that should be there is not
    std::vector<SkippedFile> skipped;
};

// "7 stations: 3 better, 1 worse, 3 the same; after: 5 PASS, 1 MARGINAL, 1
// FAIL; 4 interferers gone, 1 new"
std::string compare_summary_text(const std::vector<StationComparison>& stations);

// The page, whole.
std::string html_compare_page(const ComparePageContent& content);
