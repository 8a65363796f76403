#include "interruption.h"
#include "run_driver.h"
#include "status.h"

int main(int argc, char* argv[]) {
    install_interruption_handlers();
    const Status status = run_snoopctl(argc, argv);
    if (is_interruption(status)) {
        report_interruption(status);
    }
    return exit_code_of(status);
}
