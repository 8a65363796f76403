/*
 * Tells, on POSIX systems, whether a graphical display can be reached and which gnuplot a PATH
 * search would run. The display counts as available when DISPLAY or WAYLAND_DISPLAY holds a
 * non-empty value. gnuplot is looked up through PATH entry by entry, as execvp does, and the first
 * executable regular file named gnuplot decides the answer.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "display.h"

namespace {

// An unset variable and one set to the empty string both count as unnamed.
bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool display_available() {
    return named("DISPLAY") || named("WAYLAND_DISPLAY");
}

ScreenGnuplot screen_gnuplot() {
    const char* path = std::getenv("PATH");
    // Without PATH the search tries /usr/bin, then /bin.
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    for (;;) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        // an empty entry is the current directory, as for execvp
        const std::filesystem::path candidate =
            (entry.empty() ? std::filesystem::path(".") : std::filesystem::path(entry)) / "gnuplot";
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            // The link is resolved so that a gnuplot leading to a file named gnuplot-nox gives
            // kNoScreen; when canonical fails the answer is kScreen.
            const std::filesystem::path program = std::filesystem::canonical(candidate, error);
            return !error && program.filename() == "gnuplot-nox" ? ScreenGnuplot::kNoScreen
                                                                 : ScreenGnuplot::kScreen;
        }
        // npos means the last entry was just tried; e.g. "/a:/b" tries /a, drops "/a:", tries /b,
        // then ends with kMissing.
        if (colon == std::string_view::npos) {
            return ScreenGnuplot::kMissing;
        }
        rest.remove_prefix(colon + 1);
    }
}
