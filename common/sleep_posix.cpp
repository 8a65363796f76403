/*
 * Sleeps the given milliseconds, resuming with the time left after each signal.
 */
#include <cerrno>
#include <ctime>

#include "sleep.h"

void sleep_ms(uint32_t milliseconds) {
    timespec wait{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}
