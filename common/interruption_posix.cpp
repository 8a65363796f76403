/*
 * Records the first SIGINT, SIGTERM or SIGHUP in a sig_atomic_t that the rest of the program polls
 * between device calls, and reports its name.
 */
#include <csignal>
#include <initializer_list>

#include "interruption.h"

namespace {

// sig_atomic_t and volatile let the handler's write be seen by the polling code without tearing.
volatile std::sig_atomic_t received_signal = 0;

extern "C" void note_signal(int signal_number) {
    // Only the first signal is kept, so a second Ctrl-C or a later SIGTERM does not change the
    // status or exit code already due.
    if (received_signal == 0) {
        received_signal = signal_number;
    }
}

}  // namespace

void install_interruption_handlers() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocking read or wait returns at once
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal_number, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

int interruption_signal() {
    return received_signal;
}

const char* interruption_name(int signal_number) {
    switch (signal_number) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}
