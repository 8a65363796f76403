// hushreport: verdicts from saved hushmeter measurement files.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "interruption.h"
#include "out_of_memory.h"
#include "report_driver.h"
#include "standard_streams.h"

int main(int argc, char** argv) {
    install_out_of_memory_handler();
    // before anything is opened: no file may take a closed stream's place,
    // and a report that can only go to the null device is no report
    if (open_standard_streams().output_was_closed) {
        std::fprintf(stderr,
                     "hushreport: standard output is closed: the report cannot be written\n");
        return kReportUnusable;
    }
    // SIGINT, SIGTERM and SIGHUP only note the signal: the report stops
    // reading, ends gnuplot, drops its private directory and exits with 128
    // + the signal's number. SIGPIPE is ignored: a reader that went away is
    // a report that could not be written (2), not a death by signal.
    install_interruption_handlers();
    int exit_code = kReportUnusable;
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        exit_code = run_report(args);
    } catch (const std::bad_alloc&) {
        std::fputs(kOutOfMemoryMessage, stderr);
        exit_code = kReportUnusable;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "hushreport: the report cannot be made: %s\n", error.what());
        exit_code = kReportUnusable;
    }
    if (interruption_signal() != 0) {
        report_interruption();
        return interruption_exit_code();
    }
    return exit_code;
}
