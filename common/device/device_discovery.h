// Choosing the PC's network interface and the local HPNA device.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "linkapi.h"
#include "mac_address.h"
#include "status.h"

// Menus, prompts and discovery's progress go to console: standard output,
// unless a tool keeps that for its result (snoopctl -j) and passes
// standard error.

// Chooses the interface that leads to the HPNA network: the second of two
// adapters (or the first, when the second is the loopback), or the user's
// choice from a menu when there are more. Writes the address and answers
// true; answers false when none can be chosen.
bool choose_network_interface(uint32_t& interface_address, std::FILE* console = stdout);

// After a failure through an interface that -i gave: when no adapter of the
// PC has that address, says so on standard error with the adapters'
// addresses. Prints nothing when one has it (the failure lies elsewhere) or
// the adapters cannot be listed.
void explain_unknown_interface(uint32_t interface_address);

// Asks on a broadcast connection which local devices answer (20 tries, 400
// ms apart). count goes in as the capacity of list and comes back as the
// number of devices found (the capacity again after a failure). Finding no
// device at all is a failure too (status 50).
Status discover_local_devices(std::span<linkapi_device_address> list, uint32_t interface_address,
                              int32_t& count, std::FILE* console = stdout);

// The device to work through: the only one found, or the user's choice
// (menu under title). Prints "invalid selection!" and answers nothing for a
// bad choice.
std::optional<MacAddress> select_local_device(std::span<const linkapi_device_address> list,
                                              int32_t count, const char* title,
                                              std::FILE* console = stdout);
