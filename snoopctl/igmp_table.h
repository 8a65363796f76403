// A device's IGMP snooping table: the multicast address check, adding and
// deleting one entry, and reading and printing the table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "linkapi.h"
#include "mac_address.h"
#include "status.h"

// 0 for an address the table takes: the IPv4 multicast prefix 01:00:5e
// (the fourth byte is not examined) or the IPv6 prefix 33:33. Any other
// address is refused with a message on console (standard output, or
// standard error where standard output carries JSON) and 50.
Status check_multicast_mac(const MacAddress& mac, std::FILE* console = stdout);

// Adds mac with age (0: automatic, 255: ageless, 1..254: an age). A refused
// address answers 50 without calling the device; a refusal of the device
// is reported in one line on standard error and answers its status.
Status insert_multicast_entry(linkapi_handle handle, const MacAddress& mac, uint8_t age,
                              std::FILE* console = stdout);

// Deletes mac, after the same check.
Status delete_multicast_entry(linkapi_handle handle, const MacAddress& mac,
                              std::FILE* console = stdout);

// Asks the device for the size of its table, then reads it into table
// (the entries the device wrote). Every failure has its message on
// standard error; an empty table at the size query answers 53, or, when
// empty_is_a_table (the JSON output, whose readers take [] for it), an
// empty table and 0 without a message.
Status read_igmp_table(linkapi_handle handle, std::vector<linkapi_igmp_entry>& table,
                       bool empty_is_a_table = false);

// The entries on standard output, one a line, or a note that there is none.
void print_igmp_table(std::span<const linkapi_igmp_entry> table);

// The entries on standard output as one line of JSON, an array of objects
// in table order, each naming the device whose table it is:
// [{"address":"01:00:5e:00:00:fb","age":0,"device":"00:0e:5c:00:00:01"}];
// [] when there is none. "age" is the number the device keeps (0 to 255).
void print_igmp_table_json(std::span<const linkapi_igmp_entry> table, const MacAddress& device);
