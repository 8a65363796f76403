// hushreport: verdicts from saved hushmeter measurement files.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "report_driver.h"
#include "standard_streams.h"

int main(int argc, char** argv) {
    // before anything is opened: no file may take a closed stream's place,
    // and a report that can only go to the null device is no report
    if (open_standard_streams().output_was_closed) {
        std::fprintf(stderr,
                     "hushreport: standard output is closed: the report cannot be written\n");
        return kReportUnusable;
    }
#ifdef SIGPIPE
    // a reader that went away is a report that could not be written (2),
    // not a death by signal
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return run_report(args);
}
