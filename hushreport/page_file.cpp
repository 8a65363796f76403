/*
 * Writes the visit page to a path that must not be a directory. It opens the file, waits when it
 * is busy, then writes the page whole and completes it. Any failure prints one message naming the
 * path and its cause, and returns false.
 */
#include "page_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_system.h"
#include "output_target.h"
#include "printable_text.h"

bool write_page_file(const std::string& path, const std::string& page) {
    const auto failed = [&](const char* why) {
        std::fprintf(stderr, "hushreport: the page %s cannot be written: %s\n",
                     printable_text(path).c_str(), why);
        return false;
    };
    if (file_kind(path) == FileKind::kDirectory) {
        return failed("it is a directory");
    }
    OutputTarget output;
    // errno is cleared before each step, so a code left by earlier calls is never printed as the
    // cause.
    errno = 0;
    const OutputOpening opening = open_output(path, false, output);
    if (opening == OutputOpening::kFailed ||
        (opening == OutputOpening::kBusy && !wait_for_output(output))) {
        return failed(errno != 0 ? std::strerror(errno) : "it could not be opened");
    }
    errno = 0;
    if (std::fwrite(page.data(), 1, page.size(), output.stream) != page.size() ||
        !complete_output(output)) {
        // Saved before discard_output, which may itself change errno.
        const int error = errno;
        discard_output(output);
        return failed(error != 0 ? std::strerror(error) : "it could not be written whole");
    }
    return true;
}
