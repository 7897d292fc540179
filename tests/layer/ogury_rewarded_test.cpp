// The Ogury opt-in video loader, slot B's trigger and its fallback chain.
#include "fixture.h"

#include "adrelay/sim/fakes.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/trace.h"

#include <algorithm>

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

// Shared setup for the tests of the rewarded loader. SetUp fixes the SDK answers and the viewing
// time before boot, so the tests can predict each load, show and reward on the simulated clock,
// then check the trace and the loader fields.
class OguryRewarded : public LayerTest {
protected:
    void SetUp() override {
        world.trace().set_messages(true);
        policy("ogury", "interstitial", Answer::Never);
        // A request is answered one second later, so the first one, at 45 s, gives a loaded video
        // at 46 s.
        policy("ogury", "rewarded", Answer::Fill, 1.0);
        // A shown ad runs for 8 seconds before it closes; the waits of 8, 8.5 and 9 seconds below
        // depend on this.
        world.fakes().set_viewer({8.0});
        boot();
    }
    shared::OguryLoadreward& og() { return fields<shared::OguryLoadreward>(); }
    shared::zanthadsload& zanth() { return fields<shared::zanthadsload>(); }
    ObjectHandle loader() { return og().OguryOBBB; }
    bool active(const char* name) { return child_active(loader(), name); }
    // Raises an SDK callback by hand, with no load or show before it. The qualified call is needed
    // because this function hides the base one of the same name.
    void deliver(const char* callback, const sim::CallbackArgs& args = {}) {
        LayerTest::deliver("ogury", callback, args);
    }
    int rewards(std::size_t from = 0) { return count("create", "RewardB", "", from); }
    // Who placed each slot B reward since `from`: the behaviour whose SDK
    // callback the placing ran in.
    std::vector<std::string> placed_by(std::size_t from) {
        std::vector<std::string> out;
        const auto& records = world.trace().records();
        for (std::size_t i = from; i < records.size(); ++i) {
            if (records[i].kind != "create" || records[i].subject != "RewardB") continue;
            std::size_t j = i;
            // Walks back to the nearest callback-run that is less deep than the reward, so
            // callbacks at the same depth or deeper are passed over. It stops at `from`; if no
            // callback-run is found there, the payer is recorded as "?".
            while (j > from && !(records[j].kind == "callback-run" && records[j].depth < records[i].depth))
                --j;
            out.emplace_back(records[j].kind == "callback-run" ? records[j].subject : "?");
        }
        return out;
    }
};

TEST_F(OguryRewarded, RequestsFortyFiveSecondsAfterStartAndTenSecondsAfterEachClose) {
    EXPECT_EQ(loader(), obj("Ogury_Interstitial"));
    EXPECT_TRUE(saw("sdk", "ogury", "create_optin_video video 1 ad_unit=\"b1...\" (36 characters)"));
    EXPECT_TRUE(saw("sdk", "ogury", "set_listener video 1"));
    world.run_for(44.9);
    EXPECT_EQ(count("sdk", "ogury", "load video 1"), 0);
    world.run_for(0.05); // 45.0 s after the start at 0
    EXPECT_EQ(count("sdk", "ogury", "load video 1"), 1);
    world.run_for(1);
    EXPECT_TRUE(active("O"));
    EXPECT_FALSE(active("X"));

    world.send(loader(), msg::OguryShowRewarded);
    EXPECT_TRUE(saw("sdk", "ogury", "show video 1"));
    world.run_for(8); // watched to the end: rewarded, then closed
    ASSERT_TRUE(saw("callback", "ogury", "rewarded_closed video 1"));
    EXPECT_EQ(rewards(), 1);
    // The reload writes the same text as the first load, so only records after this mark can tell
    // the two apart.
    const auto closed = mark();
    world.run_for(9.9);
    EXPECT_FALSE(saw("sdk", "ogury", "load video 1", closed));
    world.run_for(0.1);
    EXPECT_TRUE(saw("sdk", "ogury", "load video 1", closed));
}

TEST_F(OguryRewarded, AShowWithoutALoadedVideoDoesNothing) {
    // Nothing but the question: no show, no reward, no fallback.
    const auto only_asks = [&] {
        // The whole list of new lines is compared, so an extra line of any kind fails the test,
        // not only a show or a reward.
        const auto from = mark();
        world.send(loader(), msg::OguryShowRewarded);
        EXPECT_EQ(lines(from), (std::vector<std::string>{"message Ogury_Interstitial OguryShowRewarded",
                                                         "sdk ogury is_loaded video 1 -> false"}));
    };
    only_asks(); // before the first request
    // 45 s to the request plus 1 s for its answer: the video is now loaded.
    world.run_for(46);
    world.send(loader(), msg::OguryShowRewarded);
    // Past the 8 s of viewing but short of the reload 10 s after the close, so no video is loaded.
    world.run_for(8.5);
    only_asks(); // its video shown, the next not requested yet
}

// Has no SetUp of its own kind: OguryRewarded would boot through to its loaders, and this test
// needs the time before that.
class OguryRewardedBeforeStart : public LayerTest {};

TEST_F(OguryRewardedBeforeStart, ARequestOrAShowBeforeAnyVideoObjectCallsNothing) {
    world.trace().set_messages(true);
    world.boot(); // the bootstrap makes its loaders at the first frame, not yet
    const ObjectHandle early = world.spawn(sim::object("early", {sim::behaviour("OguryLoadreward")}));
    world.send(early, msg::OguryLoadRewarded);
    world.send(early, msg::OguryShowRewarded);
    EXPECT_TRUE(saw("log", "", "OguryLoadreward: no opt-in video object yet; request skipped"));
    EXPECT_TRUE(saw("log", "", "OguryLoadreward: no opt-in video object yet; show skipped"));
    // rfind with position 0 tests only the start of the line, so this fails on any line that
    // begins with "sdk ogury".
    for (const auto& line : lines())
        EXPECT_NE(line.rfind("sdk ogury", 0), 0u) << line;
}

TEST_F(OguryRewarded, ARepeatedGrantWithinFiveSecondsPlacesNoSecondReward) {
    struct Step {
        double wait; // seconds after the previous grant
        int placed;  // rewards placed so far
    };
    // The grants fall at 0, 2 and 6 s. The third pays although it is only 4 s after the second,
    // because the five seconds run from the last paid grant and an ignored one does not extend
    // them.
    for (const Step s : {Step{0, 1}, Step{2, 1}, Step{4, 2}}) {
        world.run_for(s.wait);
        deliver("rewarded_reward", {{"video", "1"}});
        EXPECT_EQ(rewards(), s.placed) << "at " << world.now_us();
    }
    EXPECT_EQ(count("create", "RewardA", ""), 0);
}

TEST_F(OguryRewarded, EveryFailureTurnsTheChainToZanthAdsAndLeavesItsOwnIndicators) {
    world.run_for(66); // Zanth Ads' first check: slot B available there
    ASSERT_TRUE(child_active(zanth().zanthOB, "O2"));
    for (const char* failure : {"rewarded_not_available", "rewarded_error", "rewarded_not_loaded"}) {
        // The flag stays true after the first failure, so for the later ones it is the message
        // counted from this mark that shows the callback was passed on.
        const auto from = mark();
        deliver(failure);
        EXPECT_TRUE(zanth().StartappRewardFail) << failure;
        EXPECT_EQ(count("message", "loadReward", "StartappRewardFailOX", from), 1) << failure;
        EXPECT_FALSE(child_active(zanth().zanthOB, "O2")) << failure;
        EXPECT_TRUE(child_active(zanth().zanthOB, "X2")) << failure;
        EXPECT_TRUE(active("O")) << failure; // loaded at 46 s, and left so
        EXPECT_FALSE(active("X")) << failure;
    }
}

TEST_F(OguryRewarded, TheTriggerAsksOneNetworkChosenByTheTwoFailureFlags) {
    struct Case {
        bool facebook_failed, ogury_failed;
        const char* object;
        const char* message;
        int slot_after;
    };
    // Ogury's flag is tried only together with Facebook's. The Zanth Ads row comes last because
    // ZanthReAB is not reset between rows, and the first two expect it to be 0.
    for (const Case c : {Case{false, false, "FBInterstitial", "FBShowRewardedVideo2", 0},
                         Case{true, false, "Ogury_Interstitial", "OguryShowRewarded", 0},
                         Case{true, true, "loadReward", "ShowRewardedVideo", 2}}) {
        og().OguryRewardFail = c.facebook_failed;
        zanth().StartappRewardFail = c.ogury_failed;
        const auto from = mark();
        world.spawn("OguryShowreward");
        world.run_for(0.05);
        int sent = 0;
        // Counts messages to any object, so that a trigger which asked the right network and a
        // second one as well would fail.
        for (const auto& line : lines(from))
            sent += line.rfind("message ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(sent, 1) << c.message;
        EXPECT_EQ(count("message", c.object, c.message, from), 1) << c.message;
        EXPECT_EQ(zanth().ZanthReAB, c.slot_after) << c.message;
    }
}

// Slot B as the player sees it: Facebook's second placement while it loads,
// Ogury once it has failed, Zanth Ads once Ogury has failed too; each pays
// slot B's reward from its own loader.
TEST_F(OguryRewarded, SlotBFallsBackFromFacebookToOguryToZanthAds) {
    policy("facebook", "rewarded", Answer::Fill, 1.0);
    policy("zanth_ads", "rewardedVideo", Answer::Fill, 1.0);
    world.run_for(62); // Facebook's placement 2 loaded at 61 s, Ogury's video at 46 s
    std::vector<std::string> payers;
    // Nine seconds cover the 8 s of viewing and the reward. The returned mark lets the caller
    // check which network this press asked.
    const auto fire_trigger = [&] {
        const auto from = mark();
        world.spawn("OguryShowreward");
        world.run_for(9);
        const auto paid = placed_by(from);
        payers.insert(payers.end(), paid.begin(), paid.end());
        return from;
    };
    // Each network's reload after the close fails: the chain leaves it for
    // good.
    policy("facebook", "rewarded", Answer::NoFill, 1.0);
    auto from = fire_trigger();
    EXPECT_TRUE(saw("message", "FBInterstitial", "FBShowRewardedVideo2", from));
    world.run_for(1);
    ASSERT_TRUE(og().OguryRewardFail);

    // Set while the video loaded at 46 s is still waiting: that one can be shown, and only the
    // next request fails.
    policy("ogury", "rewarded", Answer::NoFill, 1.0);
    from = fire_trigger();
    EXPECT_TRUE(saw("sdk", "ogury", "show video 1", from));
    EXPECT_FALSE(saw("message", "FBInterstitial", "FBShowRewardedVideo2", from));

    // Shown at about 72 s, the video closes at 80 s, is requested again at 90 s and refused at 91
    // s; this wait ends at about 92 s.
    world.run_for(11); // Ogury's reload comes 10 s after the close

    ASSERT_TRUE(zanth().StartappRewardFail);
    from = fire_trigger();
    EXPECT_TRUE(saw("sdk", "zanth_ads", "show rewardedVideo", from));
    EXPECT_FALSE(saw("message", "Ogury_Interstitial", "OguryShowRewarded", from));

    // Comparing the whole list proves one reward per press as well as the order of the payers.
    EXPECT_EQ(payers, (std::vector<std::string>{"FBInterstitial/FBload", "Ogury_Interstitial/OguryLoadreward",
                                                "loadReward/zanthadsload"}));
    EXPECT_EQ(count("create", "RewardA", ""), 0);
}

TEST_F(OguryRewarded, TheLogOnlyListenerWritesItsLines) {
    const ObjectHandle h = world.spawn(sim::object("og", {sim::behaviour("OGOptinVideo")}));
    struct Case {
        Symbol operation;
        const char* text;
        const char* line;
    };
    // The text sent with the message ends the log line as it is: "coins" follows "reward" without
    // a space.
    for (const Case c :
         {Case{msg::OnAdAvailable, "", "Video OnAdAvailable"}, Case{msg::OnAdNotLoaded, "", "Video OnAdNotLoaded"},
          Case{msg::OnAdError, "timeout", "OptinAd OnAdError timeout"},
          Case{msg::OnOptinVideoRewarded, "coins", "OptinAd OnOptinVideoRewarded rewardcoins"}}) {
        const auto from = mark();
        world.send(h, c.operation, c.text);
        EXPECT_TRUE(saw("log", "", c.line, from)) << c.line;
    }
}

// The example scenario: slot B's chain from Facebook to Ogury to Zanth Ads,
// a grant repeated within 5 s and one after, and a log-only operation.
TEST(OguryRewardedScenario, SlotBChainRepeatGuardAndLogLines) {
    const auto s =
        sim::load_scenario(std::string(ADRELAY_SOURCE_DIR) + "/scenarios/ogury_rewarded.json", sim::all_classes());
    const auto world = sim::run_scenario(s, sim::all_classes());
    // Times are part of each line. For example, the reward at 78 s comes with the close, and the
    // reload follows at 88 s.
    const std::vector<std::string> wanted = {"46.000 activate Ogury_Interstitial/O",
                                             "62.000 sdk facebook show_ad ad 4",
                                             "68.000 create RewardB",
                                             "70.000 state OguryLoadreward OguryRewardFail=true oguryRewardedint=0",
                                             "72.000 sdk ogury show video 1",
                                             "78.000 create RewardB",
                                             "84.000 create RewardB",
                                             "88.000 sdk ogury load video 1",
                                             "90.000 state zanthadsload ZanthReAB=0 StartappRewardFail=true",
                                             "92.000 sdk zanth_ads show rewardedVideo",
                                             "98.000 create RewardB",
                                             "100.000 log Video OnAdLoaded"};
    std::vector<std::string> seen;
    int placed = 0;
    for (const auto& r : world->trace().records()) {
        placed += r.kind == "create" && r.subject == "RewardB" ? 1 : 0;
        // Keeps only wanted lines, in trace order, so a missing, repeated or misplaced one makes
        // the lists differ.
        if (const std::string line = sim::format_text(r); std::ranges::find(wanted, line) != wanted.end())
            seen.push_back(line);
    }
    EXPECT_EQ(seen, wanted);
    // An unwanted reward would not enter `seen`, so all are counted: 68, 78, 84 and 98 s. The
    // grant at 80 s is 2 s after a paid one, that at 84 s is 6 s after it.
    EXPECT_EQ(placed, 4); // not the grant at 80 s
}

} // namespace
} // namespace adrelay::testing
