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
// user make files, and a file that exists must be one the user may write
// (not on a read-only medium, not a read-only file, not another user's that
// the user may not write). Answers kStatusOk, or kStatusFailure (50) after
// one line on standard error.
Status check_output_directories(const OutputPlan& plan);

// The same for every station's files of a network run, once the station
// table is read and before any station is put into noise measurement.
Status check_station_files(const OutputPlan& plan);
