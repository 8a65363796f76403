// Reads a network description (JSON, comments allowed) into a Network.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "network_model.h"

namespace linkapi_sim {

struct DescriptionResult {
    std::optional<Network> network;
    std::string error;  // set when network is empty: what is wrong, and where
};

// text: the description; source: its name for messages and the trace.
DescriptionResult read_description(std::string_view text, const std::string& source);

// Reads the file at path; a missing or unreadable file is an error too.
DescriptionResult read_description_file(const std::string& path);

// The network used when no description is named.
DescriptionResult read_builtin_description();

// "00:1a:2b:3c:4d:5e" (or with '-'); nullopt unless exactly six hex bytes.
std::optional<Mac> mac_from_text(std::string_view text);
// "192.168.1.2"; nullopt unless four decimal numbers 0..255.
std::optional<uint32_t> ipv4_from_text(std::string_view text);
std::string mac_to_text(const Mac& mac);
std::string ipv4_to_text(uint32_t ip);

}  // namespace linkapi_sim
