#include "description_limits.h"

#include <cstdio>

namespace linkapi_sim {

std::string most_costly_description() {
    std::string text =
        "{\"adapters\": [\"127.0.0.1\", \"192.168.77.10\"], \"devices\": [\n"
        " {\"mac\": \"00:0e:5c:00:00:01\", \"local\": true, \"in_table\": false},\n"
        " {\"mac\": \"00:0e:5c:00:00:10\", \"role\": \"EP\", \"chip_id\": 2, \"hw_cfg\": 674,\n"
        "  \"noise\": {\"seed\": 5, \"sigma\": 4,\n   \"tones\": [";
    for (uint32_t t = 0; t < kMostTones; ++t) {
        char tone[64];
        // spread over the converter's band, none at a comb line
        std::snprintf(tone, sizeof tone, "%s{\"mhz\": %.4f, \"amplitude\": 0.5}", t > 0 ? ", " : "",
                      1.0 + 0.0371 * t);
        text += tone;
    }
    text += "],\n   \"combs\": [{\"fundamental_mhz\": 0.0373, \"count\": ";
    text += std::to_string(kMostCombLines);
    text += ", \"amplitude\": 0.5}],\n";
    // a shaped floor, as many broadcast carriers as allowed and as many
    // humps, each over the converter's whole band
    text +=
        "   \"offset_mhz\": 8, \"floor\": {\"slope_db_per_10mhz\": -2, \"rolloff_low_mhz\": 10, "
        "\"rolloff_high_mhz\": 46},\n   \"broadcasts\": [{\"from_mhz\": 8, \"to_mhz\": 48, "
        "\"spacing_khz\": 9, \"count\": ";
    text += std::to_string(kMostBroadcastCarriers);
    text += ", \"amplitude\": 0.5}],\n   \"humps\": [";
    for (uint32_t h = 0; h < kMostHumps; ++h) {
        text += h > 0 ? ", " : "";
        text += "{\"from_mhz\": 0, \"to_mhz\": 1000, \"level_db\": 1}";
    }
    text += "],\n   \"bursts\": [{\"sigma\": 1, \"blocks\": [";
    const std::string end = "]}]}}]}\n";
    // block 0 over and over: every other block looks through the whole list
    bool first = true;
    while (text.size() + end.size() + 3 <= kLargestDescriptionBytes) {
        text += first ? "0" : ",0";
        first = false;
    }
    text += end;
    return text;
}

}  // namespace linkapi_sim
