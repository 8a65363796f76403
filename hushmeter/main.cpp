#include <cstdio>

#include "interruption.h"
#include "run_driver.h"
#include "standard_streams.h"
#include "status.h"

int main(int argc, char* argv[]) {
    // before anything is opened: no file may take a closed stream's place.
    // The files hold the result, so a lost console changes nothing else.
    (void)open_standard_streams();
    // Standard output unbuffered: whatever it shows is out before the next
    // message on standard error, so a log of both (> log 2>&1) reads in the
    // order things happened.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    install_interruption_handlers();
    const Status status = run_hushmeter(argc, argv);
    // a signal noted at any time, the clean-up included, decides the exit
    // code once the clean-up has run; the status never stands for one
    if (interruption_signal() != 0) {
        report_interruption();
    }
    return run_exit_code(status);
}
