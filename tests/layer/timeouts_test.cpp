// Load time-outs on the fake SDKs: a load that is not answered in time takes
// its network's failure path, wherever the load was asked for; an answer that
// comes after its time-out changes nothing; a time-out never fires for a
// request that was answered, nor for an asker that is gone.
#include "fixture.h"

#include "adrelay/sim/fakes.h"

#include <optional>
#include <ostream>
#include <utility>

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

// A record, as "<kind> <subject> <details>", and its time.
struct Seen {
    std::int64_t us = -1;
    std::size_t index = 0;
};

// The base of the fixtures here: it builds a world from the configuration it is given and searches
// the trace as text. Derived fixtures pass their own configuration to narrow or remove the
// time-out.
class Timeouts : public LayerTest {
protected:
    // The wildcard sets five seconds for whichever network a test leaves silent, which is why the
    // expectations look for "after 5.000 s".
    explicit Timeouts(platform::Configuration c = with_policies({{"load_timeout_seconds.*", "5"}}))
        : LayerTest(sim::reference_game(), {}, test_classes(), std::move(c)) {
        // Some tests match "message ..." lines, such as "message more moreload", so messages are
        // traced from before boot().
        world.trace().set_messages(true);
    }

    // Every record as the text form shows it, without its time.
    std::vector<std::string> shown() {
        // One line is made per record, in the same order, so an index into this list is also an
        // index into records(); first() and the tests that look at neighbouring records depend on
        // that.
        std::vector<std::string> out;
        for (const auto& r : world.trace().records()) {
            std::string& line = out.emplace_back(r.kind);
            // Empty parts are skipped so that no double or trailing space spoils a match: kind
            // "log" with no subject and details "late" reads "log late".
            for (const std::string_view part : {r.subject, r.details})
                if (!part.empty()) (line += ' ') += part;
        }
        return out;
    }
    // The first record from `from` on whose line starts with `line`.
    std::optional<Seen> first(const std::string& line, std::size_t from = 0) {
        const auto& records = world.trace().records();
        const std::vector<std::string> all = shown();
        // The search includes `from` itself, so finding a second occurrence needs the first one's
        // index plus 1. A `from` past the end finds nothing.
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].starts_with(line)) return Seen{records[i].time_us, i};
        return std::nullopt;
    }
};

// --- the start-up chain -----------------------------------------------------------------

class StartUpTimeouts : public Timeouts, public ::testing::WithParamInterface<ChainStep> {};

TEST_P(StartUpTimeouts, ASilentNetworkHandsTheChainOnAfterItsTimeout) {
    const ChainStep silent = GetParam();
    world.settings_store().seed(keys::FBB, 2); // Facebook's step too
    const std::vector<ChainStep> steps = startup_chain();
    // The other networks decline after half a second, which moves the chain along to the silent
    // one; only that one can then run into its time-out.
    for (const ChainStep& s : steps)
        policy(s.network, s.kind, s.number == silent.number ? Answer::Never : Answer::NoFill, 0.5);
    boot();
    world.run_for(80);

    const auto asked = first(silent.asked);
    ASSERT_TRUE(asked) << silent.network << " never asked";
    const auto timeout = first(std::string("log timeout ") + silent.network + " interstitial after 5.000 s");
    ASSERT_TRUE(timeout) << silent.network << ": no time-out";
    // Trace times are whole microseconds of simulated time, so the five seconds can be compared
    // exactly.
    EXPECT_EQ(timeout->us - asked->us, 5'000'000);
    // The next network of the chain is asked from then on, as on a failure.
    const ChainStep& next =
        *std::find_if(steps.begin(), steps.end(), [&](const ChainStep& s) { return s.number > silent.number; });
    // Searching from the time-out's record proves the order: a request to the next network made
    // before it would not count.
    const auto handed = first(next.asked, timeout->index);
    ASSERT_TRUE(handed) << next.network << " never asked after " << silent.network << "'s time-out";
}

// Keeps the chain's order and leaves two networks out of the parameters. A step listed here needs
// one with a higher number in startup_chain(), because the test dereferences its search for the
// next step.
std::vector<ChainStep> steps_with_loads() {
    std::vector<ChainStep> out;
    for (const ChainStep& s : startup_chain())
        if (std::string_view(s.network) != "zanth_ads" && std::string_view(s.network) != "appbrain") out.push_back(s);
    return out;
}

// The network alone names each instance, and GoogleTest requires unique names, so a network may
// appear only once in the list.
INSTANTIATE_TEST_SUITE_P(Networks, StartUpTimeouts, ::testing::ValuesIn(steps_with_loads()),
                         [](const auto& info) { return std::string(info.param.network); });

class OguryStartUp : public Timeouts {
protected:
    // Only Ogury gets a time-out here, unlike the wildcard of the base.
    explicit OguryStartUp(platform::Configuration c = with_policies({{"load_timeout_seconds.ogury", "5"}}))
        : Timeouts(std::move(c)) {
        // Ogury is silent by default; a test that wants another answer sets the policy again
        // before boot().
        policy("ogury", "interstitial", Answer::Never);
    }
};

TEST_F(OguryStartUp, HandsOverToAdMobFiveSecondsAfterOgurysLoad) {
    boot();
    world.run_for(30);
    const auto load = first("sdk ogury load ad 1");
    const auto timeout = first("log timeout ogury interstitial after 5.000 s");
    ASSERT_TRUE(load && timeout);
    EXPECT_EQ(timeout->us, load->us + 5'000'000);
    const auto admob = first("sdk admob request_interstitial", timeout->index);
    ASSERT_TRUE(admob);
    // The hand-over happens at the very instant of the time-out, with no further delay.
    EXPECT_EQ(admob->us, timeout->us);
    EXPECT_TRUE(obj("Load").empty()); // AdMob's interstitial took the cover away
}

// The control case: Ogury is just as silent, but the plain sample configuration replaces the one
// with a time-out.
class WithoutPolicy : public OguryStartUp {
protected:
    WithoutPolicy() : OguryStartUp(sample_configuration()) {}
};

TEST_F(WithoutPolicy, TheChainStallsAtOgury) {
    boot();
    world.run_for(60);
    EXPECT_FALSE(first("log timeout"));
    EXPECT_FALSE(first("sdk admob request_interstitial"));
    // Without the setting the delayed call is not even scheduled, and the cover stays up.
    EXPECT_FALSE(first("call Ogury_Interstitial/Ogury_Interstitial schedule load_timeout"));
    EXPECT_FALSE(obj("Load").empty());
}

TEST_F(OguryStartUp, ALateAnswerIsDroppedAndChangesNothing) {
    // The fill comes six seconds after the load, one second past the time-out.
    policy("ogury", "interstitial", Answer::Fill, 6.0);
    boot();
    world.run_for(30);
    const auto timeout = first("log timeout ogury interstitial after 5.000 s");
    ASSERT_TRUE(timeout);
    // Looking from the time-out onwards makes sure that this answer really is the late one.
    const auto available = first("callback ogury available ad 1", timeout->index);
    ASSERT_TRUE(available);
    EXPECT_EQ(shown()[available->index + 2], "log late ogury available: dropped"); // under its callback-run
    EXPECT_TRUE(first("log late ogury loaded: dropped", available->index));
    EXPECT_FALSE(first("sdk ogury show")); // the first Ogury ad would have been shown at once
}

TEST_F(OguryStartUp, AnAnsweredRequestNeverTimesOut) {
    policy("ogury", "interstitial", Answer::NoFill, 1.0);
    boot();
    world.run_for(30);
    // The delayed call runs, and does nothing.
    EXPECT_TRUE(first("call Ogury_Interstitial/Ogury_Interstitial run load_timeout"));
    EXPECT_FALSE(first("log timeout"));
    EXPECT_FALSE(first("log late"));
    // A time-out acting on top of the no-fill would ask AdMob a second time, so the count must be
    // exactly one.
    EXPECT_EQ(count("sdk", "admob", "request_interstitial"), 1);
}

TEST_F(OguryStartUp, TheTimeoutOfADestroyedAskerNeverFires) {
    boot();
    world.run_for(3);
    // The load went out at 2 s and would time out at 7 s; its asker is destroyed at 3 s, while the
    // delayed call is still pending.
    world.destroy(world.lookup("Ogury_Interstitial"));
    world.run_for(30);
    EXPECT_FALSE(first("log timeout"));
    EXPECT_TRUE(first("drop call load_timeout of destroyed Ogury_Interstitial/Ogury_Interstitial"));
}

// The second request goes out at 2.5 s, so its time is up at 7.5 s. The clock stops at 7.1 s,
// after the first deadline but before the second, and then at 7.6 s, after both.
TEST_F(OguryStartUp, ARequestMadeAgainWaitsAfresh) {
    boot();
    world.run_for(2.5); // asked at 2 s
    world.send(world.lookup("Ogury_Interstitial"), msg::OguryLoadInterstitial);
    world.run_for(4.6); // the first request's time is up at 7 s: superseded
    EXPECT_FALSE(first("log timeout"));
    world.run_for(0.5);
    // Starting one past the first load's record skips it and finds the repeated request.
    const auto again = first("sdk ogury load ad 1", first("sdk ogury load ad 1")->index + 1);
    const auto timeout = first("log timeout ogury interstitial after 5.000 s");
    ASSERT_TRUE(again && timeout);
    EXPECT_EQ(timeout->us, again->us + 5'000'000);
}

// --- a waterfall step ---------------------------------------------------------------------

TEST_F(Timeouts, AWaterfallStepThatTimesOutTakesTheNextStep) {
    policy("ogury", "interstitial", Answer::NoFill, 0.5);
    policy("admob", "interstitial", Answer::Never);
    policy("ironsource", "interstitial", Answer::Fill, 0.5);
    world.fakes().set_viewer({3.0});
    boot();
    // Start-up gets time to finish before the scene changes, although AdMob is silent there too.
    world.run_for(20);
    world.load_scene("Game");
    world.run_for(30);
    // AdMob may already have been asked during start-up, so only records after the scene load
    // belong to the waterfall.
    const auto asked = first("sdk admob request_interstitial", first("scene Game loaded")->index);
    ASSERT_TRUE(asked);
    const auto timeout = first("log timeout admob interstitial after 5.000 s", asked->index);
    ASSERT_TRUE(timeout);
    // The two records must directly follow the time-out: first the network's own failure callback,
    // then the message that moves the waterfall on.
    EXPECT_EQ(shown()[timeout->index + 1],
              "callback-run AdMob_Interstitial/AdMobBannerInterstitial admob interstitial_failed after its time-out");
    EXPECT_EQ(shown()[timeout->index + 2], "message more moreload");
}

// --- rewarded videos and banners ----------------------------------------------------------

struct Load {
    const char* network;
    // The kind the fake's policy is keyed by, which can differ from the one in the time-out
    // record: Tapjoy's is "video" here and "rewarded" there.
    const char* fake_kind;
    const char* kind;
    const char* failure; // the delivery of the failure, right after the time-out record
    // Networks asked earlier for the same kind, which must decline before this one gets its turn:
    // AppLovin's banner needs Facebook, AdMob and ironSource to do so.
    std::vector<std::pair<const char*, const char*>> no_fill = {};
};
// GoogleTest finds this by argument-dependent lookup and prints a failing parameter with it, so it
// must stay in the namespace of Load.
void PrintTo(const Load& l, std::ostream* os) { *os << l.network << " " << l.kind; }

class OtherLoads : public Timeouts, public ::testing::WithParamInterface<Load> {};

TEST_P(OtherLoads, TakeTheirFailurePathAfterTheTimeout) {
    const Load& l = GetParam();
    for (const auto& [net, kind] : l.no_fill)
        policy(net, kind, Answer::NoFill, 0.5);
    policy(l.network, l.fake_kind, Answer::Never);
    boot();
    world.run_for(90);
    const auto timeout = first(std::string("log timeout ") + l.network + " " + l.kind + " after 5.000 s");
    ASSERT_TRUE(timeout);
    // The neighbouring record shows which path the failure took: for some networks a run of the
    // adapter's callback, for others a message to an object.
    EXPECT_EQ(shown()[timeout->index + 1], l.failure);
}

// Network and kind together form the name, as in "facebook_banner", since several networks appear
// with more than one kind.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OtherLoads,
    ::testing::Values(
        Load{"admob", "rewarded", "rewarded",
             "callback-run loadReward2/AdMobRewardload admob rewarded_failed after its time-out"},
        Load{"applovin", "rewarded", "rewarded", "message loadReward4 onAppLovinEventReceived LOADREWARDEDFAILED"},
        Load{"vungle", "rewarded", "rewarded",
             "callback-run loadReward5/Vungleload vungle playable after its time-out"},
        Load{"tapjoy", "video", "rewarded",
             "callback-run Interstitial_fillshow/TapjoyRewardedload tapjoy request_failed after its time-out"},
        Load{"adcolony", "rewarded", "rewarded",
             "callback-run loadReward7/AdColonyload adcolony request_failed after its time-out"},
        Load{"facebook", "rewarded", "rewarded",
             "callback-run FBInterstitial/FBload facebook rewarded_failed after its time-out"},
        Load{"ogury", "rewarded", "rewarded", "message Ogury_Interstitial oguryXX"},
        Load{"facebook", "banner", "banner",
             "callback-run Banner/AdMobBanner facebook banner_failed after its time-out"},
        Load{"admob",
             "banner",
             "banner",
             "callback-run (process)/AdMobBanner admob banner_failed after its time-out",
             {{"facebook", "banner"}}},
        Load{"ironsource",
             "banner",
             "banner",
             "callback-run (process)/AdMobBanner ironsource banner_load_failed after its time-out",
             {{"facebook", "banner"}, {"admob", "banner"}}},
        Load{"applovin",
             "banner",
             "banner",
             "message loadReward4 onAppLovinEventReceived LOADBANNERFAILED",
             {{"facebook", "banner"}, {"admob", "banner"}, {"ironsource", "banner"}}}),
    [](const auto& info) { return std::string(info.param.network) + "_" + info.param.kind; });

} // namespace
} // namespace adrelay::testing
