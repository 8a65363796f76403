// Running out of memory (a memory limit, ulimit -v) ends the report with a
// message and exit code 2, never with an abort. Memory set aside at the
// start is given back when an allocation first fails, so that the failure
// can be thrown and the run unwound (gnuplot ended, the private directory
// removed) up to main, which says so; should memory fail again on the way,
// the message is written and the process ends at once with 2.
#pragma once

// The message, for main to print when the failure reaches it.
extern const char* const kOutOfMemoryMessage;

// Sets the memory aside and installs the handler; once, first thing in main.
void install_out_of_memory_handler();
