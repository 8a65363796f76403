/*
 * Checks two rules on the scanned options and prints the first one broken to standard error.
 */
#include "run_config.h"

#include <cstdio>

Status check_run_config(const RunConfig& config) {
    // -s clears read_station_table, so this pairing means both -n and -s were given.
    if (config.network_mode && !config.read_station_table) {
        std::fprintf(stderr,
                     "(!) -n and -s cannot be used together: -n measures the stations of the "
                     "station table, -s names one station\n");
        return kStatusInvalid;
    }
    if (config.repetitions < 1) {
        std::fprintf(stderr,
                     "(!) invalid number of samples (-R): give a whole number from 1 to "
                     "2147483647\n");
        return kStatusInvalid;
    }
    return kStatusOk;
}
