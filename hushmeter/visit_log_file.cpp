/*
 * Works out which visit logs a run writes to and appends a line to one. visit_log_paths maps each
 * regular or not yet present output file to the log in its directory, dropping duplicates;
 * append_visit_line refuses names that are not regular files, then opens, writes and commits
 * through OutputFile.
 */
#include "visit_log_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "file_identity.h"
#include "file_system.h"
#include "measurement_format.h"
#include "output_file.h"

namespace {

std::string log_beside(const std::string& file) {
    const std::string directory = std::filesystem::path(file).parent_path().string();
    // A bare file name has no parent, so its log is kVisitLog in the current directory.
    return directory.empty() ? std::string(kVisitLog) : join_path(directory, kVisitLog);
}

std::string system_reason() {
    return errno != 0 ? std::strerror(errno) : "the write failed";
}

}  // namespace

std::vector<std::string> visit_log_paths(const OutputPlan& plan) {
    std::vector<std::string> files;
    for (const StationFiles& station : plan.stations) {
        files.push_back(station.samples);
        files.push_back(station.spectrum);
    }
    if (files.empty()) {
        files = {plan.samples_file, plan.spectrum_file};
    }
    std::vector<std::string> logs;
    std::vector<FileIdentity> identities;
    for (const std::string& file : files) {
        // a device, a FIFO, the standard output: no directory of a visit
        const FileKind kind = file_kind(file);
        if (kind != FileKind::kMissing && kind != FileKind::kRegular) {
            continue;
        }
        const std::string log = log_beside(file);
        const FileIdentity identity = file_identity(log);
        bool known = false;
        for (std::size_t i = 0; i < logs.size() && !known; ++i) {
            // A log counts as known when its path matches or same_output_file finds the identities
            // equal, so two spellings of one directory give one log.
            known = logs[i] == log || same_output_file(identities[i], identity);
        }
        if (!known) {
            logs.push_back(log);
            identities.push_back(identity);
        }
    }
    return logs;
}

std::string append_visit_line(const std::string& path, const std::string& line) {
    switch (entry_kind(path)) {
        case FileKind::kMissing:
        case FileKind::kRegular:
            break;
        case FileKind::kDirectory:
            return "it is a directory";
        case FileKind::kOther:
            // When entry_kind reports kOther but file_kind of the same path finds it missing or
            // regular, the refusal names a symbolic link; anything else is refused as not a
            // regular file.
            return file_kind(path) == FileKind::kMissing || file_kind(path) == FileKind::kRegular
                       ? "it is a symbolic link, and the log is never written through one"
                       : "it is not a regular file";
    }
    OutputFile log;
    // errno is cleared before each step so system_reason reports that step's error, or a generic
    // phrase when none was set.
    errno = 0;
    if (!log.open(path, true)) {
        return system_reason();
    }
    log.write(line);
    errno = 0;
    if (!log.commit()) {
        return system_reason();
    }
    return {};
}
