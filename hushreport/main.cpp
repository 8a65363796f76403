// hushreport: verdicts from saved hushmeter measurement files.
#include <string>
#include <vector>

#include "report_driver.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return run_report(args);
}
