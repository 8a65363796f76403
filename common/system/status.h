// Statuses of the tools' own operations; linkapi's statuses share the type.
#pragma once

#include <cstdint>

using Status = uint32_t;

constexpr Status kStatusOk = 0;
constexpr Status kStatusSizeAnswer = 53;  // a size query answered with its count
constexpr Status kStatusFailure = 50;     // generic failure
constexpr Status kStatusUnsupportedChip = 57;
constexpr Status kStatusNoInterface = 200;
constexpr Status kStatusInvalid = 0xFFFFFFFFu;  // invalid input or selection (-1)

// The process exit code for a run status. A status is passed through (so
// -1 exits as -1); a nonzero status whose low byte is 0 would read as
// success once the system keeps only that byte, so it exits with 1 instead.
int exit_code_of(Status status);

// A status as printed in messages ("%lu").
inline unsigned long status_text(Status status) {
    return static_cast<unsigned long>(status);
}
