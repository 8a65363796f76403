// Runs a tool as a separate process, the way a user or a script would:
// arguments, environment, standard input, and what it printed and answered.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// How long a tool may run before it is taken for hung and killed: longer
// where the tools run under an emulator (set by the build), whose speed
// depends on what else the machine is doing.
#ifndef HPNA_TOOL_TIMEOUT_SECONDS
#define HPNA_TOOL_TIMEOUT_SECONDS 60
#endif

struct ToolCall {
    std::string program;
    std::vector<std::string> args;           // without the program name
    std::map<std::string, std::string> env;  // added to a cleaned copy of ours
    std::optional<std::string> input;        // standard input; none: ended; "": open, unanswered
    std::string directory;                   // working directory; empty: ours
    int timeout_seconds = HPNA_TOOL_TIMEOUT_SECONDS;  // a tool that hangs is killed
    std::optional<std::string> argv0;                 // the name the tool is started under
    std::optional<long long> file_size_limit;
    // Standard output or error into this file instead of the pipe that the
    // test reads ("": closed, as with ">&-").
    std::optional<std::string> output_path;
    std::optional<std::string> error_path;
    bool merge_error_into_output = false;  // one pipe for both, as "> log 2>&1" gives
    // Runs on its own thread while the tool runs (to send it signals).
    std::function<void(pid_t)> while_running;  // bytes any file of the tool may grow to
};

struct ToolRun {
    int exit_code = -1;  // 0..255, or -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    bool timed_out = false;
    std::string out;
    std::string err;
};

ToolRun run_tool(const ToolCall& call);
