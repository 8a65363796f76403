/*
 * Turns a status into an exit code; a failure whose low byte is zero gives 1, not success.
 */
#include "status.h"

#include "interruption.h"

int exit_code_of(Status status) {
    if (is_interruption(status)) {
        return interruption_exit_code(status);
    }
    if (status != kStatusOk && (status & 0xFFu) == 0) {
        return 1;
    }
    return static_cast<int>(status);
}
