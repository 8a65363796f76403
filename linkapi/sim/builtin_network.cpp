#include "builtin_network.h"

namespace linkapi_sim {

// A small coax network: the PC's loopback and one Ethernet adapter, the local
// HPNA adapter (an endpoint), the MASTER and two more endpoints, with chips of
// every kind, calibrated and uncalibrated stations, a noise floor around
// -152 dBm/Hz (one endpoint sits higher, near -146, above its mask) and two
// narrow-band interferers.
const char* builtin_network_json() {
    return R"json({
  "adapters": ["127.0.0.1", "192.168.77.10"],
  "devices": [
    {
      "mac": "00:0e:5c:00:00:01", "local": true, "role": "EP",
      "version": "2.7.6", "chip_id": 2, "hw_cfg": 674,
      "calibration": {"fstart": 12, "fend": 44, "freq_offset": 8, "factor": 6016, "mask": 150},
      "noise": {"seed": 101, "sigma": 8, "tones": [{"mhz": 14.3, "amplitude": 40}]},
      "rx_pending": 2,
      "igmp": [
        {"mac": "01:00:5e:00:00:fb", "age": 0},
        {"mac": "01:00:5e:7f:ff:fa", "age": 255},
        {"mac": "33:33:00:00:00:0c", "age": 120}
      ]
    },
    {
      "mac": "00:0e:5c:00:00:10", "role": "MASTER",
      "version": "2.7.8", "chip_id": 1, "hw_cfg": 674,
      "noise": {"seed": 102, "sigma": 10, "tones": [{"mhz": 27.0, "amplitude": 120}]}
    },
    {
      "mac": "00:0e:5c:00:00:21", "role": "EP",
      "version": "2.6.3", "chip_id": 0, "hw_cfg": 674,
      "noise": {"seed": 103, "sigma": 18, "tones": [{"mhz": 14.3, "amplitude": 25}]}
    },
    {
      "mac": "00:0e:5c:00:00:22", "role": "EP",
      "version": "3.1.0", "chip_id": 2, "hw_cfg": 674,
      "calibration": {"fstart": 12, "fend": 44, "freq_offset": 8, "factor": 6016, "mask": 150},
      "noise": {"seed": 104, "sigma": 7, "tones": [{"mhz": 27.0, "amplitude": 60}]},
      "igmp": [{"mac": "01:00:5e:01:02:03", "age": 30}]
    }
  ]
})json";
}

}  // namespace linkapi_sim
