/*
 * Reads the machine's name with gethostname; any error gives an empty string.
 */
#include <unistd.h>

#include <climits>
#include <vector>

#include "host_name.h"

std::string host_name() {
    // One byte more than gethostname may write, so a cut-off name still ends with a zero.
    std::vector<char> name(256 + 1, '\0');
    if (::gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return name.data();
}
