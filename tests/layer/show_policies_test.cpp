// Pacing and the cap at the interstitial show triggers, and one reward per
// show at the reward placing, on the reference game and the fake SDKs.
#include "fixture.h"

#include "adrelay/sim/fakes.h"

#include <utility>

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

// AdMob has every interstitial, after 1 s; the others none. The start-up ad
// is on screen from 3 s to 8 s. A trigger at 10 s finds no reserve and
// starts a run that finds AdMob's at 23 s; the trigger at 40 s shows it (on
// screen until 45 s) and starts the next run, which finds one at 53 s.
class Pacing : public LayerTest {
protected:
    explicit Pacing(platform::Configuration c) : LayerTest(sim::reference_game(), {}, test_classes(), std::move(c)) {
        for (const char* net : {"ogury", "ironsource", "applovin", "vungle", "adcolony"})
            policy(net, "*", Answer::NoFill, 1.0);
        policy("admob", "interstitial", Answer::Fill, 1.0);
        world.fakes().set_viewer({5.0});
        boot();
        trigger_at(10, "moreshow");
        trigger_at(40, "moreshow2");
    }
    void trigger_at(double seconds, const char* trigger) {
        world.run_until(sim::World::to_us(seconds));
        world.spawn(trigger);
        world.run_for(0.05); // its start
    }
    int admob_shows(std::size_t from = 0) { return count("sdk", "admob", "show_interstitial", from); }
};

class PacedThirtySeconds : public Pacing {
protected:
    PacedThirtySeconds() : Pacing(with_policies({{"interstitial_pacing_seconds", "30"}})) {}
};

TEST_F(PacedThirtySeconds, ATriggerInsideTheWindowShowsNothingAndTheNextOneShowsTheReserve) {
    ASSERT_EQ(admob_shows(), 2); // the start-up ad and the reserve at 40 s
    world.run_until(sim::World::to_us(54));
    ASSERT_EQ(state().fill(), code_of(AdSource::AdMob));

    const std::size_t paced = mark();
    trigger_at(55, "moreshow"); // 10 s after the ad of 40 s ended
    EXPECT_TRUE(saw("log", "", "paced: 10.000 s since the last interstitial", paced));
    EXPECT_EQ(admob_shows(paced), 0);
    EXPECT_EQ(state().fill(), code_of(AdSource::AdMob)); // the reserve is kept
    EXPECT_EQ(state().fillfirst(), 2);

    // Facebook's placement triggers are held back alike.
    const std::size_t facebook = mark();
    trigger_at(56, "FBshow2");
    EXPECT_TRUE(saw("log", "", "paced: 11.000 s since the last interstitial", facebook));
    EXPECT_EQ(count("sdk", "facebook", "show_ad", facebook), 0);

    const std::size_t shown = mark();
    trigger_at(76, "moreshow"); // 31 s after it
    EXPECT_EQ(admob_shows(shown), 1);
    EXPECT_FALSE(saw("log", "", "paced: 31.000 s since the last interstitial", shown));
}

class Unpaced : public Pacing {
protected:
    Unpaced() : Pacing(sample_configuration()) {}
};

TEST_F(Unpaced, TheSameTriggerShowsTheReserveAtOnce) {
    world.run_until(sim::World::to_us(54));
    const std::size_t from = mark();
    trigger_at(55, "moreshow");
    EXPECT_EQ(admob_shows(from), 1);
}

class CappedAtTwo : public Pacing {
protected:
    CappedAtTwo() : Pacing(with_policies({{"interstitials_per_session", "2"}})) {}
};

TEST_F(CappedAtTwo, TheStartUpAdCountsAndTheThirdShowIsHeldBack) {
    world.run_until(sim::World::to_us(54));
    const std::size_t from = mark();
    trigger_at(55, "moreshow");
    EXPECT_TRUE(saw("log", "", "capped: 2 interstitials this session", from));
    EXPECT_EQ(admob_shows(from), 0);
    EXPECT_EQ(state().fill(), code_of(AdSource::AdMob));
}

TEST_F(CappedAtTwo, ATriggerWithoutAReserveIsNotHeldBack) {
    // The run of the trigger at 40 s has not found one yet at 45 s.
    world.run_until(sim::World::to_us(45));
    ASSERT_EQ(state().fill(), 0);
    world.trace().set_messages(true);
    const std::size_t from = mark();
    trigger_at(46, "moreshow");
    EXPECT_FALSE(saw("log", "", "capped: 2 interstitials this session", from));
    EXPECT_TRUE(saw("message", "Interstitial_fillshow", "fill3", from)); // it goes about its work
}

// --- one reward per show --------------------------------------------------------------------

class Rewards : public LayerTest {
protected:
    explicit Rewards(platform::Configuration c = with_policies({{"one_reward_per_show", "true"}}))
        : LayerTest(sim::reference_game(), {}, test_classes(), std::move(c)) {
        policy("ironsource", "rewarded", Answer::Fill, 1.0);
        world.fakes().set_viewer({5.0});
        boot();
        world.run_for(10);
    }
    int rewards(std::size_t from = 0) { return count("create", "RewardA", "", from); }
};

TEST_F(Rewards, ARewardDeliveredTwiceForOneShowPaysOnce) {
    world.spawn("IronSourceshow");
    world.run_for(8); // watched to its end: one reward
    ASSERT_EQ(rewards(), 1);
    const std::size_t from = mark();
    deliver("ironsource", "rewarded");
    world.run_for(0.1);
    EXPECT_EQ(rewards(from), 0);
    EXPECT_TRUE(saw("log", "", "reward dropped: ironsource already paid for this show", from));
    // The next show pays again.
    world.run_for(10);
    world.spawn("IronSourceshow");
    world.run_for(8);
    EXPECT_EQ(rewards(from), 1);
}

TEST_F(Rewards, ARewardWithNoAdShownPaysNothing) {
    // The layer never shows AdMob's videos: one that opens is the show.
    deliver("admob", "rewarded");
    world.run_for(0.1);
    EXPECT_EQ(rewards(), 0);
    EXPECT_TRUE(saw("log", "", "reward dropped: admob already paid for this show"));
    deliver("admob", "rewarded_opened");
    deliver("admob", "rewarded");
    world.run_for(0.1);
    EXPECT_EQ(rewards(), 1);
}

class RewardsWithoutPolicy : public Rewards {
protected:
    RewardsWithoutPolicy() : Rewards(sample_configuration()) {}
};

TEST_F(RewardsWithoutPolicy, EveryRewardCallbackPays) {
    world.spawn("IronSourceshow");
    world.run_for(8);
    deliver("ironsource", "rewarded");
    world.run_for(0.1);
    EXPECT_EQ(rewards(), 2);
    EXPECT_EQ(count("log", "", "reward dropped: ironsource already paid for this show"), 0);
}

TEST_F(Rewards, ASurveyPayoutDeliveredTwiceWithinOneShowPaysOnceAndKeepsItsAmount) {
    world.spawn("PollfishShow");
    world.run_for(0.1);
    const std::size_t from = mark();
    deliver("pollfish", "survey_completed");
    deliver("pollfish", "survey_completed");
    world.run_for(0.1);
    EXPECT_EQ(count("var", "Reward7", "wallint=900", from), 1);
    EXPECT_TRUE(saw("log", "", "reward dropped: pollfish already paid for this show", from));
}

} // namespace
} // namespace adrelay::testing
