#include "interruption.h"

#include <cstdio>

Status interruption_status() {
    return interruption_signal() == 0 ? kStatusOk : kStatusFailure;
}

int interruption_exit_code() {
    return 128 + interruption_signal();
}

void report_interruption() {
    std::fflush(stdout);
    std::fprintf(stderr, "\n(!) interrupted by %s: the run was stopped and cleaned up\n",
                 interruption_name(interruption_signal()));
}
