/*
 * Starts args[0] directly with posix_spawnp, passing the caller's environment, then blocks in
 * waitpid until it ends. If the spawn fails, started stays false and error holds the reason; if
 * the wait fails, started is true but exit_code stays -1.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "run_program.h"

extern char** environ;

ProgramResult run_program(const std::vector<std::string>& args) {
    ProgramResult result;
    if (args.empty()) {
        result.error = "no program";
        return result;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        result.error = std::strerror(spawned);
        return result;
    }
    result.started = true;
    int status = 0;
    // A signal only interrupts the wait, so it is restarted; any other failure returns at once.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.error = std::strerror(errno);
            return result;
        }
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}
