/*
 * Parses hushreport's arguments into ReportOptions and prints its usage text. Each argument is
 * either a path or an option. Long options may carry their value after '=' or in the next
 * argument, and flags refuse a value. Format flags are gathered during the loop and checked
 * against each other only after it, so the order of options does not affect those checks. Every
 * failure writes one message to stderr and returns false.
 */
#include "report_command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "printable_text.h"

namespace {

// Accepts the text only when strtod consumed all of it and gave a finite number from 0 to 200:
// "12dB" stops at 'd' and is refused, "nan" parses but is not finite, and "1e400" sets errno. On
// refusal value is left untouched.
bool decibels(const std::string& option, const std::string& text, double& value) {
    char* end = nullptr;
    // strtod sets errno only on error, so a stale value from an earlier call must be cleared
    // first.
    errno = 0;
    const double number = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || !std::isfinite(number) ||
        number < 0 || number > 200) {
        std::fprintf(stderr, "hushreport: %s needs a number of dB from 0 to 200, not \"%s\"\n",
                     option.c_str(), printable_text(text).c_str());
        return false;
    }
    value = number;
    return true;
}

}  // namespace

// The defaults shown, 10 and 3, match those of AnalysisSettings.
void print_report_usage(std::FILE* out) {
    std::fprintf(out,
                 "usage: hushreport [options] FILE|DIRECTORY...\n"
                 "       hushreport [options] --compare BEFORE AFTER\n"
                 "Reports on saved hushmeter measurement files (spectrum and samples files):\n"
                 "per record the band, the mask, the noise floor, the peak, the margin, the\n"
                 "interferers and a verdict: PASS, MARGINAL or FAIL, or why it could not be\n"
                 "judged (INCOMPLETE, MALFORMED, NO SIGNAL, UNREADABLE).\n"
                 "--json               one JSON document (its layout: hushreport(1))\n"
                 "--lines              JSON records carry every judged line: average, max, min\n"
                 "--wide               the table with all its columns, however wide (by\n"
                 "                     default it fits 100 columns)\n"
                 "--csv                one CSV row per record (per station with --compare)\n"
                 "--csv-interferers    one CSV row per interferer\n"
                 "--csv-lines          one CSV row per line of the band: average, max, min, mask\n"
                 "--csv-network        one CSV row per interferer and station seeing it\n"
                 "--no-blocks          judge the averages only; the samples blocks are not\n"
                 "                     looked at one by one (no classes, bursts, max/min)\n"
                 "--compare            BEFORE and AFTER (files or directories) side by side\n"
                 "--plot DIRECTORY     draw pictures into DIRECTORY with gnuplot\n"
                 "--html FILE          the visit page too: one self-contained HTML file\n"
                 "--mirror             the pictures show the lines above half the sampling\n"
                 "                     rate too (the mirror images of those below it)\n"
                 "--threshold DB       height above the local floor that makes an interferer (10)\n"
                 "--warning-margin DB  margins below it are MARGINAL (3)\n"
                 "--strict             a MARGINAL record makes the exit status 1\n"
                 "--help, -h           this text\n"
                 "--version            the version and licence\n"
                 "Exit status: 0 every record judged and passing (MARGINAL included),\n"
                 "1 a record fails (or is MARGINAL, with --strict), 2 bad usage, nothing\n"
                 "judged, or a report or picture asked for could not be made, 3 something\n"
                 "could not be judged and nothing fails, 130, 143 or 129 interrupted by\n"
                 "SIGINT, SIGTERM or SIGHUP.\n");
}

bool parse_report_command_line(const std::vector<std::string>& args, ReportOptions& options) {
    // json and csv record which output families were asked for; their conflict is judged only once
    // all arguments are read.
    bool json = false;
    bool csv = false;
    bool only_paths = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Empty arguments, anything not starting with '-', a lone "-" and every argument after
        // "--" are paths, kept in the order given.
        if (only_paths || arg.empty() || arg[0] != '-' || arg == "-") {
            options.paths.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::string value;
        bool has_value = false;
        // Only arguments starting with "--" are split at the first '=': "--threshold=12" gives the
        // name "--threshold" and the value "12", while "-h=x" stays whole and falls to the
        // unknown-option branch.
        if (const std::size_t equals = arg.find('=');
            arg.starts_with("--") && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            has_value = true;
        }
        // An inline value wins. Otherwise the next argument is consumed whatever it looks like, so
        // "--plot --json" takes "--json" as the directory, and i moves past it.
        const auto take_value = [&]() {
            if (has_value) {
                return true;
            }
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "hushreport: %s needs a value\n", name.c_str());
                return false;
            }
            value = args[++i];
            return true;
        };
        // Any '=' form is refused for flags, even an empty one such as "--json=", because
        // has_value is set whenever '=' is present.
        const auto no_value = [&]() {
            if (has_value) {
                std::fprintf(stderr, "hushreport: %s takes no value\n", name.c_str());
                return false;
            }
            return true;
        };
        if (name == "--") {
            only_paths = true;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--version") {
            // version stays false when --help came earlier, while a --help that comes after
            // --version still sets help.
            options.version = !options.help;  // the first of the two decides
        } else if (name == "--json") {
            json = true;
            if (!no_value()) {
                return false;
            }
        } else if (name == "--csv") {
            csv = true;
            if (!no_value()) {
                return false;
            }
        } else if (name == "--csv-interferers" || name == "--csv-lines" ||
                   name == "--csv-network") {
            const CsvRows rows = name == "--csv-interferers" ? CsvRows::kInterferers
                                 : name == "--csv-lines"     ? CsvRows::kLines
                                                             : CsvRows::kNetwork;
            // The same row kind may be named again, but once a kind other than kRecords is chosen,
            // switching to a different one is refused.
            if (options.csv_rows != CsvRows::kRecords && options.csv_rows != rows) {
                std::fprintf(stderr,
                             "hushreport: one of --csv-interferers, --csv-lines and "
                             "--csv-network at a time\n");
                return false;
            }
            // These count as CSV too, so they clash with --json in the check after the loop.
            csv = true;
            options.csv_rows = rows;
            if (!no_value()) {
                return false;
            }
        } else if (name == "--lines") {
            options.json_lines = true;
            if (!no_value()) {
                return false;
            }
        } else if (name == "--wide") {
            options.wide = true;
            if (!no_value()) {
                return false;
            }
        } else if (name == "--no-blocks") {
            options.settings.block_analysis = false;
            if (!no_value()) {
                return false;
            }
        } else if (name == "--mirror") {
            options.plot_mirror = true;
            if (!no_value()) {
                return false;
            }
        } else if (name == "--strict") {
            options.settings.strict = true;
            if (!no_value()) {
                return false;
            }
        } else if (name == "--compare") {
            options.compare = true;
            if (!no_value()) {
                return false;
            }
        } else if (name == "--plot") {
            if (!take_value()) {
                return false;
            }
            // An empty directory, as from "--plot=", is refused; the path itself is not checked
            // here.
            if (value.empty()) {
                std::fprintf(stderr, "hushreport: --plot needs a directory\n");
                return false;
            }
            options.plot_directory = value;
        } else if (name == "--html") {
            if (!take_value()) {
                return false;
            }
            // Both an empty name and "-" are refused.
            if (value.empty() || value == "-") {
                std::fprintf(stderr, "hushreport: --html needs the name of a file to write\n");
                return false;
            }
            options.html_file = value;
        } else if (name == "--threshold") {
            // take_value short-circuits, so decibels sees a value only when one was found. A
            // refused number leaves the setting's earlier value in place, but the parse still
            // fails.
            if (!take_value() || !decibels(name, value, options.settings.interferer_threshold_db)) {
                return false;
            }
        } else if (name == "--warning-margin") {
            if (!take_value() || !decibels(name, value, options.settings.warning_margin_db)) {
                return false;
            }
        } else {
            std::fprintf(stderr, "hushreport: unknown option %s (try --help)\n",
                         printable_text(arg).c_str());
            return false;
        }
    }
    // Help and version return before any consistency check, so "--help --json --csv" succeeds and
    // no path is needed.
    if (options.help || options.version) {
        return true;
    }
    if (json && csv) {
        std::fprintf(stderr, "hushreport: --json and --csv cannot be used together\n");
        return false;
    }
    // With neither flag the table is chosen; the three row-kind options reach kCsv through csv.
    options.format = json ? OutputFormat::kJson : csv ? OutputFormat::kCsv : OutputFormat::kTable;
    if (options.json_lines && !json) {
        std::fprintf(stderr, "hushreport: --lines goes with --json (--csv-lines gives CSV rows)\n");
        return false;
    }
    if (options.plot_mirror && options.plot_directory.empty()) {
        std::fprintf(stderr,
                     "hushreport: --mirror goes with --plot (it draws the pictures' upper half)\n");
        return false;
    }
    // With --compare only the default record rows are allowed; the three other row kinds are
    // refused.
    if (options.compare && options.csv_rows != CsvRows::kRecords) {
        std::fprintf(stderr,
                     "hushreport: --csv-interferers, --csv-lines and --csv-network cannot be used "
                     "with --compare\n");
        return false;
    }
    // Exactly two paths are needed: "--compare a" or three paths fail here, before the empty-paths
    // check.
    if (options.compare && options.paths.size() != 2) {
        std::fprintf(stderr, "hushreport: --compare needs exactly two paths, BEFORE and AFTER\n");
        return false;
    }
    if (options.paths.empty()) {
        std::fprintf(stderr, "hushreport: no file or directory given (try --help)\n");
        return false;
    }
    return true;
}
