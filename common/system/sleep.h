// The tools' waits between device calls.
#pragma once

#include <cstdint>

// Waits, but returns at once when the run is interrupted (false then).
bool sleep_ms(uint32_t milliseconds);

// Waits the whole time whatever happens: the wait of a clean-up.
void sleep_ms_fully(uint32_t milliseconds);
