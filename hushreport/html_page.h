// The visit page (hushreport --html FILE): one self-contained HTML file a
// technician attaches to the ticket. The visit's header, a summary (the
// verdicts counted, what to do first), the verdict table, a section per
// station that needs attention (its picture, interferers, hints), the
// passing stations one line each with their pictures folded away, and what
// could not be judged. No script and no outside resource: styles and
// pictures (SVG, drawn as --plot draws them) are inside; every text that
// came from a file or the command line is escaped (html_text.h).
#pragma once

#include <string>
#include <vector>

#include "network_interferers.h"
#include "record_report.h"
#include "visit_header.h"

// The page lists at most this many records or files not judged, and a
// station's section its strongest this many interferers (the other
// outputs have them all): a station's section fits one printed page.
constexpr std::size_t kPageNotJudged = 50;
constexpr std::size_t kPageInterferers = 8;

// What the page needs of the records as they pass by (the stations' own
// records are kept whole elsewhere: station_records.h).
struct PageRecords {
    int records = 0;  // records, and files that gave none
    int not_judged = 0;
    struct NotJudged {
        std::string name;  // "file#2"
        Verdict verdict = Verdict::kIncomplete;
        std::string reason;
    };
    std::vector<NotJudged> listed;  // the first kPageNotJudged
};
void add_page_record(PageRecords& records, const RecordReport& report);

struct PageContent {
    VisitHeader visit;
    AnalysisSettings settings;
    PageRecords records;
    NetworkView network;  // its stations: the last judged record of each
    std::vector<SkippedFile> skipped;
    // per station of network.stations, its picture as SVG text; empty
    // where none was made, and picture_problem says why
    std::vector<std::string> pictures;
    std::string picture_problem;
};

// The page, whole.
std::string html_page(const PageContent& content);
