#include "adrelay/sim/invariants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

struct Case {
    const char* what;
    std::vector<TraceRecord> records;
    const char* fault; // a part of the fault, or "" when none
};

TraceRecord state(std::string owner, std::string details) { return {0, "state", std::move(owner), std::move(details)}; }

TEST(InvariantChecker, JudgesStateRecords) {
    const Case cases[] = {
        {"a full cycle of modes",
         {state("interstitial", "fill=3 fillfirst=1 fillmore=1"),
          state("interstitial", "fill=0 fillfirst=2 fillmore=0")},
         ""},
        {"fill out of range", {state("interstitial", "fill=11 fillfirst=0 fillmore=0")}, "fill=11"},
        {"fillfirst out of range", {state("interstitial", "fill=0 fillfirst=3 fillmore=0")}, "fillfirst=3"},
        {"back to start-up",
         {state("interstitial", "fill=0 fillfirst=1 fillmore=0"),
          state("interstitial", "fill=0 fillfirst=0 fillmore=0")},
         "back to 0"},
        {"a fallback flag set once", {state("OguryLoadreward", "OguryRewardFail=true")}, ""},
        {"a start-up candidate raised, lowered and raised again",
         {state("Vungleload", "vunglefail=true"), state("Vungleload", "vunglefail=false"),
          state("Vungleload", "vunglefail=true")},
         ""},
        {"a fallback flag raised again",
         {state("OguryLoadreward", "OguryRewardFail=true"), state("OguryLoadreward", "OguryRewardFail=false"),
          state("OguryLoadreward", "OguryRewardFail=true")},
         "OguryLoadreward.OguryRewardFail"},
        {"the first banner source back",
         {state("AdMobBanner", "FB_Banner=false ADMOBBanner=true"),
          state("AdMobBanner", "FB_Banner=true ADMOBBanner=true")},
         "FB_Banner"},
        {"a flag that may toggle",
         {state("Vungleload", "vunglefail2=true"), state("Vungleload", "vunglefail2=false"),
          state("Vungleload", "vunglefail2=true")},
         ""},
    };
    for (const Case& c : cases) {
        InvariantChecker checker;
        for (const TraceRecord& r : c.records)
            checker(r);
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
