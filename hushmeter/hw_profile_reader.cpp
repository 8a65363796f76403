/*
 * Reads a station's version, chip, hardware configuration word, role and calibration over linkapi,
 * and turns them into the profile's scale. read_hw_profile resets the calibration, role and sample
 * count first. It then reads the version, picks the hardware word's address by chip, decodes
 * hw_cfg and calls read_calibration. state.calibration is the cache that read_calibration answers
 * from when it is later given connection 0.
 */
#include "hw_profile_reader.h"

#include <array>
#include <cstdio>

Status read_calibration(linkapi_handle connection, CalibrationCache& cache,
                        CalibrationRecord& record) {
    // Connection 0 never touches the device: it answers the cached record, or 50 when the cache is
    // not valid.
    if (connection == 0) {
        if (!cache.valid) {
            return kStatusFailure;
        }
        record = cache.record;
        return kStatusOk;
    }
    uint8_t marker = 0;
    // Without the marker byte the calibration is treated as absent and the cache is invalidated.
    if (IO_read_mem(connection, kCalibrationMarkerAddress, &marker, 1) != LINKAPI_OK ||
        marker != kCalibrationMarker) {
        cache.valid = false;
        return kStatusFailure;
    }
    std::array<uint8_t, 8> bytes{};
    if (IO_read_mem(connection, kCalibrationRecordAddress, bytes.data(), bytes.size()) !=
        LINKAPI_OK) {
        cache.valid = false;
        return kStatusFailure;
    }
    cache.record.fstart = bytes[0];
    cache.record.fend = bytes[1];
    cache.record.freq_offset = bytes[2];
    // Bytes 4 and 5 form factor, high byte first: 0x01, 0x02 give 0x0102 (258). Bytes 3 and 7 are
    // not used.
    cache.record.factor = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);  // big-endian there
    cache.record.mask = bytes[6];
    cache.valid = true;
    record = cache.record;
    return kStatusOk;
}

Status read_hw_profile(linkapi_handle connection, MeasurementState& state, HwProfile& profile) {
    // Reset before any read, so an early failure leaves no calibration, no role and the default
    // sample count.
    state.calibration.valid = false;
    profile.role.clear();
    state.sample_count = kDefaultSampleCount;

    linkapi_version version{};
    Status status = MGMT_get_version_info(connection, &version);
    if (status != kStatusOk) {
        std::fprintf(stderr,
                     "(!) failed to get device version information from device (stat=%lu)\n",
                     status_text(status));
        return status;
    }
    // kept also for a chip this tool does not know: headers and titles then
    // show what the station said, under the chip name "UNKNOWN"
    profile.version = {version.major, version.minor, version.build, version.chip_id};
    state.sample_count = sample_count_of(version.chip_id);
    uint32_t hw_word_address = kHwWordAddress;
    switch (version.chip_id) {
        case 0:
            hw_word_address = kHwWordChip0Address;
            break;
        case 1:
            break;
        case 2:
            // Only chip 2 with an even major version has its role read; a failed read leaves role
            // empty.
            if (version.major % 2 == 0) {
                std::array<uint8_t, 2> role{};
                if (IO_read_mem(connection, kRoleWordAddress, role.data(), role.size()) ==
                    LINKAPI_OK) {
                    profile.role = (role[1] & 0x02) != 0 ? "EP" : "MASTER";  // bit 9 of the word
                }
            }
            break;
        default:
            std::fprintf(stderr, "(!) unsupported chipset identifier (%d)!\n", version.chip_id);
            return kStatusUnsupportedChip;
    }

    std::array<uint8_t, 2> word{};
    if (IO_read_mem(connection, hw_word_address, word.data(), word.size()) != LINKAPI_OK) {
        return kStatusFailure;
    }
    // hw_cfg takes 12 bits: the word {0x30, 0x12} gives 0x120 | 0x3 = 0x123.
    profile.hw_cfg = (word[1] << 4) | (word[0] >> 4);

    CalibrationRecord record;
    if (read_calibration(connection, state.calibration, record) != kStatusOk) {
        // Without calibration, the scale comes from hw_cfg's table entry, which may also change
        // freq_offset.
        return hw_scale_of(profile.hw_cfg, profile.scale, state.freq_offset);
    }
    state.freq_offset = record.freq_offset;
    return calibration_scale(record, profile.scale);
}
