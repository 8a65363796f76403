/*
 * Formats a MAC address as six two-digit lowercase hexadecimal bytes joined by colons.
 */
#include "mac_address.h"

#include <cstdio>

std::string mac_text(const MacAddress& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}
