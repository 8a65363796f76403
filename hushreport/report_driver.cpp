#include "report_driver.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "colour_choice.h"
#include "compare_page.h"
#include "file_system.h"
#include "html_page.h"
#include "interruption.h"
#include "network_interferers.h"
#include "page_file.h"
#include "printable_text.h"
#include "report_command_line.h"
#include "report_plots.h"
#include "report_reading.h"
#include "report_writer.h"
#include "station_compare.h"
#include "station_records.h"
#include "version_text.h"
#include "visit_directories.h"

namespace {

bool interrupted() {
    return interruption_signal() != 0;
}

void report_skipped(const std::vector<SkippedFile>& skipped) {
    for (const SkippedFile& file : skipped) {
        std::fprintf(stderr, "hushreport: skipped %s: %s\n", printable_text(file.file).c_str(),
                     printable_text(file.reason).c_str());
    }
}

// Where a directory named held no measurement of its own but directories
// in it do (one per visit, say), names those instead of the files skipped;
// false when there are none.
bool point_to_visits(const std::vector<std::string>& paths) {
    bool pointed = false;
    for (const std::string& path : paths) {
        if (file_kind(path) != FileKind::kDirectory) {
            continue;
        }
        const std::vector<std::string> visits = directories_with_measurements(path);
        if (visits.empty()) {
            continue;
        }
        std::string names;
        for (const std::string& visit : visits) {
            names += (names.empty() ? "" : ", ") + printable_text(visit);
        }
        std::fprintf(stderr,
                     "hushreport: no measurement in %s itself; the directories in it that hold "
                     "some: %s (name one, or two with --compare)\n",
                     printable_text(path).c_str(), names.c_str());
        pointed = true;
    }
    return pointed;
}

// Reads one side and tells what was skipped; false after a message when it
// gave nothing at all (no record, and no file that could have held one),
// or when the run was interrupted (no message then).
bool read_and_tell(const std::vector<std::string>& paths, const AnalysisSettings& settings,
                   SideReading& side, const ReportTaking& taking, const char* name,
                   std::string& nothing) {
    if (!read_side(paths, settings, side, taking)) {
        return false;
    }
    if (side.reports != 0 || !point_to_visits(paths)) {
        report_skipped(side.skipped);
    }
    if (side.reports == 0) {
        nothing = std::string("no spectrum record could be read") +
                  (name[0] != '\0' ? " from " : "") + name;
        std::fprintf(stderr, "hushreport: %s\n", nothing.c_str());
        return false;
    }
    return true;
}

bool finish_output() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "hushreport: the report cannot be written: standard output failed\n");
        return false;
    }
    return true;
}

// The exit code once the report is out: a picture asked for and not made
// is an error, like a report that could not be written.
int final_exit_code(int verdicts, bool pictures_made) {
    if (!finish_output()) {
        return kReportUnusable;
    }
    if (!pictures_made) {
        std::fprintf(stderr, "hushreport: not every picture could be made\n");
        return kReportUnusable;
    }
    return verdicts;
}

// The writer of the format asked for.
std::unique_ptr<ReportWriter> writer_for(const OutputContext& context) {
    switch (context.format) {
        case OutputFormat::kTable:
            return make_table_writer(context);
        case OutputFormat::kJson:
            return make_json_writer(context);
        case OutputFormat::kCsv:
            return make_csv_writer(context);
    }
    return make_table_writer(context);
}

// Nothing could be judged: a format may still say so (JSON: a document).
int nothing_judged(const OutputContext& context, const char* mode, const std::string& why) {
    if (interrupted()) {
        return kReportUnusable;  // the signal decides the exit code
    }
    writer_for(context)->write_nothing_judged(stdout, mode, why);
    finish_output();
    return kReportUnusable;
}

// The records set aside could not be read back.
bool records_kept(const std::string& problem) {
    if (problem.empty()) {
        return true;
    }
    std::fprintf(stderr,
                 "hushreport: the report cannot be made: its records could not be set aside "
                 "(%s)\n",
                 problem.c_str());
    return false;
}

// Writes a page made (--html); false after a message when it could not be
// written, or was written without every picture.
bool page_written(const std::string& path, const std::string& page, bool pictures_made) {
    if (!write_page_file(path, page)) {
        return false;
    }
    if (!pictures_made) {
        std::fprintf(stderr, "hushreport: the page %s lacks pictures\n",
                     printable_text(path).c_str());
    }
    return pictures_made;
}

// The visit page of a report (--html), each station's picture drawn as
// SVG: made before the report is printed, so that a run interrupted while
// gnuplot draws prints no report and writes no page. pictures_made: false
// when a picture could not be made (the page says so in its place).
std::string visit_page(const ReportOptions& options, const OutputContext& context,
                       const PageRecords& records, const std::vector<const RecordReport*>& stations,
                       bool& pictures_made) {
    PageContent content;
    // the visit's own record, when the measurement keeps one, fills content.visit
    content.settings = options.settings;
    content.records = records;
    content.network = network_view(stations);
    content.skipped = context.skipped;
    pictures_made = draw_station_svgs(stations, options.plot_mirror, content.pictures);
    if (!pictures_made) {
        content.picture_problem = "gnuplot could not draw it (see the report's messages)";
    }
    return html_page(content);
}

int report_on(const ReportOptions& options, OutputContext& context) {
    std::unique_ptr<ReportWriter> writer = writer_for(context);
    std::unique_ptr<ReportPictures> pictures;
    if (!options.plot_directory.empty()) {
        pictures = std::make_unique<ReportPictures>(options.plot_directory, options.plot_mirror);
    }
    SideReading side;
    PageRecords page_records;
    // a reading that starts over drops what was taken
    const auto start_over = [&] {
        writer = writer_for(context);
        page_records = PageRecords();
        if (pictures != nullptr) {
            pictures->start_over();
        }
    };
    const ReportTaking taking{[&](const RecordReport& report) {
                                  writer->add_record(report);
                                  add_page_record(page_records, report);
                              },
                              pictures.get(), false, start_over};
    std::string nothing;
    if (!read_and_tell(options.paths, options.settings, side, taking, "", nothing)) {
        context.skipped = side.skipped;
        return nothing_judged(context, "report", nothing);
    }
    context.skipped = side.skipped;
    if (!records_kept(side.problem.empty() ? writer->problem() : side.problem)) {
        return kReportUnusable;
    }
    const std::vector<const RecordReport*> stations = station_reports(side.stations);
    bool pictures_made = true;
    if (pictures != nullptr) {
        pictures_made = pictures->draw(stations, context.pictures);
    }
    bool page_pictures_made = true;
    const std::string page = options.html_file.empty() ? std::string()
                                                       : visit_page(options, context, page_records,
                                                                    stations, page_pictures_made);
    if (interrupted()) {
        return kReportUnusable;  // the signal decides the exit code
    }
    if (!records_kept(writer->problem())) {
        return kReportUnusable;
    }
    writer->take_history(side.stations);
    writer->write_report(stdout, side.exit, network_view(stations));
    const bool page_made =
        options.html_file.empty() || page_written(options.html_file, page, page_pictures_made);
    const int code = final_exit_code(exit_code_of(side.exit), pictures_made);
    return page_made ? code : kReportUnusable;
}

// The page of two visits compared (--compare --html), made as the visit
// page is.
std::string compare_page(const ReportOptions& options, const OutputContext& context,
                         const std::vector<StationComparison>& stations, bool& pictures_made) {
    ComparePageContent content;
    // the later visit's own record, when the measurement keeps one, fills content.visit
    content.stations = stations;
    content.skipped = context.skipped;
    pictures_made = draw_compare_svgs(stations, options.plot_mirror, content.pictures);
    if (!pictures_made) {
        content.picture_problem = "gnuplot could not draw it (see the report's messages)";
    }
    return html_compare_page(content);
}

// Each station's kept report of one side, for the comparison.
std::vector<RecordReport> kept_reports(const SideReading& side) {
    std::vector<RecordReport> reports;
    for (const RecordReport* report : station_reports(side.stations)) {
        reports.push_back(*report);
    }
    return reports;
}

int compare_visits(const ReportOptions& options, OutputContext& context) {
    SideReading before_side;
    SideReading after_side;
    const ReportTaking taking{nullptr, nullptr, true, nullptr};
    std::string nothing;
    if (!read_and_tell({options.paths[0]}, options.settings, before_side, taking, "BEFORE",
                       nothing) ||
        !read_and_tell({options.paths[1]}, options.settings, after_side, taking, "AFTER",
                       nothing)) {
        context.skipped = before_side.skipped;
        context.skipped.insert(context.skipped.end(), after_side.skipped.begin(),
                               after_side.skipped.end());
        return nothing_judged(context, "compare", nothing);
    }
    if (!records_kept(before_side.problem) || !records_kept(after_side.problem)) {
        return kReportUnusable;
    }
    context.skipped = before_side.skipped;
    context.skipped.insert(context.skipped.end(), after_side.skipped.begin(),
                           after_side.skipped.end());
    const std::vector<RecordReport> before = kept_reports(before_side);
    const std::vector<RecordReport> after = kept_reports(after_side);
    const std::vector<StationComparison> stations = compare_stations(before, after);
    bool pictures_made = true;
    if (!options.plot_directory.empty()) {
        pictures_made = draw_compare_pictures(options.plot_directory, stations, context.pictures,
                                              options.plot_mirror);
    }
    bool page_pictures_made = true;
    const std::string page = options.html_file.empty()
                                 ? std::string()
                                 : compare_page(options, context, stations, page_pictures_made);
    if (interrupted()) {
        return kReportUnusable;  // the signal decides the exit code
    }
    writer_for(context)->write_compare(stdout, stations);
    const bool page_made =
        options.html_file.empty() || page_written(options.html_file, page, page_pictures_made);
    // the visit that counts is the later one
    const int code = final_exit_code(exit_code_of(after_side.exit), pictures_made);
    return page_made ? code : kReportUnusable;
}

}  // namespace

int run_report(const std::vector<std::string>& args) {
    ReportOptions options;
    if (!parse_report_command_line(args, options)) {
        return kReportUnusable;
    }
    if (options.version) {
        return print_version(stdout, "hushreport") ? kReportAllPass : kReportUnusable;
    }
    if (options.help) {
        print_report_usage(stdout);
        return finish_output() ? kReportAllPass : kReportUnusable;
    }
    OutputContext context;
    context.settings = options.settings;
    context.format = options.format;
    context.colour = options.format == OutputFormat::kTable && standard_output_wants_colours();
    context.csv_rows = options.csv_rows;
    context.json_lines = options.json_lines;
    context.wide = options.wide;
    return options.compare ? compare_visits(options, context) : report_on(options, context);
}
