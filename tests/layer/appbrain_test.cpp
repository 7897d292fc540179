// The AppBrain adapter on the fake SDK.
#include "fixture.h"

#include "adrelay/platform/sdk/sdks.h"
#include "adrelay/sim/fakes.h"
#include "adrelay/sim/scenario.h"

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

// Checks how AppBrain is asked for ads and how a show is judged, given that its SDK does not
// report when an ad ends. Tests send the loader its step messages and read three things:
// AppBrainBool, whether the last show had an ad; AppBrainint, a count of steps taken; and aaa2,
// the object switched on when there was no ad. What a step does also depends on the shared
// fillfirst and fillmore, which tests set by hand. Booting belongs to SetUp(), so each test starts
// 2 s in with an ad ready.
class AppBrain : public LayerTest {
protected:
    void SetUp() override {
        // Messages are traced because one test looks for the AppBrainShow message itself.
        world.trace().set_messages(true);
        policy("ogury", "interstitial", Answer::Never); // the start-up chain waits at its first step
        policy("appbrain", "interstitial", Answer::Fill, 1.0);
        world.fakes().set_viewer({8.0});
        boot();
        spawn_probe("MoreProbe");
        world.run_for(2); // the SDK has fetched its first ad
    }
    shared::AppBrainload& f() { return fields<shared::AppBrainload>(); }
    ObjectHandle loader() { return f().AppBrainOB; }
    bool aaa2_on() { return child_active(loader(), "aaa2"); }
    // Tells the layer and the fake that no ad is ready, overriding the one fetched during set-up,
    // so the next show returns false.
    void no_ad() { deliver("appbrain", "ready", {{"ready", "false"}}); }
    int hooks(std::size_t from) { return count("event", "CreateBanner", "CreateBanner", from); }
};

TEST_F(AppBrain, StartsItsSdkOnceAndTheSceneCanSwitchOnItsNoAdObject) {
    EXPECT_EQ(loader(), obj("AppBrainload"));
    EXPECT_EQ(count("sdk", "appbrain", "initialize"), 1);
    EXPECT_FALSE(aaa2_on());
    world.send(loader(), msg::aaa22);
    EXPECT_TRUE(aaa2_on());
}

// The show is asked for at once but its result is judged 1 s later. The two waits bracket that
// moment: nothing has changed after 0.99 s, and everything has after 1.01 s.
TEST_F(AppBrain, TheStartUpEndStepShowsAtOnceAndEndsStartUpOneSecondLater) {
    const auto from = mark();
    world.send(loader(), msg::AppBrainLoad2);
    EXPECT_TRUE(saw("sdk", "appbrain", "show_interstitial -> true", from));
    EXPECT_TRUE(saw("ad", "appbrain", "interstitial on screen", from));
    EXPECT_TRUE(f().AppBrainBool);
    world.run_for(0.99);
    EXPECT_EQ(state().fillfirst(), 0);
    EXPECT_FALSE(obj(names::Load).empty());
    world.run_for(0.02);
    // Judged while the ad is still on screen: the SDK never reports its end.
    EXPECT_TRUE(world.fakes().ad_on_screen());
    EXPECT_EQ(state().fillfirst(), 1);
    EXPECT_EQ(hooks(from), 1);
    EXPECT_TRUE(obj(names::Load).empty());
    EXPECT_EQ(f().AppBrainint, 1);
    EXPECT_FALSE(aaa2_on());
}

// Without an ad the judging step only switches on aaa2 and counts itself. The cover stays,
// fillfirst stays 0 and no hook runs.
TEST_F(AppBrain, TheStartUpEndStepWithoutAnAdSwitchesOnAaa2AndStaysInStartUp) {
    no_ad();
    const auto from = mark();
    world.send(loader(), msg::AppBrainLoad2);
    EXPECT_TRUE(saw("sdk", "appbrain", "show_interstitial -> false", from));
    EXPECT_FALSE(world.fakes().ad_on_screen());
    world.run_for(1.01);
    EXPECT_TRUE(aaa2_on());
    EXPECT_EQ(state().fillfirst(), 0);
    EXPECT_EQ(state().fill(), 0);
    EXPECT_EQ(hooks(from), 0);
    EXPECT_FALSE(obj(names::Load).empty());
    EXPECT_EQ(f().AppBrainint, 1);
}

// Sends the judging step alone, with the show's result written by hand. A shown ad in start-up
// runs the hook and moves fillfirst to 1 even with fillmore at 1; with fillfirst 2 the hook needs
// fillmore 0; with fillfirst 1 nothing runs. An empty show only switches on aaa2.
TEST_F(AppBrain, AJudgedShowEndsLikeAClosedAdOrSwitchesOnAaa2InEveryMode) {
    struct Case {
        bool shown;
        int fillfirst, fillmore;
        int hook, fillfirst_after;
    };
    // AppBrainint is not reset between rows, so it must grow by exactly one for each judgement,
    // shown or empty.
    int judged = 0;
    for (const Case c :
         {Case{true, 2, 0, 1, 2}, Case{true, 2, 1, 0, 2}, Case{true, 1, 0, 0, 1}, Case{false, 0, 0, 0, 0},
          Case{false, 1, 0, 0, 1}, Case{false, 2, 1, 0, 2}, Case{true, 0, 1, 1, 1}}) {
        f().AppBrainBool = c.shown;
        state().set_fillfirst(c.fillfirst);
        state().set_fillmore(c.fillmore);
        // aaa2 stays on once switched on, so it is cleared before each row.
        world.set_active(world.lookup("AppBrainload/aaa2"), false);
        const auto from = mark();
        world.send(loader(), msg::AppBrainLoad3);
        const std::string what =
            std::to_string(c.shown) + " " + std::to_string(c.fillfirst) + " " + std::to_string(c.fillmore);
        EXPECT_EQ(hooks(from), c.hook) << what;
        EXPECT_EQ(state().fillfirst(), c.fillfirst_after) << what;
        EXPECT_EQ(aaa2_on(), !c.shown) << what;
        EXPECT_EQ(f().AppBrainint, ++judged) << what;
    }
}

// Only fillfirst 1 can find an ad, and then either AppBrainint must be 0 or the last show must
// have had one. For example, count 1 with no ad shown switches on aaa2 instead, while the same
// count after a shown ad sets fill to 10 and fillfirst to 2.
TEST_F(AppBrain, TheWaterfallEndStepFindsAppBrainFirstTimeAndAfterAShownAdOnly) {
    struct Case {
        int checks;
        bool shown;
        int fillfirst;
        bool found, aaa2;
    };
    for (const Case c :
         {Case{0, false, 1, true, false}, Case{0, false, 2, false, false}, Case{0, false, 0, false, false},
          Case{1, true, 1, true, false}, Case{1, true, 2, false, false}, Case{1, false, 1, false, true},
          Case{1, false, 2, false, false}, Case{1, false, 0, false, false}}) {
        f().AppBrainint = c.checks;
        f().AppBrainBool = c.shown;
        state().set_fillfirst(c.fillfirst);
        state().set_fill(AdSource::None);
        world.set_active(world.lookup("AppBrainload/aaa2"), false);
        const auto from = mark();
        world.send(loader(), msg::AppBrainLoad);
        const std::string what =
            std::to_string(c.checks) + " " + std::to_string(c.shown) + " " + std::to_string(c.fillfirst);
        EXPECT_EQ(count("log", "", "probe: more_gameloadSuccess", from), c.found ? 1 : 0) << what;
        EXPECT_EQ(state().fill(), c.found ? 10 : 0) << what;
        EXPECT_EQ(state().fillfirst(), c.found ? 2 : c.fillfirst) << what;
        EXPECT_EQ(aaa2_on(), c.aaa2) << what;
        // A count of 0 becomes 1 even when fillfirst is 0 or 2, and a count of 1 stays 1.
        EXPECT_EQ(f().AppBrainint, 1) << what; // only the first end step counts
        // This step decides from its own fields and does not try a show, so it can announce an ad
        // that is not there.
        EXPECT_FALSE(saw("sdk", "appbrain", "show_interstitial -> true", from)) << what;
        EXPECT_FALSE(saw("sdk", "appbrain", "show_interstitial -> false", from)) << what;
    }
}

TEST_F(AppBrain, AFirstEndStepWithoutAnAdIsShownByTheNextTriggerAndJudgedEmpty) {
    no_ad();
    state().set_fillfirst(1); // a run in progress
    world.send(loader(), msg::AppBrainLoad);
    // Found although no ad is ready, because the count was still 0.
    ASSERT_EQ(state().fill(), 10);
    const auto from = mark();
    world.spawn("moreshow");
    // Long enough for the spawned trigger to act, but well short of the 1 s after which the show
    // is judged.
    world.run_for(0.05);
    EXPECT_TRUE(saw("message", "AppBrainload", "AppBrainShow", from));
    EXPECT_TRUE(saw("sdk", "appbrain", "show_interstitial -> false", from));
    // The code is cleared as soon as the show is asked for, even though it returned false. aaa2
    // follows only with the judgement.
    EXPECT_EQ(state().fill(), 0);
    EXPECT_FALSE(aaa2_on());
    world.run_for(1);
    EXPECT_TRUE(aaa2_on());
    // One for the end step and one for the judgement.
    EXPECT_EQ(f().AppBrainint, 2);
    EXPECT_FALSE(f().AppBrainBool);
}

TEST_F(AppBrain, TheSdkHasOneAdAtATimeAndFetchesTheNextWhenItEnds) {
    platform::sdk::AppBrain& sdk = world.fakes().appbrain();
    EXPECT_TRUE(sdk.show_interstitial());
    // Refused because the first ad is still on screen.
    EXPECT_FALSE(sdk.show_interstitial());
    EXPECT_EQ(count("ad", "appbrain", "interstitial on screen"), 1);
    // The ad ends at 8 s and fetching the next takes 1 s, so there is none at 8.5 s but there is
    // one at 9.5 s.
    world.run_for(8.5); // watched to its end
    EXPECT_FALSE(sdk.show_interstitial());
    world.run_for(1);
    EXPECT_TRUE(sdk.show_interstitial());
}

// The example scenario: the start-up chain's end step with an ad, a
// waterfall run found by AppBrain after it, its reserve shown with nothing
// there, and a later run that ends without an ad.
TEST(AppBrainScenario, EndStepsOfBothSearchesAndAnEmptyShow) {
    const auto world = run_example("appbrain.json");
    // Each show is followed by its judgement 1 s later: 17 to 18 s with an ad, 50 to 51 s without.
    // The activation at 64 s has no show before it, as the waterfall's end step switches aaa2 on
    // directly.
    const std::vector<std::string> wanted = {"17.000 sdk appbrain show_interstitial -> true",
                                             "18.000 event CreateBanner CreateBanner",
                                             "18.000 destroy Load",
                                             "34.000 state interstitial fill=10 fillfirst=2 fillmore=1",
                                             "34.000 create more game",
                                             "50.000 sdk appbrain show_interstitial -> false",
                                             "51.000 activate AppBrainload/aaa2",
                                             "64.000 activate AppBrainload/aaa2"};
    EXPECT_EQ(printed(*world, wanted), wanted);
    EXPECT_EQ(world->process().get<shared::Interstitial_fillshow>().fillfirst(), 1); // the last run found nothing
}

} // namespace
} // namespace adrelay::testing
