#include "replot.h"

#include <cstdio>

Status replot_directory(const std::string& /*directory*/) {
    std::fprintf(stderr, "(!) replotting a directory is not available in this build\n");
    return kStatusFailure;
}
