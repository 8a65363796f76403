// Choosing the interface and the local device, and opening the local
// connection, as hushmeter does it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_name.h"
#include "tool_test.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using json = nlohmann::json;

// Runs hushmeter with -p against described networks and checks four things: how it picks the
// network interface (on its own, from a menu read on standard input, or from -i); how it finds the
// local device over a broadcast connection with retries; how a menu or -l picks among several
// local devices; and how the local connection is opened and closed. Tests read the recorded calls
// of the last run. first() and count() look at single ops, and start_calls() cuts the call list
// once the local connection closes. For each failure, the exit code and the exact text on standard
// output and standard error are pinned.
const char* kLocal = "00:0e:5c:00:00:01";
const char* kOther = "00:0e:5c:00:00:02";

// Starts from simple_network() and replaces its adapter list. Devices are replaced only when
// given; the null default keeps simple_network's own.
json network_with(std::vector<std::string> adapter_list, json devices = nullptr) {
    json network = simple_network();
    network["adapters"] = adapter_list;
    if (!devices.is_null()) {
        network["devices"] = devices;
    }
    return network;
}

class HushmeterDiscovery : public ToolTest {
protected:
    // The first record of op in the last trace.
    json first(const std::string& op) const {
        for (const auto& record : trace()) {
            if (record.at("op") == op) {
                return record;
            }
        }
        // A json null when op never occurs. Calling .at() on it, as the tests do, throws, and the
        // test fails.
        return nullptr;
    }
    int count(const std::string& op) const {
        int n = 0;
        for (const auto& record : trace()) {
            n += record.at("op") == op ? 1 : 0;
        }
        return n;
    }
    // The calls up to and including the close of the local connection.
    std::vector<std::string> start_calls() const {
        std::vector<std::string> names;
        int disconnects = 0;
        for (const auto& name : calls()) {
            names.push_back(name);
            // The first CM_disconnect closes the broadcast connection used for discovery, and the
            // second closes the local connection. The second is kept, and the scan stops there.
            if (name == "CM_disconnect" && ++disconnects == 2) {
                break;
            }
        }
        return names;
    }
};

TEST_F(HushmeterDiscovery, TwoAdaptersNeitherLoopbackUsesTheSecondWithoutAsking) {
    // With two adapters and neither of them loopback, the second is used and no menu or using line
    // is printed.
    describe(network_with({"10.0.0.1", "192.168.77.10"}));
    const ToolRun run = hushmeter({"-p"});
    EXPECT_EQ(first("CM_connect").at("ip"), "192.168.77.10");
    EXPECT_THAT(run.out, StartsWith("\n"));  // the newline of the discovery, nothing before
    EXPECT_THAT(run.out, ::testing::Not(HasSubstr("using")));
    // Discovery is a broadcast connect, one address query and a disconnect. The local connection
    // then reads the station list twice and closes.
    EXPECT_THAT(start_calls(),
                ElementsAre("NIC_get_adapters", "CM_connect", "MGMT_query_device_address_ex",
                            "CM_disconnect", "CM_connect", "MGMT_get_stations", "MGMT_get_stations",
                            "CM_disconnect"));
    expect_clean_exit();
}

TEST_F(HushmeterDiscovery, TwoAdaptersWithTheSecondLoopbackUsesTheFirst) {
    // The loopback comes second, so the first, non-loopback adapter is chosen.
    json network = network_with({"192.168.77.10", "127.0.0.1"});
    describe(network);
    hushmeter({"-p"});
    EXPECT_EQ(first("CM_connect").at("ip"), "192.168.77.10");
    expect_clean_exit();
}

TEST_F(HushmeterDiscovery, NoUsableInterface) {
    // No adapters, a single adapter, and two loopbacks all end with 200 after only the adapter
    // query. A single adapter is refused even when it is not loopback.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"192.168.77.10"}, {"127.0.0.1", "127.0.0.1"}};
    for (const auto& list : cases) {
        describe(network_with(list));
        const ToolRun run = hushmeter({"-p"});
        EXPECT_EQ(run.exit_code, 200) << list.size();
        EXPECT_EQ(run.err, "(!) failed to get network interface\n");
        EXPECT_THAT(run.out, IsEmpty());
        EXPECT_THAT(calls(), ElementsAre("NIC_get_adapters"));
        expect_clean_exit();
    }
}

TEST_F(HushmeterDiscovery, BadDescriptionIsReportedAndEveryCallFails) {
    // A device mac of only two bytes makes the description invalid. The rejection is reported on
    // standard error, and the calls fail with status 5, the adapter query among them.
    describe({{"adapters", {"127.0.0.1", "192.168.77.10"}}, {"devices", {{{"mac", "00:11"}}}}});
    const ToolRun run = hushmeter({"-p"});
    EXPECT_EQ(run.exit_code, 200);
    EXPECT_THAT(run.err,
                StartsWith("linkapi-sim: network description " + (dir_ / ".network.json").string() +
                           ": devices[0].mac: \"00:11\" is not a MAC address"));
    EXPECT_THAT(run.err, HasSubstr("failed to query network interface list (stat=5)\n"
                                   "(!) failed to get network interface\n"));
    expect_clean_exit();
}

TEST_F(HushmeterDiscovery, AdapterQueryFails) {
    json network = simple_network();
    // adapters_status makes the adapter query return 7, yet the exit code is still 200.
    network["adapters_status"] = 7;
    describe(network);
    const ToolRun run = hushmeter({"-p"});
    EXPECT_EQ(run.exit_code, 200);
    EXPECT_EQ(run.err,
              "failed to query network interface list (stat=7)\n"
              "(!) failed to get network interface\n");
}

class InterfaceMenu : public HushmeterDiscovery {
protected:
    void SetUp() override {
        HushmeterDiscovery::SetUp();
        json network = network_with({"10.0.0.1", "127.0.0.1", "192.168.77.10", "172.16.0.1"});
        network["devices"][0]["interface"] = "192.168.77.10";
        describe(network);
    }
    // The loopback's entry 1 is left out, and the others keep their list index.
    static constexpr const char* kMenu = "0) 10.0.0.1\n2) 192.168.77.10\n3) 172.16.0.1\n";
    static constexpr const char* kPrompt = "\nplease select network interface: ";
};

TEST_F(InterfaceMenu, LoopbackLeftOutButKeepsItsNumber) {
    const ToolRun run = hushmeter({"-p"}, "2\n");
    // Compares the menu, the prompt and the padded using line as one prefix of standard output.
    EXPECT_EQ(
        run.out.substr(0, std::string(kMenu).size() + std::string(kPrompt).size() +
                              std::string("\rusing  192.168.77.10                  \n").size()),
        std::string(kMenu) + kPrompt + "\rusing  192.168.77.10                  \n");
    EXPECT_EQ(first("CM_connect").at("ip"), "192.168.77.10");
    expect_clean_exit();
}

TEST_F(InterfaceMenu, BadAnswersAskAgainWithoutAMessage) {
    // the loopback's number, a negative number, the count, text, then a good answer
    const ToolRun run = hushmeter({"-p"}, "1\n-1\n4\nabc\n2\n");
    // Each rejected answer reprints only the prompt. Five answers give five prompts, and the fifth
    // answer, 2, is taken.
    const std::string prompts = std::string(kPrompt) + kPrompt + kPrompt + kPrompt + kPrompt;
    EXPECT_EQ(run.out.substr(0, std::string(kMenu).size() + prompts.size()),
              std::string(kMenu) + prompts);
    EXPECT_THAT(run.err, ::testing::Not(HasSubstr("invalid")));
    EXPECT_EQ(first("CM_connect").at("ip"), "192.168.77.10");
}

TEST_F(InterfaceMenu, EndOfInputTakesAUsableFirstEntry) {
    // an ended input reads as 0, and entry 0 is usable
    const ToolRun run = hushmeter({"-p"});
    EXPECT_THAT(run.out, HasSubstr("\rusing  10.0.0.1                  \n"));
    EXPECT_EQ(first("CM_connect").at("ip"), "10.0.0.1");
}

TEST_F(InterfaceMenu, EndOfInputWithLoopbackFirstEndsTheRun) {
    // Replaces the fixture's network. Here the loopback is entry 0, so the menu shows only entries
    // 1 and 2.
    json network = network_with({"127.0.0.1", "10.0.0.1", "192.168.77.10"});
    describe(network);
    // 7 is out of range, so the prompt is shown again. Then the input ends, which reads as 0, the
    // loopback, and the run ends with 200.
    const ToolRun run = hushmeter({"-p"}, "7\n");
    // timed_out stays false, so the ended input stops the prompting rather than repeating it.
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 200);
    EXPECT_EQ(run.out,
              "1) 10.0.0.1\n2) 192.168.77.10\n\nplease select network interface: "
              "\nplease select network interface: ");
    EXPECT_EQ(run.err,
              "\n(!) no network interface was chosen: the input has ended\n"
              "(!) failed to get network interface\n");
    EXPECT_THAT(calls(), ElementsAre("NIC_get_adapters"));
}

TEST_F(HushmeterDiscovery, InterfaceGivenOnTheCommandLine) {
    json network = network_with({"10.0.0.1", "10.9.9.9"});
    network["devices"][0]["interface"] = "10.9.9.9";
    describe(network);
    // -i skips the adapter query.
    hushmeter({"-p", "-i", "10.9.9.9"});
    EXPECT_EQ(count("NIC_get_adapters"), 0);
    EXPECT_EQ(first("CM_connect").at("ip"), "10.9.9.9");

    // used unchanged even though no adapter has it: the library answers,
    // and after the failure the adapters are listed
    const ToolRun unknown = hushmeter({"-p", "-i", "10.1.2.3"});
    EXPECT_EQ(first("CM_connect").at("ip"), "10.1.2.3");
    EXPECT_EQ(unknown.exit_code, 4);
    EXPECT_EQ(unknown.err,
              "failed to create a broadcast connection (stat=4)\n"
              "no local devices were found (status=4)\n"
              "(!) -i 10.1.2.3: no network adapter of this PC has that address; its adapters: "
              "10.0.0.1, 10.9.9.9\n");

    // 0.0.0.0 counts as not given
    hushmeter({"-p", "-i", "0.0.0.0"});
    EXPECT_EQ(count("NIC_get_adapters"), 1);
    expect_clean_exit();
}

// One DotsAndWaits case: how many address queries fail with 5 before one answers, and the dots
// expected at the start of standard output, one per failure.
struct DiscoveryCase {
    int failures;
    std::string dots;
};

class DiscoveryTries : public HushmeterDiscovery,
                       public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(DiscoveryTries, DotsAndWaits) {
    json network = simple_network();
    // statuses holds one 5 per failure, and the query after them succeeds.
    if (GetParam().failures > 0) {
        network["faults"] = {{{"op", "MGMT_query_device_address_ex"},
                              {"statuses", std::vector<int>(GetParam().failures, 5)}}};
    }
    describe(network);
    const ToolRun run = hushmeter({"-p"});
    EXPECT_THAT(run.out, StartsWith(GetParam().dots + "\n"));
    // Expected prefix. For 2 failures: NIC_get_adapters, CM_connect, then query and sleep:400
    // twice, then the query that answers, CM_disconnect and the local CM_connect.
    std::vector<std::string> expected{"NIC_get_adapters", "CM_connect"};
    for (int i = 0; i < GetParam().failures; ++i) {
        expected.insert(expected.end(), {"MGMT_query_device_address_ex", "sleep:400"});
    }
    expected.insert(expected.end(),
                    {"MGMT_query_device_address_ex", "CM_disconnect", "CM_connect"});
    auto names = calls();
    // Cut to the expected length, so only that prefix is compared.
    names.resize(std::min(names.size(), expected.size()));
    EXPECT_EQ(names, expected);
    expect_clean_exit();
}

// 19 failures still end in success on the 20th query. TwentyFailedTries shows that a 20th failure
// ends the run.
INSTANTIATE_TEST_SUITE_P(Tries, DiscoveryTries,
                         ::testing::Values(DiscoveryCase{0, ""}, DiscoveryCase{2, ".."},
                                           DiscoveryCase{19, std::string(19, '.')}),
                         named_by([](const DiscoveryCase& c) {
                             return std::to_string(c.failures) + " failures";
                         }));

TEST_F(HushmeterDiscovery, TwentyFailedTries) {
    json network = simple_network();
    // Every query fails. There are 20 tries, each printing a dot and waiting 400 ms; then the
    // broadcast connection closes and the run exits with the query status 5.
    network["faults"] = {{{"op", "MGMT_query_device_address_ex"}, {"always", 5}}};
    describe(network);
    const ToolRun run = hushmeter({"-p"});
    EXPECT_EQ(run.exit_code, 5);
    EXPECT_EQ(run.out, std::string(20, '.') + "\n");
    EXPECT_EQ(run.err, "no local devices were found (status=5)\n");
    std::vector<std::string> expected{"NIC_get_adapters", "CM_connect"};
    for (int i = 0; i < 20; ++i) {
        expected.insert(expected.end(), {"MGMT_query_device_address_ex", "sleep:400"});
    }
    expected.push_back("CM_disconnect");
    EXPECT_EQ(calls(), expected);
    expect_clean_exit();
}

TEST_F(HushmeterDiscovery, BroadcastConnectionFails) {
    json network = simple_network();
    // The first connect, the broadcast one, fails with 8. Nothing reaches standard output, and 8
    // is the exit code.
    network["faults"] = {{{"op", "CM_connect"}, {"statuses", {8}}}};
    describe(network);
    const ToolRun run = hushmeter({"-p"});
    EXPECT_EQ(run.exit_code, 8);
    EXPECT_EQ(run.err,
              "failed to create a broadcast connection (stat=8)\n"
              "no local devices were found (status=8)\n");
    EXPECT_THAT(run.out, IsEmpty());
    expect_clean_exit();
}

TEST_F(HushmeterDiscovery, NoDeviceAnswersTheDiscovery) {
    json network = simple_network();
    // The only device is no longer local, so discovery finds none. The run prints its newline and
    // exits with 50.
    network["devices"][0]["local"] = false;
    describe(network);
    const ToolRun run = hushmeter({"-p"});
    EXPECT_EQ(run.exit_code, 50);
    EXPECT_EQ(run.out, "\n");
    EXPECT_EQ(run.err, "no local devices were found (status=50)\n");
    expect_clean_exit();
}

class LocalDeviceMenu : public HushmeterDiscovery {
protected:
    // Adds a second local device, so discovery offers a menu of both.
    void SetUp() override {
        HushmeterDiscovery::SetUp();
        json network = simple_network();
        network["devices"].push_back({{"mac", kOther}, {"local", true}});
        describe(network);
    }
    static constexpr const char* kMenu =
        "\nselect local device :\n0) 00:0e:5c:00:00:01\n1) 00:0e:5c:00:00:02\n";
};

TEST_F(LocalDeviceMenu, ChoiceIsConnected) {
    const ToolRun run = hushmeter({"-p"}, "1\n");
    EXPECT_THAT(run.out, StartsWith(kMenu));
    const auto records = trace();
    int connects = 0;
    // The second CM_connect is the local connection, opened to the chosen device.
    for (const auto& record : records) {
        if (record.at("op") == "CM_connect" && ++connects == 2) {
            EXPECT_EQ(record.at("mac"), kOther);
        }
    }
    // Ensures that the check in the loop ran at all.
    EXPECT_EQ(connects >= 2, true);
    expect_clean_exit();
}

TEST_F(LocalDeviceMenu, EmptyLineTakesTheFirstDevice) {
    // An empty line takes entry 0.
    hushmeter({"-p"}, "\n");
    int connects = 0;
    for (const auto& record : trace()) {
        if (record.at("op") == "CM_connect" && ++connects == 2) {
            EXPECT_EQ(record.at("mac"), kLocal);
        }
    }
}

TEST_F(LocalDeviceMenu, BadChoicesEndTheRun) {
    // Text, a negative number, 2 (out of range for two devices) and a number with trailing text
    // all exit 255. The run stops right after the broadcast connection closes.
    for (const char* answer : {"x\n", "-1\n", "2\n", "1x\n"}) {
        const ToolRun run = hushmeter({"-p"}, answer);
        EXPECT_EQ(run.exit_code, 255) << answer;
        EXPECT_EQ(run.out, kMenu);
        EXPECT_EQ(run.err, "invalid selection!\n");
        EXPECT_THAT(calls(), ElementsAre("NIC_get_adapters", "CM_connect",
                                         "MGMT_query_device_address_ex", "CM_disconnect"));
        expect_clean_exit();
    }
}

TEST_F(HushmeterDiscovery, LocalDeviceGivenOnTheCommandLine) {
    describe(simple_network());
    // -l accepts hyphens between the bytes. With it no address query is made, and the first
    // connect goes to the local device.
    hushmeter({"-p", "-l", "00-0e-5c-00-00-01"});
    EXPECT_EQ(count("MGMT_query_device_address_ex"), 0);
    EXPECT_EQ(first("CM_connect").at("mac"), kLocal);
    expect_clean_exit();
}

TEST_F(HushmeterDiscovery, LocalConnectionFails) {
    json network = simple_network();
    // Only the first connection to kLocal fails, with 4. The broadcast connect of discovery
    // succeeds.
    network["faults"] = {{{"op", "CM_connect"}, {"device", kLocal}, {"statuses", {4}}}};
    describe(network);
    const ToolRun run = hushmeter({"-p"});
    EXPECT_EQ(run.exit_code, 4);
    EXPECT_EQ(run.err, "(!) failed to connect to local device (stat=4)\n");
    EXPECT_EQ(run.out, "\n");
    // The call list ends at the failed local connect.
    EXPECT_THAT(calls(),
                ElementsAre("NIC_get_adapters", "CM_connect", "MGMT_query_device_address_ex",
                            "CM_disconnect", "CM_connect"));
    expect_clean_exit();

    // with -l the device is not discovered, and the same message ends the run
    const ToolRun given = hushmeter({"-p", "-l", "00:0e:5c:00:00:99"});
    EXPECT_EQ(given.exit_code, 4);
    EXPECT_EQ(given.err, "(!) failed to connect to local device (stat=4)\n");
}

TEST_F(HushmeterDiscovery, LocalConnectionIsClosedBeforeAnyStationIsMeasured) {
    describe(simple_network());
    // With -l and without -i, the run queries the adapters, connects to the local device and
    // closes that connection before anything else. Here -s names the local device itself.
    hushmeter({"-p", "-l", kLocal, "-s", "00:0e:5c:00:00:01"});
    const auto names = calls();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "NIC_get_adapters");
    EXPECT_EQ(names[1], "CM_connect");
    EXPECT_EQ(names[2], "CM_disconnect");
    expect_clean_exit();
}

}  // namespace
