/*
 * Windows versions of the two clocks: the system file time converted to Unix milliseconds, and
 * milliseconds since the system started.
 */
#include <windows.h>

#include "wall_clock.h"

int64_t wall_clock_ms() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    // 100 ns ticks since 1601-01-01
    constexpr int64_t kTicksTo1970 = 116444736000000000LL;
    // The ticks before 1970 are removed first; then 10000 ticks make one millisecond.
    return (static_cast<int64_t>(ticks.QuadPart) - kTicksTo1970) / 10000;
}

int64_t elapsed_clock_ms() {
    return static_cast<int64_t>(GetTickCount64());
}
