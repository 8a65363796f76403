#include <cstdio>

#include "interruption.h"
#include "run_driver.h"
#include "standard_streams.h"
#include "status.h"

int main(int argc, char* argv[]) {
    // before anything is opened: no file may take a closed stream's place
    const StandardStreams streams = open_standard_streams();
    // Standard output unbuffered: whatever it shows is out before the next
    // message on standard error, so a log of both (> log 2>&1) reads in the
    // order things happened.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    install_interruption_handlers();
    Status status = run_snoopctl(argc, argv);
    // a signal noted at any time, the clean-up included, decides the exit
    // code once the clean-up has run; the status never stands for one
    if (interruption_signal() != 0) {
        report_interruption();
        return interruption_exit_code();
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
