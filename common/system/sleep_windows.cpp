#include <windows.h>

#include <algorithm>

#include "interruption.h"
#include "sleep.h"

namespace {

// Console events do not cut a Sleep short: an interruptible wait sleeps in
// short slices and looks at the interruption note between them.
constexpr uint32_t kSliceMs = 20;

}  // namespace

bool sleep_ms(uint32_t milliseconds) {
    for (uint32_t left = milliseconds;;) {
        if (interruption_signal() != 0) {
            return false;
        }
        if (left == 0) {
            return true;
        }
        const uint32_t slice = std::min(left, kSliceMs);
        Sleep(slice);
        left -= slice;
    }
}

void sleep_ms_fully(uint32_t milliseconds) {
    Sleep(milliseconds);
}
