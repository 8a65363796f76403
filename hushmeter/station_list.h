// --list-stations: the stations of the local device's station table, each
// with its role (from the table), chip, firmware and band plan (from the
// station's hardware profile), as a table or as JSON. Nothing is measured:
// no station is put into noise-measurement mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hw_profile.h"
#include "linkapi.h"
#include "mac_address.h"
#include "status.h"

struct ListedStation {
    MacAddress mac{};
    std::string role;                        // "MASTER" or "EP", as the table says
    Status reached = kStatusOk;              // the connection's status
    std::optional<FirmwareVersion> version;  // with the chip id, when it was read
    std::optional<int32_t> hw_cfg;           // when it was read
};

// Connects to each station of table in turn (through interface_address) and
// reads its profile.
std::vector<ListedStation> look_up_stations(uint32_t interface_address,
                                            const std::vector<linkapi_station>& table);

// The listing as text: a header, one line a station, a count.
std::string station_list_text(const MacAddress& local_device,
                              const std::vector<ListedStation>& stations);

// The listing as one line of JSON:
// {"local_device":"..","stations":[{"mac":"..","role":"MASTER","reached":true,
//  "chip_id":1,"chip":"KT5600","firmware":"2.7.8","hw_cfg":674,"band_plan":".."}]}
// A station that was not reached has "reached":false and "status"; what
// could not be read is null.
std::string station_list_json(const MacAddress& local_device,
                              const std::vector<ListedStation>& stations);

// The listing of table (read through local_device) on standard output.
// 0, or the interruption's status when a signal came first.
Status list_stations(uint32_t interface_address, const MacAddress& local_device,
                     const std::vector<linkapi_station>& table, bool json);
