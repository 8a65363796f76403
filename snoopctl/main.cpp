#include "run_driver.h"
#include "status.h"

int main(int argc, char* argv[]) {
    return exit_code_of(run_snoopctl(argc, argv));
}
