// Starting another program directly (no shell in between) and waiting for
// it to end.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
    bool started = false;
    int exit_code = -1;  // -1 when it did not end normally
    std::string error;   // why it could not be started
};

// args[0] is looked up on the search path; standard input, output and
// error are the caller's.
ProgramResult run_program(const std::vector<std::string>& args);
