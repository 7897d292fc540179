// The Zanth Ads adapter on the fake SDK.
#include "fixture.h"

#include "adrelay/sim/fakes.h"

namespace adrelay::testing {
namespace {

class Zanth : public LayerTest {
protected:
    void SetUp() override {
        policy("zanth_ads", "video", sim::AdPolicy::Answer::Fill, 1.0);
        policy("zanth_ads", "rewardedVideo", sim::AdPolicy::Answer::Fill, 1.0);
        // Ads left alone finish after 8 seconds, so tests that run longer than that see a finished
        // result without ending the ad themselves.
        world.fakes().set_viewer({8.0});
        // Keep the start-up chain's first network quiet: its ad would cover ours.
        policy("ogury", "interstitial", sim::AdPolicy::Answer::Never, 1.0);
        boot();
        // The probe's "probe: ..." log lines are how the tests see which messages the adapter
        // sends to the waterfall.
        spawn_probe("MoreProbe");
    }
    ObjectHandle loader() { return fields<shared::zanthadsload>().zanthOB; }
    bool active(const char* name) { return child_active(loader(), name); }
};

TEST_F(Zanth, StartsItsSdkWithConsentAndTheConfiguredGameId) {
    EXPECT_TRUE(saw("sdk", "zanth_ads", "set_metadata gdpr consent=true"));
    EXPECT_TRUE(saw("sdk", "zanth_ads", "initialize game_id=(7 characters) test_mode=false"));
}

// The check comes exactly ten seconds after the wait: nothing at 9.9 s, the show at 10.0 s. A skip
// then ends start-up as a full view would, with fillfirst at 1, the banner created and the Load
// object gone.
TEST_F(Zanth, ReadyVideoInStartUpIsShownAndASkipCountsAsItsEnd) {
    world.send(loader(), msg::zanthadswait);
    world.run_for(9.9);
    EXPECT_FALSE(saw("sdk", "zanth_ads", "is_ready video -> true"));
    world.run_for(0.1);
    EXPECT_TRUE(saw("sdk", "zanth_ads", "show video"));
    world.run_for(1);
    world.fakes().end_ad(sim::AdEnd::Skipped);
    world.run_for(0); // the end of an ad is posted
    EXPECT_EQ(state().fillfirst(), 1);
    EXPECT_TRUE(saw("event", "CreateBanner", "CreateBanner"));
    EXPECT_TRUE(obj(names::Load).empty());
}

// The waits at 0 s and 4 s must give checks at 10 s and 14 s; the second wait neither replaces nor
// delays the first. The clock is read at 9.9, 10.1 and 14.1 s. The last count adds both answers,
// since the first check may already have used up the video.
TEST_F(Zanth, EachWaitGivesItsOwnCheckTenSecondsLater) {
    world.send(loader(), msg::zanthadswait);
    world.run_for(4);
    world.send(loader(), msg::zanthadswait);
    world.run_for(5.9);
    EXPECT_EQ(count("sdk", "zanth_ads", "is_ready video -> true"), 0);
    world.run_for(0.2);
    EXPECT_EQ(count("sdk", "zanth_ads", "is_ready video -> true"), 1);
    world.run_for(4);
    EXPECT_EQ(
        count("sdk", "zanth_ads", "is_ready video -> true") + count("sdk", "zanth_ads", "is_ready video -> false"), 2);
}

TEST_F(Zanth, NotReadyHandsOverToAppLovinInStartUpAndStepsTheWaterfallDuringARun) {
    policy("zanth_ads", "video", sim::AdPolicy::Answer::NoFill, 1.0);
    sim::World& w = world;
    // Two seconds let the video requested at boot arrive first; withdrawn any earlier, it could
    // still turn up and make the adapter ready.
    w.run_for(2);
    // The SDK loaded before the policy changed; drop the ad through the script.
    w.fakes().network("zanth_ads")->deliver("ready", {{"placement", "video"}, {"ready", "false"}});
    world.send(loader(), msg::zanthads);
    EXPECT_TRUE(saw("sdk", "applovin", "preload_interstitial"));
    state().set_fillfirst(1);
    world.send(loader(), msg::zanthads);
    EXPECT_TRUE(saw("log", "", "probe: moreload"));
    // With the run's ad found, neither readiness nor failure changes anything.
    state().set_fillfirst(2);
    // A Zanth Ads reserve is 7, so a 4 that is still there at the end proves the adapter did not
    // claim the slot.
    state().set_fill(AdSource{4});
    const auto from = mark();
    world.send(loader(), msg::zanthads);
    w.fakes().network("zanth_ads")->deliver("ready", {{"placement", "video"}, {"ready", "true"}});
    world.send(loader(), msg::zanthads);
    EXPECT_EQ(state().fill(), 4);
    EXPECT_FALSE(saw("log", "", "probe: moreload", from));
    EXPECT_FALSE(saw("log", "", "probe: more_gameloadSuccess", from));
}

TEST_F(Zanth, AFailedVideoShowIsAFailedInterstitial) {
    // With the video withdrawn, the show itself fails. That takes the same way on to AppLovin as a
    // failed readiness check, and fillfirst stays 0, whereas a skipped ad sets it to 1.
    deliver("zanth_ads", "ready", {{"placement", "video"}, {"ready", "false"}});
    world.send(loader(), msg::ShowVideo);
    world.run_for(0.1);
    EXPECT_TRUE(saw("callback", "zanth_ads", "show_result failed"));
    EXPECT_TRUE(saw("sdk", "applovin", "preload_interstitial"));
    EXPECT_EQ(state().fillfirst(), 0);
}

TEST_F(Zanth, FinishedRewardedVideoPlacesTheSlotsRewardAndRechecksTheIndicators) {
    world.run_for(65);
    EXPECT_TRUE(active("O"));
    EXPECT_FALSE(active("X"));
    EXPECT_TRUE(active("O2"));

    // The next video takes a minute to arrive.
    policy("zanth_ads", "rewardedVideo", sim::AdPolicy::Answer::Fill, 60.0);
    world.spawn("zanthadsshow2");
    EXPECT_EQ(fields<shared::zanthadsload>().ZanthReAB, 0); // triggers act when they start
    world.run_for(0.05);
    // 2 stands for the second slot; it is recorded before the ad ends, and the result uses it to
    // choose RewardB over RewardA.
    EXPECT_EQ(fields<shared::zanthadsload>().ZanthReAB, 2);
    world.run_for(8.5);
    EXPECT_EQ(count("create", "RewardB", ""), 1);
    EXPECT_EQ(count("create", "RewardA", ""), 0);
    // The video is gone until the SDK reloads it; the refresh 3 s after the
    // result shows both slots unavailable.
    world.run_for(2);
    // The result came about 8 s after the show, so the refresh is due at about 11 s. This check is
    // at about 10.5 s and the next at about 11.6 s, one on each side of it.
    EXPECT_TRUE(active("O"));
    world.run_for(1.1);
    EXPECT_FALSE(active("O"));
    EXPECT_TRUE(active("X"));
    EXPECT_FALSE(active("O2"));
    EXPECT_TRUE(active("X2"));
}

TEST_F(Zanth, SkippedRewardedVideoGrantsNothing) {
    world.run_for(2);
    // The first video has already arrived by now; the slow policy only holds back its replacement,
    // so the check after the skip finds nothing ready.
    policy("zanth_ads", "rewardedVideo", sim::AdPolicy::Answer::Fill, 60.0);
    world.spawn("zanthadsshow");
    world.run_for(1);
    world.fakes().end_ad(sim::AdEnd::Skipped);
    world.run_for(0); // the end of an ad is posted
    world.run_for(5);
    EXPECT_EQ(count("create", "RewardA", ""), 0);
    EXPECT_TRUE(saw("sdk", "zanth_ads", "is_ready rewardedVideo -> false"));
}

TEST_F(Zanth, ARewardWithNoSlotRecordedPlacesNothing) {
    world.run_for(2);
    // Sent straight to the loader instead of through a show trigger, so no slot is recorded. The
    // ad still finishes, but the result has no reward to place.
    world.send(loader(), msg::ShowRewardedVideo);
    world.run_for(9);
    EXPECT_TRUE(saw("callback", "zanth_ads", "show_result finished"));
    EXPECT_EQ(count("create", "RewardA", "") + count("create", "RewardB", ""), 0);
}

TEST_F(Zanth, OguryRewardFailureMarksSlotBUnavailableOnlyWhenFlagged) {
    world.run_for(65);
    // The flag is still unset, so this message must change nothing. Once it is set, the same
    // message turns O2 into X2 and leaves the first slot's O alone.
    world.send(loader(), msg::StartappRewardFailOX);
    EXPECT_TRUE(active("O2"));
    fields<shared::zanthadsload>().StartappRewardFail = true;
    world.send(loader(), msg::StartappRewardFailOX);
    EXPECT_FALSE(active("O2"));
    EXPECT_TRUE(active("X2"));
    EXPECT_TRUE(active("O"));
}

TEST_F(Zanth, EachShowIsAnsweredOnceAndAnAnswerWithNoShowIsDropped) {
    const auto dropped = world.dropped();
    deliver("zanth_ads", "show_result", {{"result", "finished"}}); // before any show
    EXPECT_EQ(world.dropped(), dropped + 1);
    EXPECT_TRUE(saw("drop", "callback", "zanth_ads show_result: no receiver"));

    world.run_for(2);
    world.spawn("zanthadsshow");
    world.run_for(1);
    // The script answers the show, again, then the ad ends by itself: one reward.
    deliver("zanth_ads", "show_result", {{"result", "finished"}});
    deliver("zanth_ads", "show_result", {{"result", "finished"}});
    world.run_for(20);
    EXPECT_EQ(count("create", "RewardA", ""), 1);
    // The three callbacks are the stray one before the show and the two from the script. The stray
    // one and the second scripted one are dropped, which makes two; the ad's own end adds neither
    // a callback nor a drop.
    EXPECT_EQ(count("callback", "zanth_ads", "show_result finished"), 3);
    EXPECT_EQ(world.dropped(), dropped + 2);
}

TEST_F(Zanth, AResultForADestroyedLoaderIsDropped) {
    world.run_for(2);
    world.send(loader(), msg::ShowRewardedVideo);
    world.destroy(loader());
    // Read after the destroy, so that only the late result is counted. The ad outlives its loader
    // and reports about 8 s in, with nobody left to receive it.
    const auto dropped = world.dropped();
    world.run_for(9);
    EXPECT_EQ(world.dropped(), dropped + 1);
    EXPECT_EQ(count("create", "RewardA", "") + count("create", "RewardB", ""), 0);
}

} // namespace
} // namespace adrelay::testing
