// hushreport: verdicts from saved hushmeter measurement files.
#include <cstdio>
#include <string>
#include <vector>

#include "report_driver.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Started with a standard stream closed, the first file opened would take
// its descriptor, and the report would be written into a picture's script:
// the null device takes the place. False when standard output was closed.
bool keep_standard_descriptors_open() {
    bool output_open = true;
#ifndef _WIN32
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1) {
            output_open = output_open && fd != 1;
            const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
#endif
    return output_open;
}

}  // namespace

int main(int argc, char** argv) {
    if (!keep_standard_descriptors_open()) {
        std::fprintf(stderr,
                     "hushreport: standard output is closed: the report cannot be written\n");
        return kReportUnusable;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    return run_report(args);
}
