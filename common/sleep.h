// The tools' waits between device calls.
#pragma once

#include <cstdint>

void sleep_ms(uint32_t milliseconds);
