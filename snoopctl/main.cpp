#include <cstdio>

#include "interruption.h"
#include "run_driver.h"
#include "standard_streams.h"
#include "status.h"

int main(int argc, char* argv[]) {
    // before anything is opened: no file may take a closed stream's place
    const StandardStreams streams = open_standard_streams();
    install_interruption_handlers();
    Status status = run_snoopctl(argc, argv);
    if (is_interruption(status)) {
        report_interruption(status);
    }
    // what is printed is the run's result: output that never arrived is a failure
    const char* error = "";
    if (!standard_output_delivered(streams, error) && status == kStatusOk) {
        std::fprintf(stderr, "(!) standard output could not be written (%s): the output is lost\n",
                     error);
        status = kStatusFailure;
    }
    return exit_code_of(status);
}
