#include <windows.h>

#include <atomic>
#include <csignal>

#include "interruption.h"

namespace {

// The console's close, log-off and shut-down events count as a hang-up.
constexpr int kHangUp = 1;
// How long the close of the console may keep the process alive for the
// clean-up (the system ends it after about five seconds).
constexpr DWORD kCloseGraceMs = 4500;

std::atomic<int> received_signal{0};
// Set with the note, so that a wait for a started program can watch it.
HANDLE interrupted_event = nullptr;

// Runs on a thread of its own: it only notes the event.
BOOL WINAPI note_console_event(DWORD event) {
    int number = 0;
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            number = SIGINT;
            break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            number = kHangUp;
            break;
        default:
            return FALSE;
    }
    int none = 0;
    received_signal.compare_exchange_strong(none, number);  // the first event decides
    if (interrupted_event != nullptr) {
        SetEvent(interrupted_event);
    }
    if (number == kHangUp) {
        // returning lets the system end the process at once: give the run's
        // clean-up the time it has; the main thread exits when it is done
        Sleep(kCloseGraceMs);
    }
    return TRUE;
}

}  // namespace

void install_interruption_handlers() {
    if (interrupted_event == nullptr) {
        interrupted_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    SetConsoleCtrlHandler(note_console_event, TRUE);
}

bool wait_for_input(std::FILE* in) {
    (void)in;  // a console event ends a blocked console read by itself
    return received_signal.load() == 0;
}

void* interruption_event() {
    return interrupted_event;
}

int interruption_signal() {
    return received_signal.load();
}

const char* interruption_name(int signal_number) {
    switch (signal_number) {
        case SIGINT:
            return "Ctrl-C";
        case kHangUp:
            return "the console closing";
        default:
            return "a signal";
    }
}
