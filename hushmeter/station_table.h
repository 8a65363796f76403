// The station table that the local device keeps: reading it, and what it
// says of a station that could not be reached.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "linkapi.h"
#include "mac_address.h"
#include "status.h"

// The role byte of a station record that marks the MASTER.
constexpr uint8_t kRoleMaster = 1;

MacAddress station_mac_of(const linkapi_station& record);
const char* station_role_of(const linkapi_station& record);  // "MASTER" or "EP"

// Reads the whole table through the local device's connection into table
// (the records the device wrote, in table order). Each failure is told in
// one line on errors (nullptr: told nowhere) and answers its status: the
// size query's answer when it is not 53 (50 for 0), 50 when the table cannot
// be held, the read's status.
Status read_station_table(linkapi_handle local_connection, std::vector<linkapi_station>& table,
                          std::FILE* errors);

// The line that follows "failed to connect to server": whether the station
// table of local_device knows station, and the stations it does know.
std::string unreached_station_note(const MacAddress& station, const MacAddress& local_device,
                                   const std::vector<linkapi_station>& table);

// Reads the station table through local_device and prints the note above on
// standard error; says so instead when the table cannot be read.
void explain_unreached_station(uint32_t interface_address, const MacAddress& local_device,
                               const MacAddress& station);
