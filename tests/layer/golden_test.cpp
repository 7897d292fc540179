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

namespace adrelay::testing {
namespace {

// The built-in session: start-up from Ogury's failure to AdMob, then two
// waterfall runs, each step at its time.
TEST(Timeline, StartUpThroughAdMobThenTwoWaterfallRuns) {
    // Nesting aside: the steps' order and times are what matters here.
    std::string text;
    std::istringstream lines(
        run_text(sim::parse_scenario(sim::default_scenario_text(), "default", sim::all_classes())));
    for (std::string line; std::getline(lines, line);) {
        const auto cut = line.find(' ');
        text += line.substr(0, cut + 1) + line.substr(line.find_first_not_of(' ', cut)) + "\n";
    }
    const char* steps[] = {
        "2.000 sdk ogury load ad 1",
        "3.000 callback ogury not_available ad 1",
        "3.000 setting FBB=1",
        "3.000 sdk admob request_interstitial",
        "5.000 sdk admob show_interstitial",
        "5.000 destroy Load",
        "13.000 callback admob interstitial_closed",
        "13.000 state interstitial fill=0 fillfirst=1 fillmore=0",
        "13.000 event CreateBanner CreateBanner",
        // The first run: 0 s the trigger, 10 s the shuffle, 11 s Ogury, then AdMob.
        "20.000 state interstitial fill=0 fillfirst=1 fillmore=1",
        "20.000 message Interstitial_fillshow fill3",
        "30.000 message more Random_notRepeat",
        "31.000 sdk ogury load ad 1",
        "32.000 sdk admob request_interstitial",
        "34.000 state interstitial fill=0 fillfirst=2 fillmore=1",
        "34.000 state interstitial fill=1 fillfirst=2 fillmore=1",
        "34.000 create more game",
        // The next trigger shows the reserve; ended within 10 s of a moreshow2,
        // it runs the hook; then a new run finds the next reserve.
        "50.000 sdk admob show_interstitial",
        "58.000 event CreateBanner CreateBanner",
        "60.000 state interstitial fill=0 fillfirst=1 fillmore=0",
        "61.000 sdk ogury load ad 1",
        "64.000 state interstitial fill=1 fillfirst=2 fillmore=0",
        "64.000 create more game",
    };
    std::size_t at = 0;
    for (const char* step : steps) {
        const std::size_t found = text.find(std::string("\n") + step + "\n", at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << step;
        at = found + 1;
    }
}

} // namespace
} // namespace adrelay::testing
