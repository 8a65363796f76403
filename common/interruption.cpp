/*
 * Encodes a noted signal as a Status above 0x7F000000 and turns such a status back into an exit
 * code and a message.
 */
#include "interruption.h"

#include <cstdio>

namespace {

constexpr Status kInterruptedBase = 0x7F000000u;

}  // namespace

Status interruption_status() {
    const int signal_number = interruption_signal();
    return signal_number == 0 ? kStatusOk : kInterruptedBase + static_cast<Status>(signal_number);
}

bool is_interruption(Status status) {
    // SIGINT (2) gives 0x7F000002 and exit code 130. The strict bounds leave out the base itself
    // and anything from base + 128 upward.
    return status > kInterruptedBase && status < kInterruptedBase + 128;
}

int interruption_exit_code(Status status) {
    return 128 + static_cast<int>(status - kInterruptedBase);
}

void report_interruption(Status status) {
    std::fflush(stdout);
    std::fprintf(stderr, "\n(!) interrupted by %s: the run was stopped and cleaned up\n",
                 interruption_name(static_cast<int>(status - kInterruptedBase)));
}
