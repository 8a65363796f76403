#include "file_names.h"

#include <cstdio>

std::string file_base_name(const std::string& name) {
    // both separators: a Windows path may use either
    const auto last_separator = name.find_last_of("/\\");
    const auto component = last_separator == std::string::npos ? 0 : last_separator + 1;
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot < component ? name : name.substr(0, dot);
}

std::string station_file_name(const std::string& base_name, const MacAddress& mac) {
    char suffix[19];
    std::snprintf(suffix, sizeof suffix, "_%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return base_name + suffix;
}
