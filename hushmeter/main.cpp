#include "interruption.h"
#include "run_driver.h"
#include "standard_streams.h"
#include "status.h"

int main(int argc, char* argv[]) {
    // before anything is opened: no file may take a closed stream's place.
    // The files hold the result, so a lost console changes nothing else.
    (void)open_standard_streams();
    install_interruption_handlers();
    const Status status = run_hushmeter(argc, argv);
    if (is_interruption(status)) {
        report_interruption(status);
    }
    return exit_code_of(status);
}
