#include "adrelay/sim/invariants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

// The owner and details of a state record.
struct State {
    const char* owner;
    const char* details;
};

struct Case {
    const char* what;
    std::vector<State> states;
    const char* fault; // a part of the fault, or "" when none
};

TEST(InvariantChecker, JudgesStateRecords) {
    const Case cases[] = {
        {"a full cycle of modes",
         {{"interstitial", "fill=3 fillfirst=1 fillmore=1"}, {"interstitial", "fill=0 fillfirst=2 fillmore=0"}},
         ""},
        {"fill out of range", {{"interstitial", "fill=11 fillfirst=0 fillmore=0"}}, "fill=11"},
        {"fillfirst out of range", {{"interstitial", "fill=0 fillfirst=3 fillmore=0"}}, "fillfirst=3"},
        {"back to start-up",
         {{"interstitial", "fill=0 fillfirst=1 fillmore=0"}, {"interstitial", "fill=0 fillfirst=0 fillmore=0"}},
         "back to 0"},
        {"a fallback flag set once", {{"OguryLoadreward", "OguryRewardFail=true"}}, ""},
        {"a start-up candidate raised, lowered and raised again",
         {{"Vungleload", "vunglefail=true"}, {"Vungleload", "vunglefail=false"}, {"Vungleload", "vunglefail=true"}},
         ""},
        {"a fallback flag raised again",
         {{"OguryLoadreward", "OguryRewardFail=true"},
          {"OguryLoadreward", "OguryRewardFail=false"},
          {"OguryLoadreward", "OguryRewardFail=true"}},
         "OguryLoadreward.OguryRewardFail"},
        {"the first banner source back",
         {{"AdMobBanner", "FB_Banner=false ADMOBBanner=true"}, {"AdMobBanner", "FB_Banner=true ADMOBBanner=true"}},
         "FB_Banner"},
        {"a flag that may toggle",
         {{"Vungleload", "vunglefail2=true"}, {"Vungleload", "vunglefail2=false"}, {"Vungleload", "vunglefail2=true"}},
         ""},
    };
    for (const Case& c : cases) {
        InvariantChecker checker;
        for (const State& s : c.states)
            checker({0, "state", s.owner, s.details});
        const std::string fault = checker.take();
        if (*c.fault == '\0')
            EXPECT_EQ(fault, "") << c.what;
        else
            EXPECT_NE(fault.find(c.fault), std::string::npos) << c.what << ": " << fault;
    }
}

TEST(InvariantChecker, WantsEveryCallbackToTheLayerReceivedOrDropped) {
    InvariantChecker checker;
    checker({0, "callback", "admob", "interstitial_loaded"});
    checker({0, "drop", "callback", "admob interstitial_loaded: no receiver"});
    EXPECT_EQ(checker.take(), "");
    checker({0, "callback", "admob", "interstitial_loaded"});
    checker({0, "log", "", "something else"});
    EXPECT_NE(checker.take().find("reached nobody"), std::string::npos);
}

} // namespace
} // namespace adrelay::sim
