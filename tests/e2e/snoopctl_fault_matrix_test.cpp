// Every device fault of a snoopctl run that adds and deletes an entry: the
// connection is always closed, and a run that did not do what was asked
// never exits 0.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "tool_test.h"

namespace {

using json = nlohmann::json;

// Caps the faults per operation at the first three of its calls: an operation the clean run made
// five times is failed only at its first, second and third call, which keeps the number of runs
// bounded.
constexpr int kFirstCalls = 3;

class SnoopctlFaultMatrix : public ToolTest {};

// A clean run first records which device operations the run makes and how often; each of the first
// calls of each operation is then failed alone, in a fresh run that starts from the description.
TEST_F(SnoopctlFaultMatrix, EveryCallFailsOnce) {
    json base = simple_network();
    // The table holds the entry that -d removes (01:00:5e:00:00:fb) next to one that must stay.
    base["devices"][0]["igmp"] = {{{"mac", "01:00:5e:00:00:fb"}, {"age", 0}},
                                  {{"mac", "33:33:00:00:00:0c"}, {"age", 255}}};
    const std::vector<std::string> args{"-a", "01:00:5e:01:02:03", "-g", "30",
                                        "-d", "01:00:5e:00:00:fb"};
    // state_root is kept so every case can get its own directory under it, and the clean run's add
    // and delete stay out of the fault cases.
    const auto state_root = state_dir_;
    state_dir_ = state_root / "clean";
    describe(base);
    const ToolRun clean = snoopctl(args);
    // Without a working clean run the call counts below would not describe a successful run.
    ASSERT_EQ(clean.exit_code, 0) << clean.err;
    // Counts come from the clean run's trace; std::map visits the operation names in sorted order,
    // so the cases get the same numbers on every run.
    std::map<std::string, int> calls_of;
    for (const auto& name : calls()) {
        ++calls_of[name];
    }

    int cases = 0;
    for (const auto& [op, total] : calls_of) {
        // An operation made once gets one case (call 0); one made five times gets three (calls 0,
        // 1 and 2).
        for (int call = 0; call < std::min(total, kFirstCalls); ++call) {
            const std::string context = op + " call " + std::to_string(call + 1);
            json net = base;
            // skip is the number of calls to the operation that pass before status 77 is returned,
            // so skip 0 fails the first call, which the context reports as "call 1".
            net["faults"] = {{{"op", op}, {"skip", call}, {"statuses", {77}}}};
            describe(net);
            // cases is read before it is incremented, so the directories are named 0, 1, 2 and
            // none of them is "clean".
            state_dir_ =
                state_root / std::to_string(cases);  // each case starts from the description
            const ToolRun run = snoopctl(args);
            ++cases;
            // A hang or a signal leaves no exit record, so these are asserted before the trace is
            // read.
            ASSERT_FALSE(run.timed_out) << context;
            ASSERT_EQ(run.signal, 0) << context;
            const auto records = trace();
            // The last trace record must be the exit record, and it must list no open connection.
            ASSERT_EQ(records.back().at("op"), "exit") << context;
            EXPECT_TRUE(records.back().at("open_connections").empty()) << context;
            // The leading space and the line end match a whole table line, so the added entry
            // counts only with age 30; the deleted address must appear nowhere in the output.
            const bool done = run.out.find(" 01:00:5e:01:02:03 AGE = 30\n") != std::string::npos &&
                              run.out.find("01:00:5e:00:00:fb") == std::string::npos;
            // A run may exit nonzero even when the change went through; what is refused is exit 0
            // without the change and the table.
            if (!done) {
                EXPECT_NE(run.exit_code, 0) << context << ": the change or the table is missing";
            }
            if (run.exit_code == 0) {
                EXPECT_TRUE(done) << context;
            }
        }
    }
    std::cout << "[ fault cases ] " << cases << " single-call faults of a snoopctl run\n";
    // RecordProperty writes the count into the test report next to the printed line.
    RecordProperty("fault_cases", cases);
    // A lower count means the clean run made fewer calls than this matrix is meant to cover.
    EXPECT_GT(cases, 8);
}

}  // namespace
