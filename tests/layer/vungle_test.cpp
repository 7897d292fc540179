// The Vungle adapter on the fake SDK.
#include "fixture.h"

#include "adrelay/adapters/vungle/vungle.h"
#include "adrelay/sim/fakes.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/trace.h"

#include <algorithm>

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

// The time of the first record that reads so, in seconds; -1 when none.
double first_time(const sim::World& world, const std::string& kind, const std::string& details) {
    for (const auto& r : const_cast<sim::World&>(world).trace().records())
        if (r.kind == kind && r.subject == "vungle" && r.details == details) return r.time_us / 1e6;
    return -1;
}

class Vungle : public LayerTest {
protected:
    void SetUp() override {
        world.trace().set_messages(true);
        // The start-up chain waits at its first network: Vungle is made its
        // candidate by hand.
        policy("ogury", "interstitial", Answer::Never);
        policy("vungle", "init", Answer::Fill, 2.0);
        world.fakes().set_viewer({8.0});
        boot();
        spawn_probe("MoreProbe");
        spawn_probe("TapjoyProbe");
    }
    shared::Vungleload& vungle() { return fields<shared::Vungleload>(); }
    ObjectHandle loader() { return vungle().vungleOB; }
    bool active(const char* name) { return child_active(loader(), name); }
    void deliver(const char* callback, const sim::CallbackArgs& args) { LayerTest::deliver("vungle", callback, args); }
    void playable(const char* placement, bool can) {
        deliver("playable", {{"placement", placement}, {"playable", can ? "true" : "false"}});
    }
    void finished(const char* placement, bool completed) {
        deliver("ad_finished", {{"placement", placement}, {"completed", completed ? "true" : "false"}});
    }
    // What the AppLovin loader's failure and the waterfall do: ask the SDK
    // for placement 1.
    void request_interstitial() { world.fakes().vungle().load_ad(vungle().interstitial_placement()); }
    int probe(const char* message, std::size_t from) {
        return count("log", "", std::string("probe: ") + message, from);
    }
};

TEST_F(Vungle, StartsItsSdkAndAsksForTheRewardedPlacementFiveSecondsAfterItIsInitialised) {
    EXPECT_EQ(loader(), obj("loadReward5"));
    // The order the placements were added in, not the sorted one: the sample
    // identifiers sort the other way round.
    const platform::Configuration config = sample_configuration();
    ASSERT_GT(*config.get("VungleID2"), *config.get("VungleID3"));
    EXPECT_EQ(vungle().placementIdList,
              (std::vector<std::string>{std::string(*config.get("VungleID2")), std::string(*config.get("VungleID3"))}));
    const auto* l = world.find_behaviour<Vungleload>(loader());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->androidAppID, *config.get("VungleID1"));

    world.run_for(8);
    EXPECT_EQ(count("sdk", "vungle", "initialize app_id=\"64...\" (24 characters)"), 1);
    EXPECT_EQ(first_time(world, "callback", "initialized"), 2.0);
    EXPECT_EQ(first_time(world, "sdk", "update_consent accepted version=1.0"), 2.0);
    EXPECT_EQ(first_time(world, "sdk", "load_ad placement=rewarded"), 7.0);
    EXPECT_EQ(count("sdk", "vungle", "load_ad placement=rewarded"), 1);
}

// The SDK is started at creation; a loader made outside a start pass hears an
// answer posted at the first chance before its own start comes.
TEST(VungleInitialised, AnAnswerAtTheFirstChanceIsHeardByALoaderNotYetStarted) {
    const platform::ClassRegistry classes = test_classes();
    sim::World world(classes, {}, {}, sample_configuration());
    world.trace().set_messages(true);
    world.fakes().set_policy("vungle", "init", {Answer::Fill, 0.0});
    world.spawn(sim::object("loader", {sim::behaviour("Vungleload")}));
    world.run_for(5.5);
    EXPECT_EQ(world.dropped(), 0u);
    EXPECT_EQ(first_time(world, "sdk", "update_consent accepted version=1.0"), 0.0);
    EXPECT_EQ(first_time(world, "sdk", "load_ad placement=rewarded"), 5.0);
}

TEST_F(Vungle, PlacementZeroSwitchesBothSlotsAndPlacementOneNeither) {
    playable("rewarded", true);
    EXPECT_TRUE(active("O") && active("O2") && !active("X") && !active("X2"));
    playable("interstitial", false);
    EXPECT_TRUE(active("O") && active("O2") && !active("X") && !active("X2"));
    playable("rewarded", false);
    EXPECT_TRUE(!active("O") && !active("O2") && active("X") && active("X2"));
    playable("interstitial", true);
    EXPECT_TRUE(!active("O") && !active("O2") && active("X") && active("X2"));
}

TEST_F(Vungle, AWatchedRewardedVideoPlacesOneCloneForTheSlotThatAskedAndAsksAgain) {
    world.run_for(8); // placement 0 playable at 8 s
    ASSERT_TRUE(active("O"));
    auto from = mark();
    world.spawn("Vungleshow2");
    world.run_for(0.05);
    EXPECT_EQ(vungle().vungleReAB, 2);
    EXPECT_EQ(count("sdk", "vungle", "play_ad placement=rewarded orientation=false", from), 1);
    EXPECT_TRUE(active("X")); // the SDK reports it unplayable as it plays it
    world.run_for(8);
    EXPECT_EQ(count("create", "RewardB", "", from), 1);
    EXPECT_EQ(count("name", "RewardB", "-> clone", from), 1);
    EXPECT_EQ(count("create", "RewardA", "", from), 0);
    EXPECT_FALSE(obj(names::clone).empty());
    EXPECT_EQ(count("sdk", "vungle", "load_ad placement=rewarded", from), 1);
    world.run_for(1);
    EXPECT_TRUE(active("O") && active("O2"));

    // Skipped: no reward, but the next ad is asked for all the same.
    from = mark();
    world.spawn("Vungleshow");
    world.run_for(1);
    world.fakes().end_ad(sim::AdEnd::Skipped);
    world.run_for(0);
    EXPECT_EQ(vungle().vungleReAB, 1);
    EXPECT_FALSE(saw("create", "RewardA", "", from));
    EXPECT_EQ(count("sdk", "vungle", "load_ad placement=rewarded", from), 1);
}

TEST_F(Vungle, AFinishedRewardedVideoRewardsByViewAndSlot) {
    struct Case {
        std::int32_t slot;
        bool completed;
        int a, b;
    };
    world.run_for(3); // initialised
    for (const Case c : {Case{1, true, 1, 0}, Case{2, true, 0, 1}, Case{2, false, 0, 0}, Case{0, true, 0, 0}}) {
        vungle().vungleReAB = c.slot;
        const auto from = mark();
        finished("rewarded", c.completed);
        const std::string what = std::to_string(c.slot) + (c.completed ? " completed" : " not completed");
        EXPECT_EQ(count("create", "RewardA", "", from), c.a) << what;
        EXPECT_EQ(count("create", "RewardB", "", from), c.b) << what;
        EXPECT_EQ(count("name", c.a ? "RewardA" : "RewardB", "-> clone", from), c.a + c.b) << what;
        EXPECT_EQ(count("sdk", "vungle", "load_ad placement=rewarded", from), 1) << what;
    }
    // Placement 1 ending is never a reward, nor a reason to ask for placement 0.
    vungle().vungleReAB = 2;
    state().set_fillfirst(2);
    state().set_fillmore(1);
    const auto from = mark();
    finished("interstitial", true);
    EXPECT_EQ(count("create", "RewardB", "", from), 0);
    EXPECT_EQ(count("sdk", "vungle", "load_ad placement=rewarded", from), 0);
}

TEST_F(Vungle, PlacementOneReportsFollowTheModeTheCandidacyAndTheReportedAd) {
    struct Case {
        int fillfirst;
        bool fail, fail2, playable;
        int shown, announced, moreload, tapjoy;
        bool fail_after, fail2_after;
    };
    const Case cases[] = {
        // start-up, Vungle the candidate
        {0, true, false, true, 1, 0, 0, 0, true, true},
        {0, true, false, false, 0, 0, 0, 1, false, false},
        {0, true, true, false, 0, 0, 0, 0, true, true}, // its ad is reported: no hand-over
        // start-up, another network the candidate
        {0, false, false, true, 0, 0, 0, 0, false, false},
        {0, false, false, false, 0, 0, 0, 0, false, false},
        // a run
        {1, false, false, true, 0, 1, 0, 0, false, true},
        {1, true, false, false, 0, 0, 1, 0, true, false}, // the candidacy is start-up's only
        {1, false, true, false, 0, 0, 0, 0, false, true}, // its ad is reported: no next step
        // the run has its ad
        {2, false, false, true, 0, 0, 0, 0, false, false},
        {2, false, false, false, 0, 0, 0, 0, false, false},
    };
    world.run_for(3); // initialised
    for (const Case& c : cases) {
        state().set_fillfirst(c.fillfirst);
        state().set_fill(AdSource::None);
        vungle().vunglefail = c.fail;
        vungle().vunglefail2 = c.fail2;
        const auto from = mark();
        playable("interstitial", c.playable);
        const std::string what = std::to_string(c.fillfirst) + (c.fail ? " candidate" : "") +
                                 (c.fail2 ? " reported" : "") + (c.playable ? " playable" : " unplayable");
        EXPECT_EQ(count("sdk", "vungle", "play_ad placement=interstitial orientation=false", from), c.shown) << what;
        EXPECT_EQ(probe("more_gameloadSuccess", from), c.announced) << what;
        EXPECT_EQ(probe("moreload", from), c.moreload) << what;
        EXPECT_EQ(probe("Tapjoyzz", from), c.tapjoy) << what;
        EXPECT_EQ(state().fill(), c.announced ? 2 : 0) << what; // "fill3" cleared the code it showed
        EXPECT_EQ(state().fillfirst(), c.announced ? 2 : c.fillfirst) << what;
        EXPECT_EQ(vungle().vunglefail, c.fail_after) << what;
        EXPECT_EQ(vungle().vunglefail2, c.fail2_after) << what;
    }
}

TEST_F(Vungle, TheCandidateHandsOverToTapjoyOnce) {
    policy("vungle", "interstitial", Answer::NoFill);
    world.run_for(3);
    vungle().vunglefail = true;
    request_interstitial();
    world.run_for(1);
    playable("interstitial", false); // a second report
    EXPECT_EQ(probe("Tapjoyzz", 0), 1);
    EXPECT_FALSE(vungle().vunglefail);
    EXPECT_EQ(state().fillfirst(), 0);
}

TEST_F(Vungle, TheCandidatesStartUpAdIsShownItsStartRemovesTheCoverAndItsEndLeavesStartUp) {
    world.run_for(3);
    vungle().vunglefail = true;
    request_interstitial();
    world.run_for(1.5);
    EXPECT_TRUE(vungle().vunglefail2);
    EXPECT_EQ(count("sdk", "vungle", "play_ad placement=interstitial orientation=false"), 1);
    EXPECT_TRUE(obj(names::Load).empty()); // started
    EXPECT_EQ(count("event", "CreateBanner", "CreateBanner"), 0);
    world.run_for(8);
    EXPECT_EQ(state().fillfirst(), 1);
    EXPECT_FALSE(vungle().vunglefail);
    EXPECT_FALSE(vungle().vunglefail2);
    EXPECT_EQ(count("event", "CreateBanner", "CreateBanner"), 1);
    EXPECT_EQ(probe("Tapjoyzz", 0), 0); // the unplayable report of its own play handed nothing on
}

TEST_F(Vungle, OnlyTheCandidatesPlacementOneStartInStartUpRemovesTheCover) {
    struct Case {
        bool fail;
        const char* placement;
        int fillfirst;
        bool removed;
    };
    for (const Case c : {Case{false, "interstitial", 0, false}, Case{true, "rewarded", 0, false},
                         Case{true, "interstitial", 1, false}, Case{true, "interstitial", 0, true}}) {
        vungle().vunglefail = c.fail;
        state().set_fillfirst(c.fillfirst);
        deliver("ad_started", {{"placement", c.placement}});
        EXPECT_EQ(obj(names::Load).empty(), c.removed) << c.fail << " " << c.placement << " " << c.fillfirst;
    }
}

TEST_F(Vungle, APlacementOneEndRunsTheHookOnlyForStartUpAndAMoreshow2sReserve) {
    struct Case {
        int fillfirst, fillmore;
        int hooks, fillfirst_after;
    };
    for (const Case c : {Case{2, 1, 0, 2}, Case{1, 0, 0, 1}, Case{2, 0, 1, 2}, Case{0, 1, 1, 1}}) {
        state().set_fillfirst(c.fillfirst);
        state().set_fillmore(c.fillmore);
        vungle().vunglefail = true;
        vungle().vunglefail2 = true;
        const auto from = mark();
        finished("interstitial", true);
        const std::string what = std::to_string(c.fillfirst) + " " + std::to_string(c.fillmore);
        EXPECT_EQ(count("event", "CreateBanner", "CreateBanner", from), c.hooks) << what;
        EXPECT_EQ(state().fillfirst(), c.fillfirst_after) << what;
        // Start-up's end clears both flags; a run's end only the reported ad.
        EXPECT_EQ(vungle().vunglefail, c.fillfirst != 0) << what;
        EXPECT_EQ(vungle().vunglefail2, c.fillfirst == 2) << what;
    }
}

TEST_F(Vungle, AReportedReserveHoldsTheRunUntilAPlacementOneAdHasFinishedDuringARun) {
    state().set_fillfirst(1);
    playable("interstitial", true);
    EXPECT_EQ(state().fill(), 2);
    EXPECT_EQ(probe("more_gameloadSuccess", 0), 1);
    state().set_fillfirst(1); // the next run
    auto from = mark();
    playable("interstitial", false);
    EXPECT_EQ(probe("moreload", from), 0);
    finished("interstitial", true);
    playable("interstitial", false);
    EXPECT_EQ(probe("moreload", from), 1);
}

} // namespace
} // namespace adrelay::testing

namespace adrelay::testing {
namespace {

// The example scenario: a watched slot B video and a skipped slot A one, a
// waterfall run that finds Vungle's interstitial, a `moreshow2` that shows it,
// and an unplayable report that the reported ad keeps from moving the next
// run on.
TEST(VungleScenario, RewardsAWatchedVideoFindsAndShowsTheReserve) {
    const ExampleRun run("vungle.json");
    for (const char* wanted :
         {"1.000 sdk vungle update_consent accepted version=1.0", "6.000 sdk vungle load_ad placement=rewarded",
          "16.000 name RewardB -> clone", "22.000 sdk vungle load_ad placement=rewarded",
          "45.000 state interstitial fill=2 fillfirst=2 fillmore=1", "45.000 create more game",
          "70.000 sdk vungle play_ad placement=interstitial orientation=false",
          "76.000 event CreateBanner CreateBanner", "85.000 callback vungle playable interstitial false"})
        EXPECT_TRUE(run.has(wanted)) << wanted;
    EXPECT_EQ(run.counted(" create RewardB"), 1);
    EXPECT_EQ(run.counted(" create RewardA"), 0);
    EXPECT_EQ(run.counted("85.000 "), 2); // the delivery and its record: the run is not moved on
}

} // namespace
} // namespace adrelay::testing
