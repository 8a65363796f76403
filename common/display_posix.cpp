/*
 * Reports a display when DISPLAY or WAYLAND_DISPLAY is set to a non-empty value.
 */
#include <cstdlib>

#include "display.h"

namespace {

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool display_available() {
    return named("DISPLAY") || named("WAYLAND_DISPLAY");
}
