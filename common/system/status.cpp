/*
 * Maps a run status to the process exit code.
 */
#include "status.h"

int exit_code_of(Status status) {
    if (status != kStatusOk && (status & 0xFFu) == 0) {
        return 1;
    }
    return static_cast<int>(status);
}
