// Ctrl-C, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break, and the
// console closing, which counts as SIGHUP): the handler only notes the signal; the tools
// look at the note at safe points between device calls, end what they
// started (noise measurement, connections, temporary files) and exit with
// 128 + the signal number.
#pragma once

#include "status.h"

// Installs the handlers, and ignores SIGPIPE so that a closed console makes
// writes fail instead of ending the process in the middle of a measurement.
void install_interruption_handlers();

// The signal that asked the run to stop, or 0.
int interruption_signal();
// How the user knows the signal ("SIGINT"; "Ctrl-C" on a Windows console).
const char* interruption_name(int signal_number);

// kStatusOk, or the status of an interrupted run.
Status interruption_status();
bool is_interruption(Status status);
// The exit code of an interruption status: 128 + the signal number.
int interruption_exit_code(Status status);

// Prints the one line that says the run was interrupted and cleaned up.
void report_interruption(Status status);
