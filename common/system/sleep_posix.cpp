#include <cerrno>
#include <ctime>

#include "interruption.h"
#include "sleep.h"

namespace {

// false when a signal cut the wait short and interruptible says to stop.
bool wait(uint32_t milliseconds, bool interruptible) {
    timespec left{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    for (;;) {
        if (interruptible && interruption_signal() != 0) {
            return false;
        }
        if (nanosleep(&left, &left) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return true;
        }
    }
}

}  // namespace

bool sleep_ms(uint32_t milliseconds) {
    return wait(milliseconds, true);
}

void sleep_ms_fully(uint32_t milliseconds) {
    wait(milliseconds, false);
}
