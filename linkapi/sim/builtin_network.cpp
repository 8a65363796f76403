/*
 * Provides the built-in network as one JSON text in static storage; read_builtin_description
 * parses it exactly as it would a file, under the source name "built-in", and the returned pointer
 * stays valid for the whole run.
 */
#include "builtin_network.h"

namespace linkapi_sim {

// The network used when no description is named: seven stations, six on
// coax and one on the phone line, each showing one kind of noise (the
// comments say which, and why its frequencies are where they are).
// docs/builtin-network.json holds the same description for users to copy
// and edit; a unit test keeps the two alike.
const char* builtin_network_json() {
    // A raw string with the delimiter json, so its quotes need no escapes and nothing inside ends
    // it early but )json". Its // comments parse only because read_description turns on
    // ignore_comments. Every key must appear in the reader's check_keys lists, or the whole
    // description is refused. Each "axis": "cable" device also needs "offset_mhz": with offset 8,
    // place_on_cable moves the 21.56 MHz tone to 13.56 MHz at the converter, and a tone under 8
    // MHz would be dropped. Calibration objects become bytes in device memory, e.g. factor 6016 is
    // stored as 0x17 then 0x80.
    return R"json(// The simulator's built-in network: a network of seven stations, six on
// coax and one on the phone line, each showing one kind of noise a
// technician meets, over what every real line has: a converter offset of a
// step or two, and here and there a floor that is not flat. Copy this file, edit it
// (take an interferer out for a second visit after fixing it, say) and point
// LINKAPI_SIM_NETWORK at the copy. Its keys: docs/simulator.md.
//
// Every frequency here is on the cable, as the files and the report show
// it ("axis": "cable", with the band plan's "offset_mhz": the converter
// sees 21.56 MHz on the cable at 13.56 MHz). The coax stations run band
// plan 674 ("Coax 12-44  #1.0", offset 8 MHz). Calibrated stations are judged over
// 20-52 MHz against -150 dBm/Hz, the others over 8-48 MHz against
// -155 dBm/Hz. Chips 0 and 1 sample at 64 MHz (lines above 40 MHz on the
// plotted axis mirror those below it), chip 2 at 80 MHz (48 MHz plotted).
// Verdicts as hushreport gives them with hushmeter's default 32 blocks.
{
  "adapters": ["127.0.0.1", "192.168.77.10"],
  "devices": [
    {
      // The local adapter: MARGINAL. A quiet floor (-164 dBm/Hz) with the
      // shortwave broadcaster below (21.56 MHz, in the 13 m broadcast band
      // 21.450-21.850 MHz) coming in weakly: 1 dB under its mask.
      "mac": "00:0e:5c:00:00:01", "local": true, "role": "EP",
      "version": "2.7.6", "chip_id": 2, "hw_cfg": 674,
      "calibration": {"fstart": 12, "fend": 44, "freq_offset": 8, "factor": 6016, "mask": 150},
      "noise": {"seed": 101, "sigma": 2.0, "dc": 1, "axis": "cable", "offset_mhz": 8,
                "tones": [{"mhz": 21.56, "amplitude": 0.6}]},
      "rx_pending": 2,
      "igmp": [
        {"mac": "01:00:5e:00:00:fb", "age": 0},
        {"mac": "01:00:5e:7f:ff:fa", "age": 255},
        {"mac": "33:33:00:00:00:0c", "age": 120}
      ]
    },
    {
      // FAIL, on the phone line: its band plan starts at 0 MHz (a
      // calibration with no offset, judged over 0-30 MHz against
      // -150 dBm/Hz), and the medium-wave broadcast band (0.53-1.60 MHz),
      // usually the strongest ingress on phone wiring, comes in as a cluster
      // of AM stations over the mask; a wideband hump at 4-7 MHz (power-line
      // or DSL equipment) stands over the mask too. Its converter's offset
      // is 2 steps.
      "mac": "00:0e:5c:00:00:25", "role": "EP",
      "version": "2.7.8", "chip_id": 1, "hw_cfg": 1,
      "calibration": {"fstart": 0, "fend": 30, "freq_offset": 0, "factor": 6016, "mask": 150},
      "noise": {
        "seed": 125, "sigma": 2.0, "dc": 2, "axis": "cable", "offset_mhz": 0,
        "broadcasts": [{"from_mhz": 0.531, "to_mhz": 1.602, "spacing_khz": 9, "count": 14,
                        "amplitude": 4, "spread_db": 12}],
        "humps": [{"from_mhz": 4, "to_mhz": 7, "level_db": 18}]
      }
    },
    {
      // The MASTER, next to where the cable enters the building: FAIL from
      // ingress common to three stations (01, 10, 23). A shortwave
      // broadcast carrier at 21.56 MHz, in the 13 m broadcast band, stands
      // 25 dB over the mask here, fading by up to 3 dB over the blocks, and
      // weaker at the other two. Here also the 31 m broadcast band
      // (9.4-9.9 MHz on the cable) comes in as a cluster of AM stations,
      // the strongest two over the mask.
      "mac": "00:0e:5c:00:00:10", "role": "MASTER",
      "version": "2.7.8", "chip_id": 1, "hw_cfg": 674,
      "noise": {
        "seed": 102, "sigma": 4.0, "dc": 1, "axis": "cable", "offset_mhz": 8,
        "tones": [{"mhz": 21.56, "amplitude": 11, "fade_db": 3, "fade_blocks": 24}],
        "broadcasts": [{"from_mhz": 9.4, "to_mhz": 9.9, "spacing_khz": 5, "count": 6,
                        "amplitude": 5, "spread_db": 8}]
      }
    },
    {
      // FAIL from a local interferer: the comb of a switching power supply
      // (500 kHz) plugged in near this station only, its 45th to 49th
      // harmonics at 22.5-24.5 MHz, falling 2 dB each, all over the mask.
      // They sit where no broadcast or amateur band lies (22.0-24.89 MHz).
      "mac": "00:0e:5c:00:00:21", "role": "EP",
      "version": "2.6.3", "chip_id": 0, "hw_cfg": 674,
      "noise": {
        "seed": 103, "sigma": 3.8, "dc": 2, "axis": "cable", "offset_mhz": 8,
        "combs": [{"fundamental_mhz": 0.5, "first": 45, "count": 5, "amplitude": 6, "slope_db": -2}]
      }
    },
    {
      // PASS: clean, no interferer, its floor under the mask but not flat:
      // 1.5 dB lower every 10 MHz up the cable, and the receiver's filter
      // rolling off under 9 and over 50 MHz.
      "mac": "00:0e:5c:00:00:22", "role": "EP",
      "version": "3.1.0", "chip_id": 2, "hw_cfg": 674,
      "calibration": {"fstart": 12, "fend": 44, "freq_offset": 8, "factor": 6016, "mask": 150},
      "noise": {
        "seed": 104, "sigma": 4.5, "dc": 1, "axis": "cable", "offset_mhz": 8,
        "floor": {"slope_db_per_10mhz": -1.5, "rolloff_low_mhz": 9, "rolloff_high_mhz": 50}
      },
      "igmp": [{"mac": "01:00:5e:01:02:03", "age": 30}]
    },
    {
      // FAIL from an intermittent interferer: a radio amateur next door
      // transmitting at 28.4 MHz (10 m amateur band 28.000-29.700 MHz) in
      // about 3 blocks of 10 (3 of the first 8, 10 of the first 32: the
      // seed decides which). Over the mask even averaged; its mirror lies
      // at 51.6 MHz. The broadcaster at 21.56 MHz comes in here too, under
      // the mask.
      "mac": "00:0e:5c:00:00:23", "role": "EP",
      "version": "2.7.8", "chip_id": 1, "hw_cfg": 674,
      "calibration": {"fstart": 12, "fend": 44, "freq_offset": 8, "factor": 6016, "mask": 150},
      "noise": {
        "seed": 116, "sigma": 2.0, "dc": 1, "axis": "cable", "offset_mhz": 8,
        "tones": [{"mhz": 21.56, "amplitude": 0.56}, {"mhz": 28.4, "amplitude": 3.4, "duty": 0.3}]
      }
    },
    {
      // PASS, but impulsive: broadband bursts (a motor or a dimmer) 12 dB
      // over the floor in a quarter of the blocks (2 of the first 8, 8 of
      // the first 32). The averaged spectrum still passes; the samples show
      // the bursts.
      "mac": "00:0e:5c:00:00:24", "role": "EP",
      "version": "2.7.6", "chip_id": 2, "hw_cfg": 674,
      "noise": {"seed": 122, "sigma": 1.2, "dc": 1, "axis": "cable", "offset_mhz": 8,
                "bursts": [{"duty": 0.25, "sigma": 4.8}]}
    }
  ]
}
)json";
}

}  // namespace linkapi_sim
