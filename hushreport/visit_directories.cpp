/*
 * Lists, sorted by name, the subdirectories of a directory in which some regular file starts with
 * the measurement header line. Each directory's listing is read no further than kMostEntries
 * entries, and at most kMostFilesOpened files are opened in each subdirectory, so a large tree
 * costs a bounded amount of work.
 */
#include "visit_directories.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "file_system.h"
#include "measurement_format.h"

namespace {

namespace fs = std::filesystem;

// How many entries of a directory, and of each directory in it, are looked at.
constexpr std::size_t kMostEntries = 1000;
// Files opened per subdirectory before it is judged to hold no measurement.
constexpr std::size_t kMostFilesOpened = 200;

// A file that cannot be opened, or that is shorter than the header's start, does not count.
bool starts_as_measurement(const std::string& path) {
    const OwnedFile file(open_regular_file_for_reading(path));
    if (!file) {
        return false;
    }
    std::string start(kHeaderLineStart.size(), '\0');
    return std::fread(start.data(), 1, start.size(), file.get()) == start.size() &&
           start == kHeaderLineStart;
}

bool holds_measurement(const std::string& directory) {
    std::error_code error;
    fs::directory_iterator entry(directory, error);
    std::size_t opened = 0;
    // Stops at the first measurement found, at an iteration error, or at either limit; side files
    // are skipped without being opened.
    for (std::size_t seen = 0; !error && entry != fs::directory_iterator() && seen < kMostEntries &&
                               opened < kMostFilesOpened;
         entry.increment(error), ++seen) {
        const std::string path = entry->path().string();
        if (file_kind(path) != FileKind::kRegular ||
            is_side_file_name(entry->path().filename().string())) {
            continue;
        }
        ++opened;
        if (starts_as_measurement(path)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> directories_with_measurements(const std::string& directory) {
    std::vector<std::string> found;
    std::error_code error;
    fs::directory_iterator entry(directory, error);
    // A listing error ends the walk early, keeping whatever directories were found so far.
    for (std::size_t seen = 0; !error && entry != fs::directory_iterator() && seen < kMostEntries;
         entry.increment(error), ++seen) {
        const std::string path = entry->path().string();
        if (file_kind(path) == FileKind::kDirectory && holds_measurement(path)) {
            found.push_back(entry->path().filename().string());
        }
    }
    // Directory order is not defined, so the names are sorted to give the same order on every run.
    std::sort(found.begin(), found.end());
    return found;
}
