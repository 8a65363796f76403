// Whether the files a run will write can be made where they are to go,
// checked before any device is touched, so that a station is never
// measured for files that cannot be written.
#pragma once

#include "output_plan.h"
#include "status.h"

// The directories of the samples and spectrum files (-t, -f; with -n those
// of the per-station files) and, when GIF pictures are drawn, the GIF
// directory (-k, made already): each must be an existing directory, and
// one in which a file that does not exist yet is to be made must let the
// user make files. A file that exists is left to the write itself, which
// may write it in place (see the files' write rules). Answers kStatusOk, or
// kStatusFailure (50) after one line on standard error.
Status check_output_directories(const OutputPlan& plan);
