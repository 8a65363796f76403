// The clocks a run's records are stamped with: the time of day (UTC) and a
// clock that only goes forward, for how long after a start something
// happened. One implementation per system (wall_clock_posix.cpp,
// wall_clock_windows.cpp). In the tests both follow the virtual time of the
// preloaded sleeps (tests/support/virtual_time.c), so records can be
// checked exactly.
#pragma once

#include <cstdint>
#include <string>

// Milliseconds since 1970-01-01T00:00:00Z.
int64_t wall_clock_ms();

// Milliseconds since some fixed moment before the process started; never
// goes back, whatever is done to the time of day.
int64_t elapsed_clock_ms();

// A time as ISO 8601 in UTC with its offset and milliseconds:
// "2026-03-14T09:26:53.042+00:00".
std::string iso8601_utc(int64_t unix_ms);
