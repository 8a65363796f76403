// Ctrl-C, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break, and the
// console closing, which counts as SIGHUP): the handler only notes the
// first signal; the tools look at the note at safe points between device
// calls, end what they started (noise measurement, connections, temporary
// files) and exit with 128 + the signal number.
//
// The note is kept apart from the statuses: any status value can come from
// the device library, so no status ever stands for an interruption. A step
// that stops for a signal answers a failure status; whether the run was
// interrupted is read from the note alone.
#pragma once

#include <cstdio>

#include "status.h"

// Installs the handlers (each blocks the others while it runs, so the first
// signal is the one noted), and ignores SIGPIPE so that a closed console
// makes writes fail instead of ending the process in the middle of a
// measurement.
void install_interruption_handlers();

// The signal that asked the run to stop first, or 0.
int interruption_signal();
// How the user knows the signal ("SIGINT"; "Ctrl-C" on a Windows console).
const char* interruption_name(int signal_number);

// kStatusOk, or the failure status with which a step stops once the run has
// been interrupted (its value means nothing more than "stop").
Status interruption_status();
// 128 + the number of the signal noted.
int interruption_exit_code();

// The exit status a run that ends with status has: 128 + the signal once
// one was noted, else exit_code_of(status) as the system passes it on (on
// POSIX systems its low 8 bits).
int run_exit_code(Status status);

// Prints the one line that says the run was interrupted and cleaned up.
void report_interruption();

// Waits until in has something to read (true) or the run is interrupted
// (false), whichever comes first.
bool wait_for_input(std::FILE* in);

#ifdef _WIN32
// A manual-reset event that is set once the run is interrupted.
void* interruption_event();
#else
// A descriptor that becomes readable once the run is interrupted, so that a
// wait can watch it together with what it waits for.
int interruption_descriptor();
#endif
