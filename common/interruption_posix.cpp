#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "interruption.h"

namespace {

constexpr Status kInterruptedBase = 0x7F000000u;

volatile std::sig_atomic_t received_signal = 0;

extern "C" void note_signal(int signal_number) {
    if (received_signal == 0) {
        received_signal = signal_number;
    }
}

const char* name_of(int signal_number) {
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

Status interruption_status() {
    const int signal_number = received_signal;
    return signal_number == 0 ? kStatusOk : kInterruptedBase + static_cast<Status>(signal_number);
}

bool is_interruption(Status status) {
    return status > kInterruptedBase && status < kInterruptedBase + 128;
}

int interruption_exit_code(Status status) {
    return 128 + static_cast<int>(status - kInterruptedBase);
}

void report_interruption(Status status) {
    std::fflush(stdout);
    std::fprintf(stderr, "\n(!) interrupted by %s: the run was stopped and cleaned up\n",
                 name_of(static_cast<int>(status - kInterruptedBase)));
}
