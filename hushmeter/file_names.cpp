/*
 * Builds the names of measurement files and GIF pictures from the names the user gave and from
 * station MACs.
 */
#include "file_names.h"

#include <cstdio>
#include <filesystem>

std::string file_base_name(const std::string& name) {
    // both separators: a Windows path may use either
    const auto last_separator = name.find_last_of("/\\");
    const auto component = last_separator == std::string::npos ? 0 : last_separator + 1;
    const auto dot = name.rfind('.');
    // A dot before the last separator is ignored: "run.d/log" stays whole, while "run.d/log.txt"
    // gives "run.d/log".
    return dot == std::string::npos || dot < component ? name : name.substr(0, dot);
}

std::string station_file_name(const std::string& base_name, const MacAddress& mac) {
    // 19 bytes hold the underscore, six two-digit pairs with five dashes, and the terminator.
    char suffix[19];
    std::snprintf(suffix, sizeof suffix, "_%02X-%02X-%02X-%02X-%02X-%02X", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return base_name + suffix;
}

std::string picture_name(const std::string& gif_directory, const std::string& plotted_name) {
    const std::string base = file_base_name(plotted_name);
    const std::filesystem::path path(base);
    if (!path.has_parent_path()) {
        return gif_directory + "/" + base + ".gif";
    }
    // With the current directory, a relative "out/a.log" becomes "./out/a.gif", and an absolute
    // name keeps its own path.
    if (gif_directory == ".") {
        return (path.has_root_path() ? base : "./" + base) + ".gif";
    }
    return gif_directory + "/" + path.filename().string() + ".gif";
}
