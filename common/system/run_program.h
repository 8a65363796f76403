// Starting another program directly (no shell in between) and waiting for
// it to end.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
    bool started = false;
    int exit_code = -1;        // -1 when it did not end normally
    bool interrupted = false;  // the run was interrupted and the program ended for it
    std::string error;         // why it could not be started
};

// How long a program that the run's interruption ends may take to go after
// it was asked to, before it is ended without asking.
constexpr unsigned kProgramGraceMs = 1000;

// args[0] is looked up on the search path; standard input, output and
// error are the caller's. When the run is interrupted while the program
// runs, the program is asked to end (SIGTERM; on Windows it has the same
// console event as the tool), ended for good after kProgramGraceMs if it is
// still there, and run_program returns with interrupted set.
ProgramResult run_program(const std::vector<std::string>& args);
