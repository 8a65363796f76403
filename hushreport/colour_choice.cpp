/*
 * colours_wanted decides from its arguments alone; standard_output_wants_colours feeds it the
 * terminal check and environment of this process.
 */
#include "colour_choice.h"

#include <cstdlib>
#include <string_view>

#ifndef _WIN32
#include <unistd.h>
#endif

bool colours_wanted(bool terminal, const char* no_color, const char* term) {
    if (!terminal) {
        return false;
    }
    // NO_COLOR set to an empty string does not turn colours off.
    if (no_color != nullptr && *no_color != '\0') {
        return false;
    }
    // An unset TERM still allows colours.
    return term == nullptr || std::string_view(term) != "dumb";
}

bool standard_output_wants_colours() {
#ifdef _WIN32
    return false;  // the Windows console shows escape sequences as text unless told otherwise
#else
    return colours_wanted(::isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR"),
                          std::getenv("TERM"));
#endif
}
