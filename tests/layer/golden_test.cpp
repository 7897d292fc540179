// Whole sessions compared with their recorded traces. After a deliberate
// change of behaviour, re-record with ADRELAY_UPDATE_GOLDEN=1 and review the
// difference like any other change.
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace adrelay::testing {
namespace {

std::string golden_path(const std::string& name) { return std::string(ADRELAY_GOLDEN_DIR) + "/" + name + ".trace"; }

std::string run_text(const sim::Scenario& s) {
    sim::RunOptions options;
    options.messages = true;
    const auto world = sim::run_scenario(s, sim::all_classes(), options);
    std::string out;
    for (const auto& r : world->trace().records())
        out += sim::format_text(r) + "\n";
    return out;
}

void expect_golden(const std::string& name, const sim::Scenario& s) {
    const std::string actual = run_text(s);
    const std::string path = golden_path(name);
    if (const char* update = std::getenv("ADRELAY_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
        std::ofstream(path) << actual;
        GTEST_SKIP() << "re-recorded " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "no golden trace " << path << "; record it with ADRELAY_UPDATE_GOLDEN=1";
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, expected.str()) << "the trace of " << name << " changed";
}

TEST(Golden, DefaultScenario) {
    expect_golden("default", sim::parse_scenario(sim::default_scenario_text(), "default", sim::all_classes()));
}

} // namespace
} // namespace adrelay::testing
