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

// The built-in session as a story: the start-up relay from Ogury's failure to
// AdMob, the menu, the game with two waterfall runs, both reward slots, the
// offerwall and a survey paying into their state machines, the menu again
// and the quit; each step at its time.
TEST(Timeline, TheDefaultSessionTellsItsStoryInOrder) {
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
        "3.295 callback ogury not_available ad 1",
        "3.295 setting FBB=1",
        "3.295 sdk admob request_interstitial",
        "5.238 sdk admob show_interstitial",
        "5.238 destroy Load",
        "13.238 callback admob interstitial_closed",
        "13.238 event CreateBanner CreateBanner",
        // The menu, then the game.
        "15.000 scene Menu loaded",
        "15.000 orientation portrait",
        "18.000 url https://adrelay-game.pages.example.org/privacy-policy",
        "22.000 scene Game loaded",
        // The first run: no reserve at the trigger, so the next interstitial
        // to load is shown at once; 10 s on, the shuffle, then the order
        // walked until IronSource fills.
        "30.000 state interstitial fill=0 fillfirst=1 fillmore=1",
        "31.324 ad ogury interstitial on screen",
        "40.000 message more Random_notRepeat",
        "41.000 sdk admob request_interstitial",
        "43.384 callback admob interstitial_failed",
        // Slot A while the run goes on.
        "48.000 sdk zanth_ads show rewardedVideo",
        "48.216 sdk ironsource load_interstitial",
        "49.319 state interstitial fill=5 fillfirst=2 fillmore=1",
        "49.319 create more game",
        "56.000 create RewardA",
        // The second trigger shows IronSource's reserve; its run finds Ogury.
        "60.000 sdk ironsource show_interstitial",
        "61.500 callback facebook rewarded_failed ad 4 error=No fill",
        "71.000 sdk ogury load ad 1",
        "72.824 state interstitial fill=8 fillfirst=2 fillmore=0",
        "72.824 create more game",
        // Slot B along its chain: Facebook's placement has failed, so Ogury.
        "78.000 sdk ogury show video 1",
        "86.000 create RewardB",
        "90.000 sdk tapjoy show_content wall",
        "98.000 callback tapjoy earned coins amount=25",
        "98.000 var Reward14 wallint=25",
        "98.000 event Reward14 wallevent",
        "102.000 sdk pollfish show",
        "110.000 var Reward7 wallint=900",
        "110.000 event Reward7 wallevent",
        "112.000 scene Menu loaded",
        "116.000 quit notification",
        "116.000 end process ended by the app",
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
