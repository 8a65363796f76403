// The hardware profile read from simulated stations, in process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "address_parsing.h"
#include "connection.h"
#include "hw_profile_reader.h"
#include "portable_test_io.h"

namespace {

// Each test gets a fresh fixture, but the read calls within one test share state, so the later
// tests can check what carries over from one station to the next.
class ProfileTest : public ::testing::Test {
protected:
    // Reads the profile of the station mac into state and profile.
    Status read(const char* mac, HwProfile& profile) {
        MacAddress address{};
        parse_mac_address(mac, address);
        Connection connection;
        // EXPECT_EQ rather than ASSERT_EQ because this helper returns a value; a failed open is
        // reported, yet the profile is still read through the handle.
        EXPECT_EQ(connection.open(parse_ip_address("10.0.0.1"), address.data()), LINKAPI_OK);
        return read_hw_profile(connection.handle(), state, profile);
    }
    MeasurementState state;
};

// hw_cfg is preset to 1234 so the assertion below can prove the reader never writes it for an
// unsupported chip.
TEST_F(ProfileTest, UnsupportedChip) {
    HwProfile profile;
    profile.hw_cfg = 1234;
    // Capture starts before the read so the reader's message can be compared whole.
    testing::internal::CaptureStderr();
    EXPECT_EQ(read("00:00:00:00:00:a3", profile), kStatusUnsupportedChip);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "(!) unsupported chipset identifier (3)!\n");
    // Even a refused chip leaves sample_count set to 2048.
    EXPECT_EQ(state.sample_count, 2048);
    // the version as read stays, for the headers and titles; hw_cfg is not read
    EXPECT_EQ(profile.version.chip_id, 3);
    EXPECT_EQ(profile.hw_cfg, 1234);
}

TEST_F(ProfileTest, Chip2ReadsTheRoleOnlyForEvenMajorVersions) {
    HwProfile even;
    EXPECT_EQ(read("00:00:00:00:00:b2", even), kStatusOk);
    EXPECT_EQ(even.role, "EP");
    EXPECT_EQ(state.sample_count, 2560);
    EXPECT_EQ(even.version.major, 2);
    EXPECT_EQ(even.version.chip_id, 2);

    HwProfile odd;
    // Preset to "stale" so the test shows the reader clears the role for the odd version rather
    // than leaving it as it was.
    odd.role = "stale";
    EXPECT_EQ(read("00:00:00:00:00:c2", odd), kStatusOk);
    EXPECT_EQ(odd.role, "");

    HwProfile master;
    EXPECT_EQ(read("00:00:00:00:00:f9", master), kStatusOk);
    EXPECT_EQ(master.role, "MASTER");

    HwProfile unreadable;  // a failed role read leaves the role empty
    EXPECT_EQ(read("00:00:00:00:00:f8", unreadable), kStatusOk);
    EXPECT_EQ(unreadable.role, "");
}

// The scale and freq_offset come from hw_cfg alone here, since the calibration stays invalid.
TEST_F(ProfileTest, HardwareWordOfChip0) {
    HwProfile profile;
    EXPECT_EQ(read("00:00:00:00:00:d0", profile), kStatusOk);
    EXPECT_EQ(profile.hw_cfg, 674);
    EXPECT_STREQ(hw_name_of(profile.hw_cfg), "Coax 12-44  #1.0");
    // An exact == on a double, so the stored scale must match this literal bit for bit.
    EXPECT_EQ(profile.scale, 2.071763e-10);
    EXPECT_EQ(state.freq_offset, 8);
    EXPECT_FALSE(state.calibration.valid);
    EXPECT_EQ(state.sample_count, 2048);
}

TEST_F(ProfileTest, CalibrationRecordBytes) {
    HwProfile profile;
    EXPECT_EQ(read("00:00:00:00:00:e1", profile),
              kStatusOk);  // 268 has no scale, but a calibration
    // ASSERT stops the test before the record fields are read when no record was loaded.
    ASSERT_TRUE(state.calibration.valid);
    EXPECT_EQ(state.calibration.record.fstart, 12);
    EXPECT_EQ(state.calibration.record.fend, 44);
    EXPECT_EQ(state.calibration.record.freq_offset, 8);
    EXPECT_EQ(state.calibration.record.factor, 6016);
    EXPECT_EQ(state.calibration.record.mask, 150);
    EXPECT_EQ(state.freq_offset, 8);
    // DOUBLE_EQ because this scale is computed from the record, not given as a literal.
    EXPECT_DOUBLE_EQ(profile.scale, std::pow(10.0, -9.4));
}

// Both reads share state, so f2's offset of 3 replaces f1's 0.
TEST_F(ProfileTest, CalibrationFactor63And64) {
    HwProfile f63;
    EXPECT_EQ(read("00:00:00:00:00:f1", f63), kStatusOk);
    EXPECT_EQ(f63.scale, 1.0);
    EXPECT_EQ(state.freq_offset, 0);
    HwProfile f64;
    EXPECT_EQ(read("00:00:00:00:00:f2", f64), kStatusOk);
    EXPECT_DOUBLE_EQ(f64.scale, std::pow(10.0, -0.1));
    EXPECT_EQ(state.freq_offset, 3);
}

// Calibration validity is decided again for each station, while freq_offset keeps the 8 from e1.
TEST_F(ProfileTest, OtherMarkerAfterACalibratedStationMeansNoCalibration) {
    HwProfile calibrated;
    EXPECT_EQ(read("00:00:00:00:00:e1", calibrated), kStatusOk);
    ASSERT_TRUE(state.calibration.valid);
    HwProfile other;
    EXPECT_EQ(read("00:00:00:00:00:f3", other), kStatusOk);
    EXPECT_FALSE(state.calibration.valid);
    EXPECT_EQ(other.scale, 4.002581e-10);
    EXPECT_EQ(state.freq_offset, 8);  // not reset between stations
}

// A refused chip also clears the calibration left by the earlier station.
TEST_F(ProfileTest, UnsupportedChipAfterACalibratedStation) {
    HwProfile calibrated;
    EXPECT_EQ(read("00:00:00:00:00:e1", calibrated), kStatusOk);
    HwProfile unsupported;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read("00:00:00:00:00:a3", unsupported), kStatusUnsupportedChip);
    // The capture must still be ended here, although its text is not checked.
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(state.calibration.valid);
    EXPECT_EQ(state.sample_count, 2048);
}

// scale is preset to 0.5 to show that a code with no scale fails without touching it.
TEST_F(ProfileTest, NoScaleForTheCode) {
    HwProfile profile;
    profile.scale = 0.5;
    EXPECT_EQ(read("00:00:00:00:00:f4", profile), kStatusFailure);
    EXPECT_EQ(profile.hw_cfg, 268);
    EXPECT_EQ(profile.scale, 0.5);  // not written
}

TEST_F(ProfileTest, Code679LeavesTheOffsetDuringMeasurement) {
    HwProfile profile;
    EXPECT_EQ(read("00:00:00:00:00:f5", profile), kStatusOk);
    EXPECT_EQ(state.freq_offset, 0);
    Band band;
    // freq_offset is passed by reference: it is 0 after the profile read and 32 only once band_of
    // has run.
    band_of(profile.hw_cfg, profile.version.chip_id, state.calibration, state.freq_offset, band);
    EXPECT_EQ(state.freq_offset, 32);
}

TEST_F(ProfileTest, VersionQueryFails) {
    HwProfile profile;
    // Preset to true so the test shows that a failed version query clears it.
    state.calibration.valid = true;
    testing::internal::CaptureStderr();
    // The device's own status of 7 is handed back unchanged, and it also appears in the message.
    EXPECT_EQ(read("00:00:00:00:00:f6", profile), 7u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "(!) failed to get device version information from device (stat=7)\n");
    EXPECT_FALSE(state.calibration.valid);
    EXPECT_EQ(state.sample_count, 2048);
}

TEST_F(ProfileTest, HardwareWordUnreadable) {
    HwProfile profile;
    testing::internal::CaptureStderr();
    // This failure prints nothing, unlike the version failure above.
    EXPECT_EQ(read("00:00:00:00:00:f7", profile), kStatusFailure);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(profile.version.chip_id, 1);  // written before the word is read
    EXPECT_EQ(profile.hw_cfg, 0);
}

TEST_F(ProfileTest, CalibrationReadErrorFallsBackToTheScaleTable) {
    // the marker reads 0xD0, the record read fails
    HwProfile profile;
    EXPECT_EQ(read("00:00:00:00:00:fa", profile), kStatusOk);
    EXPECT_FALSE(state.calibration.valid);
    // This is the same scale as station f3, which had no calibration at all.
    EXPECT_EQ(profile.scale, 4.002581e-10);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // These are set after gtest has taken its flags and before any test opens a connection.
    set_environment("LINKAPI_SIM_NETWORK", PROFILE_NETWORK_PATH);
    // Unset so a value from the calling shell cannot change what the tests see.
    unset_environment("LINKAPI_SIM_TRACE");
    set_environment("LINKAPI_SIM_QUIET", "1");  // standard error is compared byte for byte
    return RUN_ALL_TESTS();
}
