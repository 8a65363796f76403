#include "output_directories.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "file_system.h"

namespace {

// The directory that holds path's last component ("." for a bare name).
std::string directory_of(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// One directory: what goes there (the start of the message), and whether
// a new file will have to be made in it.
Status check_one(const std::string& what, const std::string& directory, bool makes_a_file) {
    const FileKind kind = file_kind(directory);
    const char* problem = nullptr;
    std::string reason;
    if (kind == FileKind::kMissing) {
        problem = "does not exist";
    } else if (kind != FileKind::kDirectory) {
        problem = "is not a directory";
    } else if (makes_a_file) {
        if (const int error = directory_write_error(directory); error != 0) {
            reason = std::string("cannot be written (") + std::strerror(error) + ")";
            problem = reason.c_str();
        }
    }
    if (problem == nullptr) {
        return kStatusOk;
    }
    std::fprintf(stderr, "(!) %s %s %s; nothing was measured\n", what.c_str(), directory.c_str(),
                 problem);
    return kStatusFailure;
}

// A file that exists: one the user may write.
Status check_existing(const std::string& what, const std::string& name) {
    if (file_kind(name) != FileKind::kRegular) {
        return kStatusOk;  // none, or not a plain file: the write itself tells
    }
    const int error = file_write_error(name);
    if (error == 0) {
        return kStatusOk;
    }
    std::fprintf(stderr, "(!) %s %s cannot be written (%s); nothing was measured\n", what.c_str(),
                 name.c_str(), std::strerror(error));
    return kStatusFailure;
}

}  // namespace

Status check_station_files(const OutputPlan& plan) {
    for (const StationFiles& station : plan.stations) {
        if (const Status status = check_existing("the samples file", station.samples);
            status != kStatusOk) {
            return status;
        }
        if (const Status status = check_existing("the spectrum file", station.spectrum);
            status != kStatusOk) {
            return status;
        }
    }
    return kStatusOk;
}

Status check_output_directories(const OutputPlan& plan) {
    const struct {
        const char* what;
        const std::string& name;
    } files[] = {{"the samples file", plan.samples_file},
                 {"the spectrum file", plan.spectrum_file}};
    for (const auto& [what, name] : files) {
        // with -n the files are per station (name without extension and
        // "_<MAC>", in the same directory), unknown until the table is read
        const bool makes_a_file = !plan.network && file_kind(name) == FileKind::kMissing;
        const std::string subject =
            std::string(what) + " " + name + " cannot be written: its directory";
        if (const Status status = check_one(subject, directory_of(name), makes_a_file);
            status != kStatusOk) {
            return status;
        }
        if (!plan.network) {
            if (const Status status = check_existing(what, name); status != kStatusOk) {
                return status;
            }
        }
    }
    if (plan.pictures) {
        return check_one("the GIF pictures cannot be written: the GIF directory",
                         plan.gif_directory, true);
    }
    return kStatusOk;
}
