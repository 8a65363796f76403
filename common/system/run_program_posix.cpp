#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "interruption.h"
#include "run_program.h"

extern char** environ;

namespace {

// Without a process descriptor (an older kernel) the wait looks at the
// child in slices of this length.
constexpr int kSliceMs = 50;

// A descriptor that becomes readable when the child ends, or -1.
int process_descriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

// Collects the child if it has ended: true then, with its wait status.
bool collect(pid_t pid, int& status) {
    for (;;) {
        const pid_t answer = waitpid(pid, &status, WNOHANG);
        if (answer == pid) {
            return true;
        }
        if (answer < 0 && errno == EINTR) {
            continue;
        }
        // still running, or it cannot be waited for (then nothing will end it)
        return answer < 0;
    }
}

// Waits until the child ends (true) or, with watch_interruption, until the
// run is interrupted (false); at most timeout_ms when that is not negative.
bool wait_for_child(pid_t pid, int pidfd, int& status, bool watch_interruption, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (collect(pid, status)) {
            return true;
        }
        if (watch_interruption && interruption_signal() != 0) {
            return false;
        }
        int wait_ms = pidfd >= 0 ? -1 : kSliceMs;
        if (timeout_ms >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                return false;
            }
            wait_ms = wait_ms < 0 ? static_cast<int>(left)
                                  : static_cast<int>(std::min<long long>(wait_ms, left));
        }
        const int wake = watch_interruption ? interruption_descriptor() : -1;
        if (wake < 0 && pidfd < 0 && wait_ms < 0) {
            wait_ms = kSliceMs;
        }
        pollfd watched[2] = {{pidfd, POLLIN, 0}, {wake, POLLIN, 0}};
        poll(watched, 2, wait_ms);  // EINTR: a signal; the loop looks again
    }
}

// Ends a child that the run no longer waits for: politely, then for good.
void end_child(pid_t pid, int pidfd, int& status) {
    kill(pid, SIGTERM);
    if (wait_for_child(pid, pidfd, status, false, static_cast<int>(kProgramGraceMs))) {
        return;
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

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
    // the program starts with the signals as a new program has them: none
    // blocked, and a broken pipe ending it as usual (the tool ignores it)
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, args[0].c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        result.error = std::strerror(spawned);
        return result;
    }
    result.started = true;
    const int pidfd = process_descriptor(pid);
    int status = 0;
    if (!wait_for_child(pid, pidfd, status, true, -1)) {
        result.interrupted = true;
        end_child(pid, pidfd, status);
    }
    if (pidfd >= 0) {
        close(pidfd);
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}
