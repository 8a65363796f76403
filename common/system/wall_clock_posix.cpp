#include <ctime>

#include "wall_clock.h"

namespace {

int64_t clock_ms(clockid_t clock) {
    timespec now{};
    if (::clock_gettime(clock, &now) != 0) {
        return 0;
    }
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

int64_t wall_clock_ms() {
    return clock_ms(CLOCK_REALTIME);
}

int64_t elapsed_clock_ms() {
    // the boot clock goes on while the machine sleeps, as a visit's time does
#ifdef CLOCK_BOOTTIME
    return clock_ms(CLOCK_BOOTTIME);
#else
    return clock_ms(CLOCK_MONOTONIC);
#endif
}
