/*
 * Asks GetComputerNameA for the machine's name; on failure the answer is an empty string.
 */
#include <windows.h>

#include "host_name.h"

std::string host_name() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size)) {
        return {};
    }
    // On success size holds the name's length without its terminating zero.
    return std::string(name, size);
}
