// What the page's header says of the visit: where, who, when, with what.
// The report's files tell none of it; a record of the visit kept by the
// measurement will (until then every field is empty and the page says
// "time unknown"). html_page.h prints it.
#pragma once

#include <map>
#include <optional>
#include <string>

struct VisitHeader {
    std::string time;              // when the visit was measured; empty: unknown
    std::string site;              // the customer's address or ticket; empty: none given
    std::string technician;        // empty: none given
    std::string device_library;    // the device library measured with; empty: unknown
    bool simulated = false;        // a record came from the simulated network
    std::optional<bool> complete;  // every station planned was measured; none: unknown
    std::map<std::string, std::string> roles;  // a station's role by MAC text
};
