/*
 * Prints the shared --version text and gives out the version string, which the build must supply
 * as HPNA_VERSION or compilation stops.
 */
#include "version_text.h"

#ifndef HPNA_VERSION
#error "HPNA_VERSION is set by the build"
#endif

bool print_version(std::FILE* out, const char* program) {
    std::fprintf(out,
                 "%s (hpna-tools) %s\n"
                 "Copyright (c) 2026 the hpna-tools authors\n"
                 "License MIT: <https://opensource.org/licenses/MIT>\n"
                 "This is free software: you are free to change and redistribute it.\n"
                 "There is NO WARRANTY, to the extent permitted by law.\n",
                 program, HPNA_VERSION);
    // Flushing first lets a failed write show in the error flag, so false means the text did not
    // get out.
    return std::fflush(out) == 0 && std::ferror(out) == 0;
}

const char* package_version() {
    return HPNA_VERSION;
}
