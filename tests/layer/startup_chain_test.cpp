// The start-up chain end to end on the fake SDKs: one run for each network
// being the first with an ad, and one in which every network fails. Each run
// is checked against the chain's order: who was asked, in which order, whose
// ad was shown, and how start-up mode ended.
#include "fixture.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/fakes.h"

#include <optional>
#include <ostream>

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

struct Outcome {
    const char* name;
    int first_with_an_ad; // 0: none has one
    int fbb;              // the stored counter at start
};
void PrintTo(const Outcome& o, std::ostream* os) { *os << o.name; }

class StartUpChain : public LayerTest, public ::testing::WithParamInterface<Outcome> {
protected:
    // AppLovin's fake only records calls so far: until it answers, the test
    // gives AppLovin's failure itself, as its loader would on "LOADINTERFAILED".
    static bool applovin_answers() { return sim::FakeSdks::find("applovin") != nullptr; }

    // The first time each step's record appears, in seconds; -1 when never.
    double asked_at(const ChainStep& s) {
        for (const auto& r : world.trace().records())
            if (s.asked_by(r)) return r.time_us / 1e6;
        return -1;
    }
    std::optional<std::string> first_ad() {
        for (const auto& r : world.trace().records())
            if (r.kind == "ad" && r.details.ends_with(" on screen")) return std::string(r.subject);
        return std::nullopt;
    }
};

TEST_P(StartUpChain, FollowsTheChainToTheFirstNetworkWithAnAd) {
    const Outcome o = GetParam();
    if (o.first_with_an_ad == 7 && !applovin_answers())
        GTEST_SKIP() << "AppLovin's fake only records calls: its interstitial answers (LOADEDINTER, "
                        "LOADINTERFAILED) and its loader Applovinload are still to come";
    world.trace().set_messages(true);
    world.settings_store().seed(keys::FBB, o.fbb);
    world.fakes().set_viewer({5.0});
    const std::vector<ChainStep> steps = startup_chain();
    for (const ChainStep& s : steps)
        policy(s.network, s.kind, s.number == o.first_with_an_ad ? Answer::Fill : Answer::NoFill);
    boot();

    bool stood_in = false;
    while (world.now_us() < sim::World::to_us(60)) {
        world.run_for(0.25);
        if (!applovin_answers() && !stood_in && asked_at(steps[5]) >= 0) {
            stood_in = true;
            fields<shared::Vungleload>().vunglefail = true;
            world.fakes().vungle().load_ad(fields<shared::Vungleload>().interstitial_placement());
        }
    }

    // Asked in the chain's order up to the first with an ad, and nobody
    // after it. Facebook comes in only from the third run on that Ogury
    // failed in.
    double previous = 0;
    for (const ChainStep& s : steps) {
        const bool skipped = s.number == 3 && o.fbb < 2;
        const bool expected = !skipped && (o.first_with_an_ad == 0 || s.number <= o.first_with_an_ad);
        const double at = asked_at(s);
        EXPECT_EQ(at >= 0, expected) << "step " << s.number << " (" << s.network << ")";
        if (at >= 0) {
            EXPECT_GE(at, previous) << "step " << s.number << " asked out of order";
            previous = at;
        }
    }
    EXPECT_EQ(world.settings_store().get_int(keys::FBB, 0), o.first_with_an_ad == 1 || o.fbb >= 2 ? o.fbb : o.fbb + 1);

    const ObjectHandle aaa2 = world.lookup("AppBrainload/aaa2");
    if (o.first_with_an_ad == 0) {
        EXPECT_EQ(first_ad(), std::nullopt);
        EXPECT_EQ(state().fillfirst(), 0);
        EXPECT_EQ(count("event", "CreateBanner", "CreateBanner"), 0);
        EXPECT_FALSE(obj(names::Load).empty());
        EXPECT_TRUE(world.active_self(aaa2));
        return;
    }
    const ChainStep& winner =
        *std::find_if(steps.begin(), steps.end(), [&](const ChainStep& s) { return s.number == o.first_with_an_ad; });
    EXPECT_EQ(first_ad(), std::optional<std::string>(winner.network));
    // Its ad (or, for Ogury, the reload after its first) ended start-up mode
    // and ran the hook once.
    EXPECT_EQ(state().fillfirst(), 1);
    EXPECT_EQ(count("event", "CreateBanner", "CreateBanner"), 1);
    EXPECT_TRUE(obj(names::Load).empty());
    EXPECT_FALSE(world.active_self(aaa2));
}

INSTANTIATE_TEST_SUITE_P(Outcomes, StartUpChain,
                         ::testing::Values(Outcome{"Ogury", 1, 0}, Outcome{"Facebook", 3, 2}, Outcome{"AdMob", 4, 0},
                                           Outcome{"IronSource", 5, 0}, Outcome{"ZanthAds", 6, 0},
                                           Outcome{"AppLovin", 7, 0}, Outcome{"Vungle", 8, 0}, Outcome{"Tapjoy", 9, 0},
                                           Outcome{"AdColony", 10, 0}, Outcome{"AppBrain", 11, 0},
                                           Outcome{"EveryNetworkFails", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace adrelay::testing
