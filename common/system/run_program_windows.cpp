#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "file_system.h"
#include "interruption.h"
#include "run_program.h"

namespace {

// The program file that name stands for: a name with a directory part as
// it is; otherwise looked up in the directories of PATH only (never the
// current directory, where a measurement's files lie), with ".exe" added
// when the name has no extension.
std::string find_program(const std::string& name) {
    std::string file = name;
    if (!std::filesystem::path(file).has_extension()) {
        file += ".exe";
    }
    if (name.find_first_of("/\\:") != std::string::npos) {
        return file;
    }
    const char* search_path = std::getenv("PATH");
    std::string directories = search_path == nullptr ? "" : search_path;
    for (std::size_t start = 0; start <= directories.size();) {
        std::size_t end = directories.find(';', start);
        if (end == std::string::npos) {
            end = directories.size();
        }
        std::string directory = directories.substr(start, end - start);
        if (directory.size() >= 2 && directory.front() == '"' && directory.back() == '"') {
            directory = directory.substr(1, directory.size() - 2);
        }
        if (!directory.empty()) {
            const std::string candidate = join_path(directory, file);
            if (file_kind(candidate) == FileKind::kRegular) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

// One argument as the C runtime of the started program splits it back:
// quoted when it holds a blank or a quote, quotes and the backslashes
// before them escaped.
void append_argument(std::string& line, const std::string& argument) {
    if (!line.empty()) {
        line += ' ';
    }
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += argument;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            line.append(backslashes * 2 + 1, '\\');
        } else {
            line.append(backslashes, '\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

std::string error_text(DWORD error) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& args) {
    ProgramResult result;
    if (args.empty()) {
        result.error = "no program";
        return result;
    }
    const std::string program = find_program(args[0]);
    if (program.empty()) {
        result.error = args[0] + " was not found on the search path";
        return result;
    }
    std::string line;
    for (const std::string& argument : args) {
        append_argument(line, argument);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process) == 0) {
        result.error = error_text(GetLastError());
        return result;
    }
    result.started = true;
    CloseHandle(process.hThread);
    HANDLE interrupted = static_cast<HANDLE>(interruption_event());
    const HANDLE watched[2] = {process.hProcess, interrupted};
    const DWORD woken =
        WaitForMultipleObjects(interrupted != nullptr ? 2 : 1, watched, FALSE, INFINITE);
    if (woken == WAIT_OBJECT_0 + 1) {
        // the program had the same console event: it may be on its way out;
        // after the grace time it is ended without asking
        result.interrupted = true;
        if (WaitForSingleObject(process.hProcess, kProgramGraceMs) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
        }
    }
    DWORD exit_code = 0;
    if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process.hProcess, &exit_code) != 0) {
        result.exit_code = static_cast<int>(exit_code);
    } else {
        result.error = error_text(GetLastError());
    }
    CloseHandle(process.hProcess);
    return result;
}
