// The AdMob interstitial and rewarded loaders on the fake SDK.
#include "fixture.h"

#include "adrelay/adapters/admob/admob.h"
#include "adrelay/sim/fakes.h"

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

// Checks how the AdMob interstitial and rewarded loaders react to SDK callbacks. Ogury is silenced
// in set-up, so fillfirst stays 0 until a test writes it or lets the chain run. Tests call start()
// first, then send messages, advance the simulated clock or inject callbacks with deliver(), and
// read the outcome from shared state and from trace records written after a mark(). Policies have
// to be set before start(), which is why booting is not part of SetUp().
class AdMob : public LayerTest {
protected:
    void SetUp() override {
        // Ogury, first in the start-up chain, stays silent unless a test
        // wants the chain to run.
        policy("ogury", "interstitial", Answer::Never);
        policy("admob", "interstitial", Answer::Fill);
        policy("admob", "rewarded", Answer::Fill);
        // The viewer watches an ad for 8 s, which fixes when a shown interstitial closes by
        // itself.
        world.fakes().set_viewer({8.0});
    }
    // The probes log the messages they receive as "probe: ..." records. Tests count those to see
    // which network or waterfall step was called next.
    void start() {
        boot();
        spawn_probe("MoreProbe");
        spawn_probe("IronSourceProbe");
    }
    // This overload hides the base class's deliver, so the call has to be qualified to reach the
    // three-argument one.
    void deliver(const char* callback, const sim::CallbackArgs& args = {}) {
        LayerTest::deliver("admob", callback, args);
    }
    ObjectHandle loader() { return fields<shared::AdMobBannerInterstitial>().AdMobOB; }
    AdMobBannerInterstitial& interstitial_loader() { return *world.find_behaviour<AdMobBannerInterstitial>(loader()); }
    ObjectHandle rewarded_loader() { return obj("loadReward2"); }
    bool indicator(const char* name) { return child_active(rewarded_loader(), name); }
    // Returns the microsecond times of the records matching all three fields, so one comparison
    // checks both how often and exactly when something happened.
    std::vector<std::int64_t> times_of(const std::string& kind, const std::string& subject,
                                       const std::string& details) {
        std::vector<std::int64_t> out;
        for (const auto& r : world.trace().records())
            if (r.kind == kind && r.subject == subject && r.details == details) out.push_back(r.time_us);
        return out;
    }
};

// Comparing the whole list of records, not just searching it, also proves that the message causes
// nothing but the one request.
TEST_F(AdMob, TheLoaderRegistersItselfStartsTheSdkAndRequestsOnMessage) {
    start();
    EXPECT_EQ(loader(), obj("AdMob_Interstitial"));
    EXPECT_EQ(count("sdk", "admob", "initialize"), 1);
    const auto from = mark();
    world.send(loader(), msg::AdMobLoadInterstitial);
    EXPECT_EQ(lines(from), std::vector<std::string>{"sdk admob request_interstitial"});
}

// The answer to a loaded ad depends on fillfirst: 0 shows it, 1 stores AdMob's code 1 in fill,
// moves fillfirst to 2 and announces it, 2 leaves everything as it was. In the first case fill is
// 4, another source's code, and must survive.
TEST_F(AdMob, LoadedInterstitialIsShownInStartUpKeptDuringARunAndIgnoredOnceARunHasItsAd) {
    start();
    struct Case {
        int fillfirst, fill;
        int fillfirst_after, fill_after;
        bool shown, announced;
    };
    // Start-up last: its ad stays on screen.
    const Case cases[] = {
        {2, 4, 2, 4, false, false},
        {1, 0, 2, 1, false, true},
        {0, 0, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        // State is written directly, so each row starts from its own mode whatever the row before
        // it left behind.
        state().set_fillfirst(c.fillfirst);
        state().set_fill(AdSource{c.fill});
        const auto from = mark();
        deliver("interstitial_loaded");
        EXPECT_EQ(state().fillfirst(), c.fillfirst_after) << c.fillfirst;
        EXPECT_EQ(state().fill(), c.fill_after) << c.fillfirst;
        EXPECT_EQ(count("sdk", "admob", "show_interstitial", from), c.shown ? 1 : 0) << c.fillfirst;
        EXPECT_EQ(count("log", "", "probe: more_gameloadSuccess", from), c.announced ? 1 : 0) << c.fillfirst;
        // Shown at once: the code was written, then cleared by the dispatcher.
        EXPECT_EQ(saw("state", "interstitial", "fill=1 fillfirst=0 fillmore=0", from), c.shown) << c.fillfirst;
        // An ignored ad may leave only the record of the callback itself.
        if (!c.shown && !c.announced) {
            EXPECT_EQ(lines(from), std::vector<std::string>{"callback admob interstitial_loaded"});
        }
    }
    EXPECT_TRUE(world.fakes().ad_on_screen());
}

// The same failure goes three ways: fillfirst 0 calls IronSource, 1 sends the waterfall on with
// "moreload", 2 does neither. The failure itself leaves fillfirst alone in all three.
TEST_F(AdMob, FailedInterstitialHandsOverToIronSourceInStartUpStepsTheRunOrDoesNothing) {
    policy("admob", "interstitial", Answer::NoFill);
    start();
    struct Case {
        int fillfirst;
        int to_ironsource, to_waterfall;
    };
    for (const Case c : {Case{0, 1, 0}, Case{1, 0, 1}, Case{2, 0, 0}}) {
        state().set_fillfirst(c.fillfirst);
        const auto from = mark();
        world.send(loader(), msg::AdMobLoadInterstitial);
        // The answer comes 1 s after the request, so this reaches it.
        world.run_for(1.0);
        // Without this stop, the fillfirst 2 row would pass even if no failure had arrived, since
        // it expects two zeros.
        ASSERT_TRUE(saw("callback", "admob", "interstitial_failed", from));
        EXPECT_EQ(count("log", "", "probe: LoadInterstitialButtonClicked", from), c.to_ironsource) << c.fillfirst;
        EXPECT_EQ(count("log", "", "probe: moreload", from), c.to_waterfall) << c.fillfirst;
        EXPECT_EQ(state().fillfirst(), c.fillfirst);
    }
    // No retry of its own.
    const auto from = mark();
    world.run_for(120);
    EXPECT_FALSE(saw("sdk", "admob", "request_interstitial", from));
}

TEST_F(AdMob, StartUpAdAfterOguryRemovesTheCoverWhenItOpensAndEndsStartUpOnceWhenItCloses) {
    policy("ogury", "interstitial", Answer::NoFill);
    start();
    // The handle is taken now because looking the cover up by name finds nothing once it is
    // destroyed.
    const ObjectHandle cover = obj(names::Load);
    world.run_for(3.4); // Ogury asked at 2 s, fails at 3 s; AdMob answers 1 s after its request
    ASSERT_TRUE(saw("sdk", "admob", "request_interstitial"));
    EXPECT_FALSE(obj(names::Load).empty());
    // The clock goes from 3.4 s to 4.1 s, just past AdMob's answer at 4 s, so the ad has opened
    // but not closed.
    world.run_for(0.7);
    ASSERT_TRUE(world.fakes().ad_on_screen());
    EXPECT_TRUE(saw("callback", "admob", "interstitial_opened"));
    EXPECT_TRUE(obj(names::Load).empty());
    // The loader's handle still equals the one taken earlier, although the object is gone.
    EXPECT_EQ(interstitial_loader().aaa, cover);
    // Opening removes the cover but does not end start-up: fillfirst and the CreateBanner hook
    // wait for the close.
    EXPECT_EQ(state().fillfirst(), 0);
    EXPECT_FALSE(saw("event", "CreateBanner", "CreateBanner"));

    world.run_for(8); // the viewer watches it to the end
    EXPECT_TRUE(saw("callback", "admob", "interstitial_closed"));
    EXPECT_EQ(state().fillfirst(), 1);
    EXPECT_EQ(count("event", "CreateBanner", "CreateBanner"), 1);
    // Counted over the whole trace, so the close must not destroy the cover a second time.
    EXPECT_EQ(count("destroy", "Load", ""), 1);

    // The shown ad is used up: showing again plays nothing.
    state().set_fill(AdSource{1});
    world.send(state().fillz, msg::fill3);
    EXPECT_FALSE(world.fakes().ad_on_screen());
}

// With fillfirst at 2, fillmore decides: 1 means the close does nothing, 0 means it runs the hook
// once. Unlike a close in start-up, which moves fillfirst from 0 to 1, neither changes fillfirst.
TEST_F(AdMob, AReserveAdClosedRunsTheHookOnlyWhenAMoreshow2TriggerShowedIt) {
    start();
    world.destroy(obj(names::Load)); // the start-up ad has long gone
    state().set_fillfirst(2);
    state().set_fillmore(1);
    auto from = mark();
    deliver("interstitial_closed");
    EXPECT_EQ(lines(from), std::vector<std::string>{"callback admob interstitial_closed"});
    EXPECT_EQ(state().fillfirst(), 2);

    state().set_fillmore(0);
    from = mark();
    deliver("interstitial_closed");
    EXPECT_EQ(count("event", "CreateBanner", "CreateBanner", from), 1);
    EXPECT_EQ(state().fillfirst(), 2);
}

TEST_F(AdMob, ADisabledLoaderHearsNoInterstitialCallbacksAndHearsThemOnceWhenEnabledAgain) {
    start();
    const platform::BehaviourRef ref = interstitial_loader().ref();
    world.set_enabled(ref, false);
    // Disabling takes the handler off the SDK's list, so the deliveries below have no interstitial
    // handler to reach.
    EXPECT_EQ(world.fakes().admob().interstitial.loaded.size(), 0u);
    const auto from = mark();
    for (const char* c : {"interstitial_loaded", "interstitial_opened", "interstitial_failed", "interstitial_closed"})
        deliver(c);
    // fillfirst is 0 here, the mode in which each of the four callbacks would have a visible
    // effect: showing the ad, removing the cover, calling IronSource or running the hook.
    EXPECT_EQ(state().fill(), 0);
    EXPECT_EQ(state().fillfirst(), 0);
    EXPECT_FALSE(obj(names::Load).empty());
    EXPECT_FALSE(saw("sdk", "admob", "show_interstitial", from));
    EXPECT_FALSE(saw("log", "", "probe: LoadInterstitialButtonClicked", from));
    EXPECT_FALSE(saw("event", "CreateBanner", "CreateBanner", from));

    // Switching on, off and on again would leave two handlers if disabling failed to remove the
    // first, and the ad would then be announced twice.
    world.set_enabled(ref, true);
    world.set_enabled(ref, false);
    world.set_enabled(ref, true);
    state().set_fillfirst(1);
    const auto enabled = mark();
    deliver("interstitial_loaded");
    // The loaded ad has just moved fillfirst from 1 to 2, so this failure has no effect on the
    // run.
    deliver("interstitial_failed");
    EXPECT_EQ(count("log", "", "probe: more_gameloadSuccess", enabled), 1);
    EXPECT_EQ(state().fillfirst(), 2);
    EXPECT_EQ(world.fakes().admob().interstitial.failed_to_load.size(), 1u);
}

TEST_F(AdMob, TheFirstRewardedRequestIsAtExactlyFiftySecondsAfterStart) {
    start();
    // One microsecond short of 50 s. The clock counts in microseconds, so 50'000'000 is the first
    // moment at which the request may appear.
    world.run_until(50'000'000 - 1);
    EXPECT_FALSE(saw("sdk", "admob", "request_rewarded_video"));
    world.run_for(10);
    EXPECT_EQ(times_of("sdk", "admob", "request_rewarded_video"), std::vector<std::int64_t>{50'000'000});
}

TEST_F(AdMob, ALoadedRewardedVideoShowsSlotAAvailable) {
    start();
    // Both indicators start the opposite way round, so the later checks prove a real switch.
    EXPECT_FALSE(indicator("O"));
    EXPECT_TRUE(indicator("X"));
    // The request goes out at 50 s and is answered 1 s later.
    world.run_for(51);
    ASSERT_TRUE(saw("callback", "admob", "rewarded_loaded"));
    EXPECT_TRUE(indicator("O"));
    EXPECT_FALSE(indicator("X"));
}

TEST_F(AdMob, AFailedRewardedLoadLeavesTheIndicatorsAndIsNotRetried) {
    policy("admob", "rewarded", Answer::NoFill);
    start();
    // This runs 150 s past the only request, ample time for a retry to show.
    world.run_for(200);
    EXPECT_TRUE(saw("callback", "admob", "rewarded_failed code=3"));
    EXPECT_EQ(count("sdk", "admob", "request_rewarded_video"), 1);
    EXPECT_FALSE(indicator("O"));
    EXPECT_TRUE(indicator("X"));
}

TEST_F(AdMob, AnOpenedVideoRequestsTheNextAtOnceAndEachRewardPlacesOneObject) {
    start();
    // Past the first request at 50 s and its answer at 51 s, so neither is counted below.
    world.run_for(52);
    auto from = mark();
    deliver("rewarded_opened");
    // The clock has not moved since the callback, so the request is made within the handler.
    EXPECT_EQ(count("sdk", "admob", "request_rewarded_video", from), 1);

    from = mark();
    deliver("rewarded", {{"item", "coins"}, {"amount", "5"}});
    // An amount of 5 still places one object: the amount does not multiply the reward.
    EXPECT_EQ(count("create", "RewardA", "", from), 1);
    EXPECT_TRUE(world.active_self(obj("RewardA")));
    deliver("rewarded_closed");
    deliver("rewarded", {{"item", "coins"}, {"amount", "1"}}); // a late second grant
    // The mark is still the one before the first grant, so 2 is both grants together, the second
    // arriving after the close.
    EXPECT_EQ(count("create", "RewardA", "", from), 2);
}

// The callback may still arrive after the loader is destroyed. The world must count it as dropped
// rather than run the handler on a missing object.
TEST_F(AdMob, RewardedCallbacksForADestroyedLoaderAreDropped) {
    start();
    world.destroy(rewarded_loader());
    const auto dropped = world.dropped();
    deliver("rewarded", {{"amount", "5"}});
    EXPECT_EQ(world.dropped(), dropped + 1);
    EXPECT_EQ(count("create", "RewardA", ""), 0);
    // Its delayed request went with it.
    world.run_for(60);
    EXPECT_FALSE(saw("sdk", "admob", "request_rewarded_video"));
}

} // namespace
} // namespace adrelay::testing
