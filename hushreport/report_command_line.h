// The command line of hushreport.
#pragma once

#include <string>
#include <vector>

#include "record_report.h"
#include "report_writer.h"

struct ReportOptions {
    std::vector<std::string> paths;  // files and directories to report on
    bool compare = false;            // paths[0] is BEFORE, paths[1] AFTER
    OutputFormat format = OutputFormat::kTable;
    AnalysisSettings settings;
    std::string plot_directory;            // empty: no pictures
    bool plot_mirror = false;              // --mirror: the pictures' upper half too
    std::string html_file;                 // --html: the visit page; empty: none
    CsvRows csv_rows = CsvRows::kRecords;  // what a CSV row stands for
    bool json_lines = false;               // --lines
    bool wide = false;                     // --wide
    bool help = false;
    bool version = false;  // --version
};

// Reads the arguments (without the program name); false after a message
// on standard error.
bool parse_report_command_line(const std::vector<std::string>& args, ReportOptions& options);

// The usage text.
void print_report_usage(std::FILE* out);
