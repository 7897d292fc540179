// SDK answers reach the layer from the main loop, never from inside the call
// into the SDK that caused them. Two start-up situations used to break when a
// new full-screen ad ended the covered one from inside its own show call.
#include "fixture.h"

#include "adrelay/sim/fakes.h"

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

class Posting : public LayerTest {
protected:
    void SetUp() override {
        policy("ogury", "interstitial", Answer::Never);
        policy("admob", "interstitial", Answer::Fill, 1.0);
        policy("zanth_ads", "video", Answer::Fill, 1.0);
        world.fakes().set_viewer({30.0});
        boot();
    }
    ObjectHandle admob() { return fields<shared::AdMobBannerInterstitial>().AdMobOB; }
    // Start-up AdMob ad on screen.
    void show_startup_admob_ad() {
        world.send(admob(), msg::AdMobLoadInterstitial);
        world.run_for(1.0);
        ASSERT_TRUE(world.fakes().ad_on_screen());
        ASSERT_EQ(state().fillfirst(), 0);
    }
    // Both ads shown, one hook, start-up left for a run, no reserve kept.
    void expect_one_startup_end(std::size_t from) {
        world.run_for(100);
        EXPECT_EQ(count("event", "CreateBanner", "CreateBanner", from), 1);
        EXPECT_EQ(state().fillfirst(), 1);
        EXPECT_EQ(state().fill(), 0);
        EXPECT_FALSE(saw("create", "more game", "", from));
    }
};

TEST_F(Posting, ASecondStartUpAdCoveringTheFirstIsShownAndEndsStartUpOnce) {
    show_startup_admob_ad();
    const auto from = mark();
    world.send(fields<shared::zanthadsload>().zanthOB, msg::zanthads);
    // The covered ad's end has not run inside the Zanth Ads handler.
    EXPECT_EQ(state().fill(), 0);
    EXPECT_EQ(state().fillfirst(), 0);
    EXPECT_EQ(count("sdk", "zanth_ads", "show video", from), 1);
    expect_one_startup_end(from);
}

TEST_F(Posting, ASceneChangeDuringTheStartUpAdAsksAdMobAgainWithoutTakingItsAdForAReserve) {
    show_startup_admob_ad();
    const auto from = mark();
    world.load_scene("Game"); // its `more` takes the waterfall's next steps: Ogury, then AdMob
    world.run_for(0.05);
    ASSERT_EQ(count("sdk", "admob", "request_interstitial", from), 1);
    world.run_for(1.0);
    EXPECT_EQ(count("sdk", "admob", "show_interstitial", from), 1);
    expect_one_startup_end(from);
}

} // namespace
} // namespace adrelay::testing
