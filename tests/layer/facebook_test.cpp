// The Facebook loader on the fake SDK: three interstitial placements and two
// rewarded ones, each handler acting on the object its placement holds.
#include "fixture.h"

#include "adrelay/sim/fakes.h"
#include "adrelay/sim/scenario.h"

#include <algorithm>

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

class Facebook : public LayerTest {
protected:
    // Ogury never answers, so the start-up chain waits at its first step and fillfirst stays 0
    // until a test changes it. The policies are set before boot() so that the first requests
    // already meet them. The probe writes the "probe: ..." log lines that the tests count.
    void SetUp() override {
        world.trace().set_messages(true);
        policy("ogury", "interstitial", Answer::Never);
        policy("admob", "interstitial", Answer::Never);
        policy("facebook", "interstitial", Answer::Fill, 1.0);
        policy("facebook", "rewarded", Answer::Fill, 1.0);
        world.fakes().set_viewer({8.0});
        boot();
        spawn_probe("MoreProbe");
    }
    // Goes through the shared field FBob, the handle the layer itself keeps; the first test checks
    // that it is the FBInterstitial object.
    ObjectHandle loader() { return fields<shared::FBload>().FBob; }
    bool active(const char* name) { return child_active(loader(), name); }
    // Hides the base class's deliver, so the call inside has to be qualified.
    void deliver(const char* callback, const sim::CallbackArgs& args = {}) {
        LayerTest::deliver("facebook", callback, args);
    }
    void send(Symbol message) { world.send(loader(), message); }
    // The `ad N` of the latest record of an SDK operation.
    std::string last_ad(const std::string& operation) {
        const auto& records = world.trace().records();
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (it->kind == "sdk" && it->subject == "facebook" && it->details.rfind(operation + " ad ", 0) == 0) {
                // Skips the operation and the four characters of " ad ", then cuts at the next
                // space. For "create_interstitial_ad ad 3 placement=..." it drops 22 + 4
                // characters and returns "3". With no space left, find gives npos and the whole
                // rest is taken.
                const std::string_view rest = it->details.substr(operation.size() + 4);
                return std::string(rest.substr(0, rest.find(' ')));
            }
        // No such record yet: the empty string, which compares unequal to the number of a real ad.
        return {};
    }
    // The argument from is a record index taken with mark(), so only what was recorded after that
    // point counts; 0 counts the whole trace.
    int events(const char* event, std::size_t from) { return count("event", "FBInterstitial", event, from); }
};

TEST_F(Facebook, StartsItsSdkAndSchedulesItsFourLoadsInOrder) {
    EXPECT_EQ(loader(), obj("FBInterstitial"));
    EXPECT_EQ(count("sdk", "facebook", "initialize"), 1);
    // Collects every call record of the loader in trace order, so the comparison fails on an
    // extra, missing or reordered schedule. Placement 1 is not among them: it loads when
    // LoadInterstitial is sent. Later tests pick their waits to get past these four times.
    std::vector<std::string> scheduled;
    for (const auto& r : world.trace().records())
        if (r.kind == "call" && r.subject == "FBInterstitial/FBload") scheduled.emplace_back(r.details);
    EXPECT_EQ(scheduled, (std::vector<std::string>{
                             "schedule LoadInterstitial2 at 30.000", "schedule LoadInterstitial3 at 40.000",
                             "schedule FBLoadRewardedVideo at 55.000", "schedule FBLoadRewardedVideo2 at 60.000"}));
}

TEST_F(Facebook, PlacementOneShowsItselfInStartUpIsFoundByARunAndIgnoredOnceARunHasItsAd) {
    struct Case {
        int fillfirst;
        bool shown, announced;
        int fillfirst_after, fill_after;
    };
    // With fillfirst 0 the loaded ad is shown at once. With 1 it is held back, announced to the
    // probe and recorded as the reserve: fillfirst becomes 2 and fill becomes 9. With 2 an ad has
    // already been found, so nothing is shown or announced and fill keeps AppLovin's 4.
    for (const Case c : {Case{0, true, false, 0, 4}, Case{1, false, true, 2, 9}, Case{2, false, false, 2, 4}}) {
        state().set_fillfirst(c.fillfirst);
        state().set_fill(AdSource::AppLovin); // start-up shows without the dispatcher: fill untouched
        const auto from = mark();
        send(msg::LoadInterstitial);
        // The policy answers after exactly 1.0 s, so this wait reaches the answer only because
        // run_for includes its end time.
        world.run_for(1.0);
        const std::string ad = last_ad("create_interstitial_ad");
        EXPECT_EQ(count("sdk", "facebook", "show_ad ad " + ad, from), c.shown ? 1 : 0) << c.fillfirst;
        EXPECT_EQ(count("log", "", "probe: more_gameloadSuccess", from), c.announced ? 1 : 0) << c.fillfirst;
        EXPECT_EQ(state().fillfirst(), c.fillfirst_after) << c.fillfirst;
        EXPECT_EQ(state().fill(), c.fill_after) << c.fillfirst;
        // Closes the ad the first case put on screen, so that the next pass doesn't start under
        // it. Whatever the close does to the state is overwritten at the top of the loop.
        world.fakes().end_ad(sim::AdEnd::Closed);
        world.run_for(0.5);
    }
    // A reserve of code 9 is only cleared by the dispatcher.
    state().set_fill(AdSource::Facebook);
    const auto from = mark();
    // The dispatcher takes the reserve, and fill drops from 9 to 0, yet no show reaches the last
    // ad created.
    world.send(state().fillz, msg::fill3);
    EXPECT_EQ(state().fill(), 0);
    EXPECT_FALSE(saw("sdk", "facebook", "show_ad ad " + last_ad("create_interstitial_ad"), from));
}

TEST_F(Facebook, PlacementOneFailingHandsTheStartUpToAdMobOrStepsTheRun) {
    policy("facebook", "interstitial", Answer::NoFill, 1.0);
    // The same failure has three outcomes: with 0 the chain passes to AdMob, with 1 the run is
    // told to try its next source through moreload, and with 2 neither happens, since the run
    // already has its ad.
    for (const int fillfirst : {0, 1, 2}) {
        state().set_fillfirst(fillfirst);
        const auto from = mark();
        send(msg::LoadInterstitial);
        world.run_for(1.0);
        EXPECT_EQ(count("message", "AdMob_Interstitial", "AdMobLoadInterstitial", from), fillfirst == 0 ? 1 : 0);
        EXPECT_EQ(count("log", "", "probe: moreload", from), fillfirst == 1 ? 1 : 0);
    }
}

TEST_F(Facebook, TheEndsOfEachPlacementFollowTheirOwnRules) {
    // Placement 1 ends start-up like any start-up ad and is not reloaded.
    send(msg::LoadInterstitial);
    world.run_for(1.0);
    world.fakes().end_ad(sim::AdEnd::Completed);
    world.run_for(0.1);
    EXPECT_EQ(state().fillfirst(), 1);
    // Counted from the start of the trace, so this also shows that the banner hook had not run
    // before the ad ended.
    EXPECT_EQ(count("event", "CreateBanner", "CreateBanner"), 1);

    // Placement 3 always runs the hook, whatever the mode, and keeps the mode.
    for (const int fillfirst : {0, 2}) {
        state().set_fillfirst(fillfirst);
        // The end of start-up removes the Load object, so each pass spawns a new one to see the
        // hook destroy it again.
        world.spawn(sim::object("Load"));
        // Placement 3 is first asked for at 40.000 and answered 1 s later. The 1.1 s already run
        // plus these 40 reach at least 41.1, so the ad is ready for FBshow3.
        world.run_for(40);
        auto from = mark();
        world.spawn("FBshow3");
        world.run_for(0.05);
        world.fakes().end_ad(sim::AdEnd::Closed);
        world.run_for(0.1);
        EXPECT_EQ(count("event", "CreateBanner", "CreateBanner", from), 1) << fillfirst;
        EXPECT_TRUE(obj(names::Load).empty()) << fillfirst;
        EXPECT_EQ(state().fillfirst(), fillfirst);
        EXPECT_EQ(events("FB3false", from), 1);
        // Marked again after the close, so that only the reload is counted. last_ad is read after
        // the wait and so names the new ad; the 15.5 s leave half a second beyond the 15 s delay.
        from = mark();
        world.run_for(15.5);
        EXPECT_EQ(count("sdk", "facebook",
                        "create_interstitial_ad ad " + last_ad("create_interstitial_ad") +
                            " placement=\"70...\" (33 characters)",
                        from),
                  1)
            << "reloaded 15 s after the close";
    }
}

TEST_F(Facebook, ActivityDestroyedEndsPlacementTwoExactlyLikeAClose) {
    for (const char* ending : {"interstitial_closed", "interstitial_activity_destroyed"}) {
        // Covers the 30 s until the load and the 1 s until its answer. The second pass relies on
        // the same sum, because the first ending schedules its reload 30 s ahead.
        world.run_for(31);
        auto from = mark();
        deliver(ending);
        // Still names the ad that just ended, although it is read after the delivery: the reload
        // is only scheduled, so no newer ad exists yet.
        const std::string ad = last_ad("create_interstitial_ad");
        EXPECT_EQ(count("sdk", "facebook", "dispose_ad ad " + ad, from), 1) << ending;
        EXPECT_EQ(events("FB2false", from), 1) << ending;
        EXPECT_EQ(state().fillfirst(), 1) << ending; // placement 2 ends start-up
        // Delivering a callback takes no simulated time, so now_us() is still the moment of the
        // ending. In microseconds 30'000'000 is 30 s: an ending at 31.000 expects "at 61.000".
        const std::string reload = "schedule LoadInterstitial2 at " + sim::format_seconds(world.now_us() + 30'000'000);
        EXPECT_EQ(count("call", "FBInterstitial/FBload", reload, from), 1) << ending;
    }
}

TEST_F(Facebook, ANewLoadDisposesOfThePendingObjectAndShowsNeverReachADisposedOne) {
    // Five seconds keep the first ad unanswered when the second load arrives 1 s later. Without
    // the dispose, both would have answered within the 10 s that follow.
    policy("facebook", "interstitial", Answer::Fill, 5.0);
    send(msg::LoadInterstitial2);
    const std::string first = last_ad("create_interstitial_ad");
    world.run_for(1);
    send(msg::LoadInterstitial2);
    EXPECT_TRUE(saw("sdk", "facebook", "dispose_ad ad " + first));
    world.run_for(10);
    EXPECT_EQ(events("FB2true", 0), 1); // only the newer one answered

    // After OnDestroy2 the field is empty: a show or the next load calls
    // nothing on the disposed object.
    const std::string second = last_ad("create_interstitial_ad");
    send(msg::OnDestroy2);
    // Taken after OnDestroy2, so its own dispose of the ad isn't counted against the checks below.
    const auto from = mark();
    world.spawn("FBshow2");
    world.run_for(0.05);
    send(msg::LoadInterstitial2);
    EXPECT_FALSE(saw("sdk", "facebook", "show_ad ad " + second, from));
    EXPECT_FALSE(saw("sdk", "facebook", "dispose_ad ad " + second, from));
    // A late report on the disposed object acts on what the field holds now.
    const auto late = mark();
    // The newest load is still 5 s from its own answer and no time passes here, so the one FB2true
    // can come only from this report.
    deliver("interstitial_loaded", {{"ad", second}});
    EXPECT_EQ(events("FB2true", late), 1);
}

TEST_F(Facebook, RewardedCloseAlwaysPaysItsSlotAndReloads) {
    // The rewarded loads are scheduled at 55.000 and 60.000 and answer after 1 s, so by 61 s both
    // slots are ready and both indicators are on.
    world.run_for(61);
    EXPECT_TRUE(active("O") && active("O2"));
    struct Case {
        const char* trigger_message;
        const char* reward;
        const char* report; // what the SDK said of the reward before the close
    };
    // Slot A is told that the reward failed and slot B is told nothing; the close pays in both
    // cases, so the payment depends on the close alone.
    for (const Case c : {Case{"FBShowRewardedVideo", "RewardA", "rewarded_reward_failed"},
                         Case{"FBShowRewardedVideo2", "RewardB", nullptr}}) {
        send(Symbol(c.trigger_message));
        const std::string ad = last_ad("show_ad");
        const auto from = mark();
        if (c.report != nullptr) deliver(c.report, {{"ad", ad}});
        deliver("rewarded_closed", {{"ad", ad}});
        EXPECT_EQ(count("create", c.reward, "", from), 1) << c.reward;
        EXPECT_EQ(count("sdk", "facebook", "dispose_ad ad " + ad, from), 1) << c.reward;
        EXPECT_NE(last_ad("create_rewarded_ad"), ad) << c.reward << ": a new load at once";
        // Clears what the fake may still have on screen, then gives a new load more than its 1 s
        // latency before the next case.
        world.fakes().end_ad(sim::AdEnd::Closed);
        world.run_for(2);
    }
    // Activity destroyed: a new load, no reward, no dispose.
    const std::string held = last_ad("create_rewarded_ad");
    const auto from = mark();
    deliver("rewarded_activity_destroyed", {{"ad", held}});
    EXPECT_EQ(count("create", "RewardB", "", from), 0);
    EXPECT_FALSE(saw("sdk", "facebook", "dispose_ad ad " + held, from));
    EXPECT_NE(last_ad("create_rewarded_ad"), held);
}

TEST_F(Facebook, ASecondRewardedLoadLeavesTheFirstObjectAndLaterEventsActOnTheSecond) {
    send(msg::FBLoadRewardedVideo);
    const std::string first = last_ad("create_rewarded_ad");
    // Unlike a second LoadInterstitial2, this replaces the held object without disposing of it.
    send(msg::FBLoadReward); // the scene's way, the same load
    const std::string second = last_ad("create_rewarded_ad");
    ASSERT_NE(first, second);
    world.run_for(2);
    const auto from = mark();
    deliver("rewarded_closed", {{"ad", first}});                          // a report on the first...
    EXPECT_TRUE(saw("sdk", "facebook", "dispose_ad ad " + second, from)); // ...acts on the second
    // Searches the whole trace: neither the second load nor the close ever disposes of the first
    // object.
    EXPECT_FALSE(saw("sdk", "facebook", "dispose_ad ad " + first));
}

TEST_F(Facebook, FailedRewardedLoadsTurnTheFallbackTriggersAwayForGood) {
    policy("facebook", "rewarded", Answer::NoFill, 1.0);
    send(msg::FBLoadRewardedVideo);
    world.run_for(1.5);
    // Each slot has its own flag on another network's loader: slot A sets InMobiRewardFail, slot B
    // sets OguryRewardFail. The checks between the two loads show that one failure doesn't touch
    // the other slot.
    EXPECT_TRUE(fields<shared::AdColonyload>().InMobiRewardFail);
    EXPECT_FALSE(fields<shared::OguryLoadreward>().OguryRewardFail);
    EXPECT_FALSE(active("O")); // indicators untouched
    send(msg::FBLoadRewardedVideo2);
    world.run_for(1.5);
    EXPECT_TRUE(fields<shared::OguryLoadreward>().OguryRewardFail);

    // Slot A's trigger now asks AdColony, even after Facebook loads again.
    policy("facebook", "rewarded", Answer::Fill, 1.0);
    send(msg::FBLoadRewardedVideo);
    world.run_for(1.5);
    // A successful load doesn't clear the flag, so the trigger below still passes Facebook by.
    EXPECT_TRUE(fields<shared::AdColonyload>().InMobiRewardFail);
    const auto from = mark();
    world.spawn("AdColonyshow");
    world.run_for(0.05);
    EXPECT_FALSE(saw("message", "FBInterstitial", "FBShowRewardedVideo", from));
    const auto& records = world.trace().records();
    // The mark is an index into the records, so it serves as an offset for the iterator. Matching
    // on the prefix "show" accepts whatever details follow the operation.
    EXPECT_EQ(std::count_if(records.begin() + static_cast<std::ptrdiff_t>(from), records.end(),
                            [](const auto& r) { return r.subject == "adcolony" && r.details.rfind("show", 0) == 0; }),
              1);
    EXPECT_EQ(fields<shared::AdColonyload>().AdcolonyReAB, 1);
}

TEST_F(Facebook, ShowsBeforeAnyLoadDoNothing) {
    const auto from = mark();
    for (Symbol m : {msg::FBShowRewardedVideo, msg::FBShowRewardedVideo2, msg::ShowInterstitial, msg::ShowInterstitial2,
                     msg::ShowInterstitial3})
        send(m);
    const auto& records = world.trace().records();
    // The sends themselves leave records, so only those of kind "sdk" are refused, whichever
    // network they name. No time runs in between, so no scheduled load can add one.
    for (std::size_t i = from; i < records.size(); ++i) {
        EXPECT_NE(records[i].kind, "sdk") << records[i].details;
    }
}

// The start-up chain with the stored counter at 2: Ogury's failure hands
// over to Facebook, whose error hands over to AdMob.
TEST(FacebookStartUp, WithTheCounterAtTwoOguryHandsOverToFacebookThenAdMob) {
    // Each network takes 1 s to answer, so 8 s leave room for both failures and for AdMob's fill.
    sim::Scenario s = sim::parse_scenario(R"({"settings": {"FBB": 2},
        "networks": {"ogury": {"interstitial": {"answer": "no_fill", "latency": 1}},
                     "facebook": {"interstitial": {"answer": "no_fill", "latency": 1}},
                     "admob": {"interstitial": {"answer": "fill", "latency": 1}}},
        "run_seconds": 8})",
                                          "fbb", sim::all_classes());
    const auto world = sim::run_scenario(s, sim::all_classes());
    // Keeps the network and the bare operation, cutting ad numbers and placements at the first
    // space. Ogury's request matches none of the three filters, so the expected list begins with
    // Facebook.
    std::vector<std::string> chain;
    for (const auto& r : world->trace().records())
        if (r.kind == "sdk" && (r.details.rfind("create_interstitial_ad", 0) == 0 ||
                                r.details == "request_interstitial" || r.details == "show_interstitial"))
            chain.push_back(std::string(r.subject) + " " + std::string(r.details.substr(0, r.details.find(' '))));
    EXPECT_EQ(chain, (std::vector<std::string>{"facebook create_interstitial_ad", "admob request_interstitial",
                                               "admob show_interstitial"}));
}

} // namespace
} // namespace adrelay::testing

namespace adrelay::testing {
namespace {

// The example scenario: the start-up ad from Facebook's first placement with
// the counter at 2, the third placement shown by its trigger, and slot A
// paid on a skipped video as on a watched one.
TEST(FacebookScenario, StartUpThirdPlacementAndSlotARewards) {
    const auto world = run_example("facebook.json");
    // The ad shown at 5.000 ends start-up, and Load goes at 11.000. Placement 3 reports its ad at
    // 42.000, after its scheduled load at 40.000, and its end runs the banner hook at 51.000. The
    // two RewardA lines are slot A's two payments.
    const std::vector<std::string> wanted = {
        "5.000 sdk facebook show_ad ad 1",        "11.000 destroy Load",   "42.000 event FBInterstitial FB3true",
        "51.000 event CreateBanner CreateBanner", "72.000 create RewardA", "86.000 create RewardA"};
    EXPECT_EQ(printed(*world, wanted), wanted);
}

} // namespace
} // namespace adrelay::testing
