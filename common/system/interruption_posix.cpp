#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "interruption.h"

namespace {

constexpr std::initializer_list<int> kHandledSignals = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t received_signal = 0;
// The self-pipe: the handler writes a byte to wake a wait that watches it.
int wake_pipe[2] = {-1, -1};

extern "C" void note_signal(int signal_number) {
    if (received_signal == 0) {
        received_signal = signal_number;
    }
    if (wake_pipe[1] >= 0) {
        const int saved_errno = errno;
        const char byte = 1;
        // a full pipe is awake already
        [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
        errno = saved_errno;
    }
}

}  // namespace

void install_interruption_handlers() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe[0] = wake_pipe[1] = -1;  // waits then look at the note in slices
    }
    struct sigaction action {};
    action.sa_handler = note_signal;
    // while one signal is noted, the others wait: the first one decides
    sigemptyset(&action.sa_mask);
    for (int signal_number : kHandledSignals) {
        sigaddset(&action.sa_mask, signal_number);
    }
    action.sa_flags = 0;  // no restart: a blocking read or wait returns at once
    for (int signal_number : kHandledSignals) {
        sigaction(signal_number, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

int interruption_signal() {
    return received_signal;
}

bool wait_for_input(std::FILE* in) {
#ifdef __GLIBC__
    if (in->_IO_read_ptr < in->_IO_read_end) {
        return interruption_signal() == 0;  // a line read ahead is waiting
    }
#endif
    const int fd = fileno(in);
    if (fd < 0) {
        return interruption_signal() == 0;  // a stream in memory is always ready
    }
    for (;;) {
        if (interruption_signal() != 0) {
            return false;
        }
        pollfd watched[2] = {{fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        if (poll(watched, 2, wake_pipe[0] < 0 ? 100 : -1) > 0 && watched[0].revents != 0) {
            return interruption_signal() == 0;
        }
    }
}

int interruption_descriptor() {
    return wake_pipe[0];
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
