// What to do first after a visit, in plain words, one step per finding of
// a station that needs attention (FAIL or MARGINAL): where an interferer
// seen at several stations comes in, where a local one has its source,
// bursts, wideband noise, records to measure again. The advice is that of
// the man page's "Next:" paragraphs, worded once here for the page
// (html_page.h).
#pragma once

#include <string>
#include <vector>

#include "network_interferers.h"

struct FirstStep {
    std::string action;   // "check the shield and connectors of the drop and the splitters"
    std::string finding;  // "a steady line in the 13 m broadcast band at 21.5625 MHz enters at
                          // 3 of 7 stations"
    bool fails = false;   // a station it is seen at fails (else it is MARGINAL there)
};

// The steps for the stations of view, those at failing stations first,
// then those seen at more stations, then by level; not_judged: how many
// records or files could not be judged (a step of its own, last).
std::vector<FirstStep> first_steps(const NetworkView& view, int not_judged);
