/*
 * Turns the noted signal into the failure status a step stops with, the run's exit code, and the
 * one line that reports the interruption.
 */
#include "interruption.h"

#include <cstdio>

Status interruption_status() {
    return interruption_signal() == 0 ? kStatusOk : kStatusFailure;
}

int interruption_exit_code() {
    return 128 + interruption_signal();
}

int run_exit_code(Status status) {
    if (interruption_signal() != 0) {
        return interruption_exit_code();
    }
#ifdef _WIN32
    return exit_code_of(status);
#else
    // Only the low 8 bits reach the parent: a status code of 257 shows as 1.
    return exit_code_of(status) & 0xFF;  // what the parent sees of it
#endif
}

void report_interruption() {
    // Flushed first, so the report follows what stdout already printed.
    std::fflush(stdout);
    std::fprintf(stderr, "\n(!) interrupted by %s: the run was stopped and cleaned up\n",
                 interruption_name(interruption_signal()));
}
