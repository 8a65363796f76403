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
    return directory.empty() ? std::string(kVisitLog) : join_path(directory, kVisitLog);
}

std::string system_reason() {
    return errno != 0 ? std::strerror(errno) : "the write failed";
}

}  // namespace

std::vector<std::string> visit_log_paths(const OutputPlan& plan) {
    std::vector<std::string> logs{log_beside(plan.samples_file)};
    const std::string other = log_beside(plan.spectrum_file);
    if (other != logs.front() &&
        !same_output_file(file_identity(other), file_identity(logs.front()))) {
        logs.push_back(other);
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
            return file_kind(path) == FileKind::kMissing || file_kind(path) == FileKind::kRegular
                       ? "it is a symbolic link, and the log is never written through one"
                       : "it is not a regular file";
    }
    OutputFile log;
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
