#include "report_driver.h"

#include <algorithm>
#include <cstdio>

#include "colour_choice.h"
#include "printable_text.h"
#include "report_command_line.h"
#include "report_output.h"
#include "report_plots.h"
#include "station_compare.h"
#include "version_text.h"

namespace {

void report_skipped(const std::vector<SkippedFile>& skipped, std::size_t from) {
    for (std::size_t i = from; i < skipped.size(); ++i) {
        std::fprintf(stderr, "hushreport: skipped %s: %s\n",
                     printable_text(skipped[i].file).c_str(),
                     printable_text(skipped[i].reason).c_str());
    }
}

// Reads and analyses one side; false after a message when it gave nothing
// at all (no record, and no file that could have held one).
bool read_side(const std::vector<std::string>& paths, const AnalysisSettings& settings,
               MeasurementSet& set, std::vector<RecordReport>& reports, const char* side) {
    read_measurements(paths, set, block_reading_for(settings));
    reports = analyse_set(set, settings);
    report_skipped(set.skipped, 0);
    if (reports.empty()) {
        std::fprintf(stderr, "hushreport: no spectrum record could be read%s%s\n",
                     side[0] != '\0' ? " from " : "", side);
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
    context.colour = options.format == OutputFormat::kTable && standard_output_wants_colours();
    context.csv_rows = options.csv_rows;
    context.json_lines = options.json_lines;

    if (!options.compare) {
        MeasurementSet set;
        std::vector<RecordReport> reports;
        if (!read_side(options.paths, options.settings, set, reports, "")) {
            return kReportUnusable;
        }
        context.skipped = set.skipped;
        bool pictures_made = true;
        if (!options.plot_directory.empty()) {
            pictures_made = draw_report_pictures(options.plot_directory, reports, context.pictures);
        }
        switch (options.format) {
            case OutputFormat::kTable:
                print_report_table(stdout, reports, context);
                break;
            case OutputFormat::kJson:
                print_report_json(stdout, reports, context);
                break;
            case OutputFormat::kCsv:
                print_report_csv(stdout, reports, context);
                break;
        }
        return final_exit_code(report_exit_code(reports, options.settings), pictures_made);
    }

    MeasurementSet before_set;
    MeasurementSet after_set;
    std::vector<RecordReport> before;
    std::vector<RecordReport> after;
    if (!read_side({options.paths[0]}, options.settings, before_set, before, "BEFORE") ||
        !read_side({options.paths[1]}, options.settings, after_set, after, "AFTER")) {
        return kReportUnusable;
    }
    context.skipped = before_set.skipped;
    context.skipped.insert(context.skipped.end(), after_set.skipped.begin(),
                           after_set.skipped.end());
    const std::vector<StationComparison> stations = compare_stations(before, after);
    bool pictures_made = true;
    if (!options.plot_directory.empty()) {
        pictures_made = draw_compare_pictures(options.plot_directory, stations, context.pictures);
    }
    switch (options.format) {
        case OutputFormat::kTable:
            print_compare_table(stdout, stations, context);
            break;
        case OutputFormat::kJson:
            print_compare_json(stdout, stations, context);
            break;
        case OutputFormat::kCsv:
            print_compare_csv(stdout, stations);
            break;
    }
    // the visit that counts is the later one
    return final_exit_code(report_exit_code(after, options.settings), pictures_made);
}
