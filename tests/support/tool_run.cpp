/*
 * Runs one program in a child process through posix_spawn, connecting its standard input, output
 * and error to pipes. The child gets a filtered environment, an optional working directory,
 * optional redirections to files and an optional file size limit. A single poll loop then writes
 * the input and collects both outputs until both output pipes close or the deadline passes; on
 * timeout the child is killed. The child is always reaped, and the while_running thread is joined
 * only after the child has ended. Failure to create pipes, to add the chdir action or to spawn
 * throws std::runtime_error.
 */
#include "tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace {

// Drops every LINKAPI_* and VIRTUAL_TIME_* variable, LD_PRELOAD, and any name that call.env sets,
// then appends call.env in the map's name order. An entry without '=' uses its whole text as the
// name.
std::vector<std::string> environment_for(const ToolCall& call) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        // the test decides everything the simulator and the sleep recorder see
        if (name.rfind("LINKAPI_", 0) == 0 || name.rfind("VIRTUAL_TIME_", 0) == 0 ||
            name == "LD_PRELOAD" || call.env.count(name) != 0) {
            continue;
        }
        env.push_back(text);
    }
    for (const auto& [name, value] : call.env) {
        env.push_back(name + "=" + value);
    }
    return env;
}

// The pointers point into texts, so texts must stay alive and unchanged until the spawn. The
// trailing nullptr ends the list, as argv and envp require.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// posix_spawn and its file-action calls return an error number instead of setting errno, so that
// number is passed to strerror.
void check(int result, const char* what) {
    if (result != 0) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(result));
    }
}

}  // namespace

ToolRun run_tool(const ToolCall& call) {
    // a tool that ends before reading all its input must not end the test
    static const bool sigpipe_ignored = (signal(SIGPIPE, SIG_IGN), true);
    (void)sigpipe_ignored;
    // O_CLOEXEC keeps the parent's pipe ends out of the child. The dup2 copies onto 0, 1 and 2 do
    // not carry that flag, so the child keeps them.
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
        pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions,
                                     call.merge_error_into_output ? out_pipe[1] : err_pipe[1], 2);
    // File actions run in order, so closing and reopening fd 1 or 2 here replaces the pipe
    // duplicated onto it above. An empty path leaves the descriptor closed.
    for (const auto& [fd, path] :
         {std::pair{1, &call.output_path}, std::pair{2, &call.error_path}}) {
        if (!*path) {
            continue;
        }
        posix_spawn_file_actions_addclose(&actions, fd);
        if (!(*path)->empty()) {
            posix_spawn_file_actions_addopen(&actions, fd, (*path)->c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0644);
        }
    }
    if (!call.directory.empty()) {
        check(posix_spawn_file_actions_addchdir_np(&actions, call.directory.c_str()), "chdir");
    }
    // argv[0] is argv0 when it is set, otherwise the program path.
    std::vector<std::string> args{call.argv0.value_or(call.program)};
    args.insert(args.end(), call.args.begin(), call.args.end());
    std::vector<std::string> env = environment_for(call);
    auto argv = pointers_to(args);
    auto envp = pointers_to(env);

    pid_t pid = 0;
    // A file size limit is inherited: set it around the spawn, with SIGXFSZ
    // ignored so that a write past it fails instead of ending the tool.
    rlimit saved_limit{};
    // The limit and the ignored SIGXFSZ carry through the spawn. The test process gets its own
    // limit back afterwards, but SIGXFSZ stays ignored in it.
    getrlimit(RLIMIT_FSIZE, &saved_limit);
    if (call.file_size_limit) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_limit;
        limit.rlim_cur = static_cast<rlim_t>(*call.file_size_limit);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    const int spawned =
        posix_spawn(&pid, call.program.c_str(), &actions, nullptr, argv.data(), envp.data());
    if (call.file_size_limit) {
        setrlimit(RLIMIT_FSIZE, &saved_limit);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends so that its reads see end of file once the tool closes
    // its own ends.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    check(spawned, ("spawn " + call.program).c_str());

    std::thread helper;
    if (call.while_running) {
        // The helper receives the pid. It is joined only after waitpid.
        helper = std::thread(call.while_running, pid);
    }
    ToolRun run;
    std::string input = call.input.value_or("");
    std::size_t input_sent = 0;
    int in_fd = in_pipe[1];
    // With input set to "", in_fd stays open and is never written, because input_sent (0) is never
    // below input.size() (0). It is closed only after the loop ends.
    if (!call.input) {
        close(in_fd);  // nothing to say: the tool sees its input end
        in_fd = -1;
    } else {
        // Non-blocking writes return partial counts instead of stalling the loop while the tool's
        // output fills its pipe.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(call.timeout_seconds);
    while (out_fd >= 0 || err_fd >= 0) {
        // an empty input stays open, unanswered, until the tool ends
        const int writable = input_sent < input.size() ? in_fd : -1;
        pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {writable, POLLOUT, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // A killed tool is still reaped below, so run.signal becomes SIGKILL and exit_code stays
        // -1.
        if (left <= 0) {
            run.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // Each wait is capped at one second, so the deadline is checked at least that often. With
        // 250 ms left, poll waits 250 ms.
        if (poll(fds, 3, static_cast<int>(std::min<long long>(left, 1000))) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? out_fd : err_fd;
            // POLLHUP and POLLERR count as readable, so a closed pipe reads 0 and is closed. A
            // read interrupted by a signal (EINTR) is retried on the next round.
            if (fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[65536];
                const ssize_t got = read(fd, buffer, sizeof buffer);
                if (got > 0) {
                    (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(got));
                } else if (got == 0 || errno != EINTR) {
                    close(fd);
                    fd = -1;
                }
            }
        }
        if (writable >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t sent = write(in_fd, input.data() + input_sent, input.size() - input_sent);
            if (sent > 0) {
                input_sent += static_cast<std::size_t>(sent);
            }
            // SIGPIPE is ignored, so a tool that has stopped reading makes write fail, and the
            // input is closed. The input is also closed once it is all sent, so the tool sees end
            // of file.
            if (sent < 0 || input_sent == input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
    }
    // Closes whatever the loop left open: after a timeout, after a poll error, or the unanswered
    // empty input.
    for (int fd : {in_fd, out_fd, err_fd}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (helper.joinable()) {
        helper.join();
    }
    // When the tool was ended by a signal, exit_code stays -1.
    if (WIFEXITED(wait_status)) {
        run.exit_code = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        run.signal = WTERMSIG(wait_status);
    }
    return run;
}
