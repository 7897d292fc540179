// The IronSource adapter on the fake SDK.
#include "fixture.h"

#include "adrelay/sim/fakes.h"
#include "adrelay/sim/scenario.h"

#include <algorithm>

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

// Runs the IronSource loader with probes in place of the waterfall and the Tapjoy loader, so what
// it hands on appears as "probe:" log lines.
class IronSource : public LayerTest {
protected:
    // Messages are switched on and policies set before the boot, so that start-up is traced and
    // answered accordingly. Ogury never answers, which keeps the start-up chain from moving on by
    // itself and fillfirst at 0. The last two seconds outlast the 1.0 latency of the rewarded and
    // offerwall answers.
    void SetUp() override {
        world.trace().set_messages(true);
        policy("ogury", "interstitial", Answer::Never);
        policy("ironsource", "rewarded", Answer::NoFill, 1.0);
        policy("ironsource", "offerwall", Answer::Fill, 1.0);
        world.fakes().set_viewer({8.0});
        boot();
        spawn_probe("MoreProbe");
        spawn_probe("TapjoyProbe");
        world.run_for(2);
    }
    ObjectHandle loader() { return fields<shared::IronSourceload>().Ironob; }
    bool active(const char* name) { return child_active(loader(), name); }
    // This name hides the base class's deliver, hence the qualified call.
    void deliver(const char* callback, const sim::CallbackArgs& args = {}) {
        LayerTest::deliver("ironsource", callback, args);
    }
    // Counts payout events whatever their amount; the amount is in the separate "var" record.
    int payouts(std::size_t from) { return count("event", "Reward14", "wallevent", from); }
};

// The loader is found through its shared handle, which must be the scene's loadReward3. A count of
// exactly 1 also catches a second initialization.
TEST_F(IronSource, StartsItsSdkWithConsentAndTheConfiguredKey) {
    EXPECT_EQ(loader(), obj("loadReward3"));
    for (const char* call : {"set_client_side_callbacks true", "set_consent true", "initialize app_key=(8 characters)"})
        EXPECT_EQ(count("sdk", "ironsource", call), 1) << call;
}

// Availability flips O, O2, X and X2 together, which would hide a change to slot B. The test
// therefore sets O, O2 and X2 on by hand before the request: IronSourceReAB becomes 2, the video
// is missing, and only O goes off and X on.
TEST_F(IronSource, AvailabilitySwitchesBothSlotsAndAMissingVideoMarksSlotAOnly) {
    deliver("rewarded_availability", {{"available", "true"}});
    EXPECT_TRUE(active("O") && active("O2") && !active("X") && !active("X2"));
    deliver("rewarded_availability", {{"available", "false"}});
    // Slot B's pair in a state of its own, to see that it is left alone; slot
    // A's shown available.
    for (const char* name : {"O", "O2", "X2"})
        world.set_active(world.lookup("loadReward3/" + std::string(name)), true);
    const auto from = mark();
    world.spawn("IronSourceshow2");
    world.run_for(0.05);
    EXPECT_EQ(fields<shared::IronSourceload>().IronSourceReAB, 2);
    EXPECT_TRUE(saw("sdk", "ironsource", "is_rewarded_video_available -> false", from));
    EXPECT_FALSE(saw("sdk", "ironsource", "show_rewarded_video", from));
    EXPECT_FALSE(active("O"));
    EXPECT_TRUE(active("X"));
    EXPECT_TRUE(active("O2")); // slot B as it was
    EXPECT_TRUE(active("X2"));
}

// IronSourceshow2 asks for slot B, and the choice outlives the payout: a second rewarded callback
// without a new request creates another RewardB, not a RewardA.
TEST_F(IronSource, ARewardGoesToTheSlotThatAskedLast) {
    deliver("rewarded_availability", {{"available", "true"}});
    world.spawn("IronSourceshow2");
    world.run_for(9);
    EXPECT_EQ(count("create", "RewardB", ""), 1);
    EXPECT_EQ(count("create", "RewardA", ""), 0);
    deliver("rewarded", {{"placement", "DefaultRewardedVideo"}}); // late, duplicated: one more, same slot
    EXPECT_EQ(count("create", "RewardB", ""), 2);
}

TEST_F(IronSource, InterstitialAnswersFollowTheFormsWithZanthAdsAsStartUpSuccessor) {
    struct Case {
        int fillfirst;
        const char* callback;
        int to_zanth, to_waterfall, announced;
    };
    // A failure goes to ZAnth Ads at fillfirst 0, to the waterfall at 1 and nowhere at 2. An
    // interstitial that is ready at 1 becomes the reserve and is announced; at 2 there is already
    // one, so it is ignored.
    for (const Case c : {Case{0, "interstitial_load_failed", 1, 0, 0}, Case{0, "interstitial_show_failed", 1, 0, 0},
                         Case{1, "interstitial_load_failed", 0, 1, 0}, Case{2, "interstitial_show_failed", 0, 0, 0},
                         Case{1, "interstitial_ready", 0, 0, 1}, Case{2, "interstitial_ready", 0, 0, 0}}) {
        state().set_fillfirst(c.fillfirst);
        // Starting from AdMob's code, 1, makes both outcomes visible: a taken reserve turns fill
        // into 5, anything else leaves 1.
        state().set_fill(AdSource::AdMob);
        const auto from = mark();
        deliver(c.callback);
        const std::string what = std::to_string(c.fillfirst) + " " + c.callback;
        EXPECT_EQ(count("message", "loadReward", "zanthadswait", from), c.to_zanth) << what;
        EXPECT_EQ(count("log", "", "probe: moreload", from), c.to_waterfall) << what;
        EXPECT_EQ(count("log", "", "probe: more_gameloadSuccess", from), c.announced) << what;
        EXPECT_EQ(state().fill(), c.announced ? 5 : 1) << what;
    }
}

// The first run is as long as the load latency, so the ad is loaded, shown and opened within it.
// The next 9 s reach its close, which moves fillfirst from 0 to 1 and runs the hook once.
TEST_F(IronSource, TheStartUpInterstitialIsShownAtOnceAndItsEndLeavesStartUp) {
    policy("ironsource", "interstitial", Answer::Fill, 1.0);
    world.send(loader(), msg::LoadInterstitialButtonClicked);
    world.run_for(1.0);
    EXPECT_TRUE(saw("sdk", "ironsource", "show_interstitial"));
    EXPECT_TRUE(obj(names::Load).empty()); // opened: the cover goes
    world.run_for(9);
    EXPECT_EQ(state().fillfirst(), 1);
    EXPECT_EQ(count("event", "CreateBanner", "CreateBanner"), 1);
}

// The whole text must be a number that fits: "12abc", "25 " with its trailing space and
// 99999999999 pay nothing and log one line. "0" is valid and still sends the event, with
// wallint=0.
TEST_F(IronSource, CreditsArePaidIntoReward14AndABadAmountPaysNothing) {
    struct Case {
        sim::CallbackArgs args;
        int paid; // -1: nothing
    };
    for (const Case& c : {Case{{{"credits", "25"}}, 25}, Case{{{"credits", "0"}}, 0}, Case{{{"credits", ""}}, -1},
                          Case{{{"credits", "ten"}}, -1}, Case{{{"credits", "99999999999"}}, -1},
                          Case{{{"credits", "12abc"}}, -1}, Case{{{"credits", "25 "}}, -1}}) {
        const auto from = mark();
        deliver("offerwall_credited", c.args);
        const std::string credits = c.args.at("credits");
        EXPECT_EQ(payouts(from), c.paid < 0 ? 0 : 1) << credits;
        if (c.paid >= 0) {
            EXPECT_TRUE(saw("var", "Reward14", "wallint=" + std::to_string(c.paid), from)) << credits;
        } else {
            EXPECT_EQ(count("log", "",
                            "IronSourceload: offerwall credit without a usable \"credits\" value; nothing paid", from),
                      1)
                << credits;
        }
    }
}

TEST_F(IronSource, AClosedOfferwallHandsTheButtonToTapjoyWhenItsWallIsThere) {
    // A reference into the shared fields, so the values checked below are the ones the adapter has
    // just written.
    auto& tapjoy = fields<shared::TapjoyRewardedload>();
    tapjoy.TapjoyOfferwallOX = true;
    auto from = mark();
    deliver("offerwall_closed");
    EXPECT_EQ(tapjoy.Offerwall_12show, 1);
    EXPECT_EQ(count("log", "", "probe: LoadTapjoyOfferwall", from), 1);
    EXPECT_TRUE(active("X3")); // the indicators as they were

    // Without Tapjoy's wall the button stays here; a failed show also marks
    // this wall unavailable.
    tapjoy.TapjoyOfferwallOX = false;
    // A fresh mark keeps the message of the first half out of the count of 0 below.
    from = mark();
    deliver("offerwall_show_failed");
    EXPECT_EQ(tapjoy.Offerwall_12show, 2);
    EXPECT_FALSE(fields<shared::IronSourceload>().IronSourceOfferwallOX);
    EXPECT_FALSE(active("O3"));
    EXPECT_TRUE(active("X3"));
    EXPECT_EQ(count("log", "", "probe: LoadTapjoyOfferwall", from), 0);
}

// The offerwall filled during SetUp, so it can be shown at once. Offerwall_12show ends at 2, the
// value for a button that stays here, as this test never sets TapjoyOfferwallOX.
TEST_F(IronSource, AShownOfferwallCreditsWhenWatchedAndTheButtonFollows) {
    const auto from = mark();
    world.send(loader(), msg::ShowOfferwallButtonClicked);
    world.run_for(9);
    EXPECT_TRUE(saw("var", "Reward14", "wallint=10", from));
    EXPECT_EQ(payouts(from), 1);
    EXPECT_EQ(fields<shared::TapjoyRewardedload>().Offerwall_12show, 2);
}

// Enabling must not subscribe the handlers a second time: one credit would then pay twice and one
// failure would step the waterfall twice.
TEST_F(IronSource, DisablingAndEnablingTheLoaderLeavesOnePayoutPerEvent) {
    const ObjectHandle l = loader();
    world.set_active(l, false);
    // Still listening while disabled.
    auto from = mark();
    deliver("offerwall_credited", {{"credits", "5"}});
    EXPECT_EQ(payouts(from), 1);
    world.set_active(l, true);
    from = mark();
    deliver("offerwall_credited", {{"credits", "5"}});
    deliver("rewarded", {});
    EXPECT_EQ(payouts(from), 1);
    EXPECT_EQ(count("log", "", "probe: moreload", from), 0);
    // At fillfirst 0 a failure would go to the start-up successor instead; 1 sends it to the
    // waterfall, where a doubled handler would be counted.
    state().set_fillfirst(1);
    deliver("interstitial_load_failed");
    EXPECT_EQ(count("log", "", "probe: moreload", from), 1);
}

// Needs a world of its own, because MyAppStart has to be in the first scene before the world is
// made. Comparing the full list fixes the order too: the loader's three calls, then MyAppStart's
// four, then one on_pause for each change.
TEST(MyAppStartTest, StartsTheSdkWithItsOwnKeyAndReportsPauses) {
    sim::GameSpec game = sim::reference_game();
    game.scenes[0].objects.push_back(sim::object("App", {sim::behaviour("MyAppStart")}));
    const platform::ClassRegistry classes = test_classes();
    sim::World world(classes, std::move(game), {}, sample_configuration());
    world.boot();
    world.run_for(0.05);
    world.pause(true);
    world.pause(false);
    std::vector<std::string> calls;
    for (const auto& r : world.trace().records())
        if (r.kind == "sdk" && r.subject == "ironsource") calls.emplace_back(r.details);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "set_client_side_callbacks true", "set_consent true", "initialize app_key=(8 characters)",
                         "set_client_side_callbacks true", "advertiser_id", "validate_integration",
                         "initialize app_key=(8 characters)", "on_pause true", "on_pause false"}));
}

} // namespace
} // namespace adrelay::testing

namespace adrelay::testing {
namespace {

// The example scenario: the start-up chain from Ogury's and AdMob's failures
// to IronSource, a slot B reward, an offerwall payout and a bad credit.
TEST(IronSourceScenario, TheStartUpChainReachesIronSourceAndTheWallPays) {
    const auto world = run_example("ironsource.json");
    const std::vector<std::string> wanted = {
        "4.000 sdk ironsource load_interstitial", "6.000 sdk ironsource show_interstitial",
        "12.000 event CreateBanner CreateBanner", "26.000 create RewardB",
        "46.000 var Reward14 wallint=10",         "66.000 create RewardA"};
    EXPECT_EQ(printed(*world, wanted), wanted);
    // printed() looks only at the wanted lines and would miss a further payout of another amount.
    // Counting wallevent over the whole trace shows that the bad credit paid nothing.
    EXPECT_EQ(std::count_if(world->trace().records().begin(), world->trace().records().end(),
                            [](const auto& r) { return r.kind == "event" && r.details == "wallevent"; }),
              1);
}

} // namespace
} // namespace adrelay::testing
