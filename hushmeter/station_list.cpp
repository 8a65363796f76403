/*
 * Lists the stations of a device's table. look_up_stations connects to each station in turn and
 * reads its hardware profile, and the result is printed either as aligned text or as one line of
 * JSON. A station that cannot be reached stays in the list with its connection status. A profile
 * field that was not read shows as "?" in text and null in JSON. An interruption stops the
 * lookups, and list_stations then prints nothing and answers the interruption's status.
 */
#include "station_list.h"

#include <cstdio>

#include "connection.h"
#include "hw_profile_reader.h"
#include "hw_tables.h"
#include "interruption.h"
#include "station_table.h"

namespace {

// text as a JSON string
std::string json_string(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// Pads but never cuts: text as long as width or longer comes back unchanged and pushes the
// following columns right. For example, "abc" at width 8 gives "abc" and five spaces.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

}  // namespace

std::vector<ListedStation> look_up_stations(uint32_t interface_address,
                                            const std::vector<linkapi_station>& table) {
    std::vector<ListedStation> stations;
    for (const linkapi_station& record : table) {
        if (interruption_signal() != 0) {
            break;
        }
        ListedStation station;
        station.mac = station_mac_of(record);
        station.role = station_role_of(record);
        // A new connection is made for each station, opened on the local interface with that
        // station's MAC.
        Connection connection;
        station.reached = connection.open(interface_address, station.mac.data());
        if (station.reached == kStatusOk) {
            MeasurementState state;
            HwProfile profile;
            // read_hw_profile's result is not checked. Instead, -1 and 0xFF mark the fields it did
            // not fill, so version and hw_cfg stay empty unless a real value arrived.
            profile.hw_cfg = -1;  // stays when it is not read
            profile.version.chip_id = 0xFF;
            read_hw_profile(connection.handle(), state, profile);
            if (profile.version.chip_id != 0xFF) {
                station.version = profile.version;
            }
            if (profile.hw_cfg >= 0) {
                station.hw_cfg = profile.hw_cfg;
            }
        }
        stations.push_back(station);
    }
    return stations;
}

std::string station_list_text(const MacAddress& local_device,
                              const std::vector<ListedStation>& stations) {
    std::string text = "stations in the table of local device " + mac_text(local_device) + ":\n";
    text += "MAC                ROLE    CHIP    FIRMWARE  BAND PLAN\n";
    for (const ListedStation& station : stations) {
        text += mac_text(station.mac) + "  " + padded(station.role, 8);
        if (station.reached != kStatusOk) {
            // For an unreached station the status is printed as the value status_text gives, and
            // the chip, firmware and band-plan columns are left out.
            text += "not reached (stat=" + std::to_string(status_text(station.reached)) + ")\n";
            continue;
        }
        text += padded(station.version ? chip_name_of(station.version->chip_id) : "?", 8);
        text += padded(station.version ? firmware_version_text(*station.version) : "?", 10);
        text += station.hw_cfg ? std::string(hw_name_of(*station.hw_cfg)) + " (hw_cfg " +
                                     std::to_string(*station.hw_cfg) + ")"
                               : std::string("?");
        text += "\n";
    }
    // Zero stations read "0 stations"; only a count of one gives the singular.
    text += std::to_string(stations.size()) + (stations.size() == 1 ? " station\n" : " stations\n");
    return text;
}

std::string station_list_json(const MacAddress& local_device,
                              const std::vector<ListedStation>& stations) {
    std::string json =
        "{\"local_device\":" + json_string(mac_text(local_device)) + ",\"stations\":[";
    // The separator is empty before the first object and a comma after it, so no comma leads or
    // trails the array.
    const char* separator = "";
    for (const ListedStation& station : stations) {
        json += separator;
        separator = ",";
        json += "{\"mac\":" + json_string(mac_text(station.mac)) +
                ",\"role\":" + json_string(station.role);
        if (station.reached != kStatusOk) {
            json +=
                ",\"reached\":false,\"status\":" + std::to_string(status_text(station.reached)) +
                "}";
            continue;
        }
        json += ",\"reached\":true";
        if (station.version) {
            json += ",\"chip_id\":" + std::to_string(station.version->chip_id) +
                    ",\"chip\":" + json_string(chip_name_of(station.version->chip_id)) +
                    ",\"firmware\":" + json_string(firmware_version_text(*station.version));
        } else {
            json += ",\"chip_id\":null,\"chip\":null,\"firmware\":null";
        }
        if (station.hw_cfg) {
            json += ",\"hw_cfg\":" + std::to_string(*station.hw_cfg) +
                    ",\"band_plan\":" + json_string(hw_name_of(*station.hw_cfg));
        } else {
            json += ",\"hw_cfg\":null,\"band_plan\":null";
        }
        json += "}";
    }
    return json + "]}\n";
}

Status list_stations(uint32_t interface_address, const MacAddress& local_device,
                     const std::vector<linkapi_station>& table, bool json) {
    const std::vector<ListedStation> stations = look_up_stations(interface_address, table);
    // Checked after the lookups, so a partial list from an interrupted run is never printed.
    if (interruption_signal() != 0) {
        return interruption_status();
    }
    const std::string listing = json ? station_list_json(local_device, stations)
                                     : station_list_text(local_device, stations);
    std::fputs(listing.c_str(), stdout);
    return kStatusOk;
}
