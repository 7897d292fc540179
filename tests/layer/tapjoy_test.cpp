// The Tapjoy adapter on the fake SDK.
#include "fixture.h"

#include "adrelay/adapters/tapjoy/tapjoy.h"
#include "adrelay/platform/configuration.h"
#include "adrelay/sim/fakes.h"

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

// The time of the first record of the Tapjoy SDK that reads so, in seconds;
// -1 when none.
double first_time(const sim::World& world, const std::string& kind, const std::string& details) {
    // Records are scanned from the oldest on, so this is the earliest match. The details must
    // equal the text exactly; a record that merely contains it does not count. Whole seconds come
    // out exactly (2'000'000 us gives 2.0), which is why tests can compare the result with
    // EXPECT_EQ.
    for (const auto& r : world.trace().records())
        if (r.kind == kind && r.subject == "tapjoy" && r.details == details) return r.time_us / 1e6;
    // Negative, so that "never" cannot be mistaken for a record at time 0.
    return -1;
}

// The loader with the SDK connected at 1 s, unless a test makes the
// connection answer otherwise. Neither the start-up chain nor IronSource's
// wall moves by itself: a test sets what it needs.
class Tapjoy : public LayerTest {
protected:
    // Keeps the answer for SetUp(), which googletest calls after construction. A derived fixture
    // therefore picks its connection answer through this constructor, before boot() runs.
    explicit Tapjoy(Answer connect = Answer::Fill) : connect_(connect) {}
    // The policies must be in place before boot(), because the loader asks for its connection as
    // it is created. The 1.0 is the delay of that answer, hence the run_for(1) with which many
    // tests begin. The viewer's 8.0 is what the waits of 8 and 9 seconds after a show allow for.
    void SetUp() override {
        world.trace().set_messages(true);
        policy("ogury", "interstitial", Answer::Never);
        policy("ironsource", "offerwall", Answer::Never);
        policy("adcolony", "*", Answer::Never);
        policy("tapjoy", "connect", connect_, 1.0);
        world.fakes().set_viewer({8.0});
        boot();
        // Logs the messages it hears as "probe: ..." lines, which probe() counts. Without it the
        // hand-overs to "moreload" and "more_gameloadSuccess" would leave nothing for the tests to
        // count.
        spawn_probe("MoreProbe");
    }
    // The fields shared by the whole class, which tests write to set up a case. State of the one
    // loader, such as IsConnected and Reward3int, is read through behaviour() instead.
    shared::TapjoyRewardedload& tapjoy() { return fields<shared::TapjoyRewardedload>(); }
    ObjectHandle loader() { return tapjoy().Taob; }
    TapjoyRewardedload& behaviour() { return *world.find_behaviour<TapjoyRewardedload>(loader()); }
    bool active(const char* name) { return child_active(loader(), name); }
    // Both slots show a video available (or none), all four switched.
    bool videos_shown(bool available) {
        // Each X must be the opposite of its O, so a half-switched pair matches neither true nor
        // false. A false result for one argument therefore does not imply a true one for the
        // other.
        return active("O") == available && active("O2") == available && active("X") != available &&
               active("X2") != available;
    }
    // Fills in the SDK's name. This overload hides the base class's deliver, so the call below has
    // to be qualified to reach the one with three arguments.
    void deliver(const char* callback, const sim::CallbackArgs& args = {}) {
        LayerTest::deliver("tapjoy", callback, args);
    }
    // Counts from a position taken with mark(); with the default of 0 the whole trace counts,
    // including what boot() caused.
    int sdk(const std::string& call, std::size_t from = 0) { return count("sdk", "tapjoy", call, from); }
    int probe(const char* message, std::size_t from) {
        return count("log", "", std::string("probe: ") + message, from);
    }
    // The trace holds the zone only in masked form, so the expected text must go through the same
    // mask_secret. A request here is the sign that Tapjoy has handed the interstitial on to
    // AdColony.
    int adcolony_requests(std::size_t from) {
        return count("sdk", "adcolony",
                     "request zone=" + platform::mask_secret(fields<shared::Constants>().InterstitialZoneID), from);
    }

private:
    Answer connect_;
};

// Its connection never answers, unless a test delivers the answer.
class TapjoyUnconnected : public Tapjoy {
protected:
    // With Answer::Never the 1 s delay has no effect: the loader stays unconnected until the test
    // delivers "connect_failed".
    TapjoyUnconnected() : Tapjoy(Answer::Never) {}
};

// The call list is compared as a whole, so an extra, lacking or reordered call fails the test. It
// pins the consent and GDPR calls before the connect, and that no placement is made until the
// connection has answered.
TEST_F(Tapjoy, ConnectsAtCreationAndMakesItsPlacementsWhenConnected) {
    EXPECT_EQ(loader(), obj("Interstitial_fillshow"));
    const platform::Configuration config = sample_configuration();
    std::vector<std::string> calls;
    for (const auto& r : world.trace().records())
        if (r.kind == "sdk" && r.subject == "tapjoy") calls.emplace_back(r.details);
    EXPECT_EQ(calls, (std::vector<std::string>{"set_user_consent " +
                                                   platform::mask_secret(*config.get("TapjoyRewardedload.consent")),
                                               "set_subject_to_gdpr true", "is_connected -> false",
                                               "connect sdk_key=" + platform::mask_secret(*config.get("TapjoyID"))}));

    // Now at 1 s, the moment of the answer. The records are filtered by exactly that time, which
    // shows that the balance and all three placements are asked for in the same instant as the
    // connection, in this order.
    world.run_for(1);
    EXPECT_TRUE(tapjoy().TapjoyConnect);
    EXPECT_TRUE(behaviour().IsConnected);
    std::vector<std::string> at_connection;
    for (const auto& r : world.trace().records())
        if (r.kind == "sdk" && r.subject == "tapjoy" && r.time_us == 1'000'000) at_connection.emplace_back(r.details);
    EXPECT_EQ(at_connection, (std::vector<std::string>{"get_currency_balance", "create_placement video",
                                                       "create_placement Interstitial", "create_placement wall"}));
    // Runs on to 56 s. The video is requested 1 s after the connection (1 + 1 = 2.0) and the wall
    // 50 s after it (1 + 50 = 51.0), leaving the wall time to become ready before the buttons are
    // checked.
    world.run_for(55);
    EXPECT_EQ(first_time(world, "sdk", "request_content video"), 2.0);
    EXPECT_EQ(first_time(world, "sdk", "request_content wall"), 51.0);
    EXPECT_EQ(sdk("request_content Interstitial"), 0); // only "Tapjoyzz" asks for one
    EXPECT_TRUE(videos_shown(true));
    EXPECT_TRUE(tapjoy().TapjoyOfferwallOX);
    EXPECT_TRUE(active("O3") && !active("X3"));
}

// The SDK is connected at creation; a loader made outside a start pass hears
// an answer posted at the first chance before its own start comes.
TEST(TapjoyConnect, AnAnswerAtTheFirstChanceIsHeardByALoaderNotYetStarted) {
    // Built without the fixture, since boot() would bring the loader up with the rest of the game.
    // Here a bare world gets a single loader by spawn(), so that the answer can come before its
    // start.
    const platform::ClassRegistry classes = test_classes();
    sim::World world(classes, {}, {}, sample_configuration());
    world.trace().set_messages(true);
    // A delay of 0.0 posts the answer at the first chance; any longer delay would let the loader
    // start first and the case would not arise.
    world.fakes().set_policy("tapjoy", "connect", {Answer::Fill, 0.0});
    world.spawn(sim::object("loader", {sim::behaviour("TapjoyRewardedload")}));
    world.run_for(1.5);
    // An answer that found no listener would be counted here as dropped. The video request at 1.0
    // confirms the rest: one second after a connection at 0, just as 2.0 follows a connection at
    // 1.
    EXPECT_EQ(world.dropped(), 0u);
    EXPECT_TRUE(world.process().get<shared::TapjoyRewardedload>().TapjoyConnect);
    EXPECT_EQ(first_time(world, "sdk", "request_content video"), 1.0);
}

// The triggers run twice, before any answer and after the failure. In the first pass the slots
// still look available, so videos_shown(false) must be false; in the second the failure has
// switched them. Both times the triggers' messages must reach the loader without leading to a
// show.
TEST_F(TapjoyUnconnected, AFailedConnectionShowsNoVideoAndNothingIsShownWithoutOne) {
    // Shown available first, to see the failure switch all four.
    for (const char* name : {"O", "O2"})
        world.set_active(world.lookup("Interstitial_fillshow/" + std::string(name)), true);
    for (const char* name : {"X", "X2"})
        world.set_active(world.lookup("Interstitial_fillshow/" + std::string(name)), false);
    for (bool failed : {false, true}) {
        if (failed) deliver("connect_failed");
        EXPECT_EQ(videos_shown(false), failed);
        const auto from = mark();
        for (const char* trigger : {"TapjoyRewardedshow", "TapjoyRewardedshow2", "TapjoyRewardedshow3"})
            world.spawn(trigger);
        world.run_for(0.05);
        EXPECT_EQ(count("message", "Interstitial_fillshow", "ShowTapjoyReward", from), 2);
        EXPECT_EQ(count("message", "Interstitial_fillshow", "ShowTapjoyOfferwall", from), 1);
        for (const auto& line : lines(from))
            EXPECT_EQ(line.find("show_content"), std::string::npos) << line;
    }
    // The second trigger was the last to ask for a reward, and its slot is remembered although
    // nothing was shown. The third asks for the wall and leaves the slot alone.
    EXPECT_EQ(tapjoy().TapjoyReAB, 2);
    EXPECT_FALSE(tapjoy().TapjoyConnect);
}

// Who takes over depends on fillfirst when the attempt is given up: 0 (start-up) goes to AdColony,
// 1 goes to "moreload", and 2 goes to neither, as a reserve is already held.
TEST_F(TapjoyUnconnected, WithoutAConnectionTheInterstitialAttemptHandsOverFiveSecondsLater) {
    struct Case {
        int fillfirst;
        int adcolony, moreload;
    };
    deliver("connect_failed");
    for (const Case c : {Case{0, 1, 0}, Case{1, 0, 1}, Case{2, 0, 0}}) {
        // A hand-over to AdColony sets this flag, so it is cleared for each case; otherwise the
        // first case's true would still stand in the second.
        fields<shared::AdColonyload>().Adclolnyfail = false;
        state().set_fillfirst(c.fillfirst);
        const auto from = mark();
        world.send(loader(), msg::Tapjoyzz);
        // The two runs bracket the wait: nothing at 4.9 s, everything by 5.0 s.
        world.run_for(4.9);
        EXPECT_EQ(adcolony_requests(from) + probe("moreload", from), 0) << c.fillfirst;
        world.run_for(0.1);
        EXPECT_EQ(adcolony_requests(from), c.adcolony) << c.fillfirst;
        EXPECT_EQ(fields<shared::AdColonyload>().Adclolnyfail, c.adcolony == 1) << c.fillfirst;
        EXPECT_EQ(probe("moreload", from), c.moreload) << c.fillfirst;
        EXPECT_EQ(sdk("request_content Interstitial", from), 0) << c.fillfirst;
    }
}

// The flag is set to true first, so that its being false afterwards is the load's doing. Without a
// wall at IronSource the selector stays 1 and X3 shows; with one it becomes 2 and O3 shows. The
// checks follow send() with no time run, so the message must be handled within the call.
TEST_F(TapjoyUnconnected, AnOfferwallLoadWithoutAConnectionHandsTheButtonToIronSourcesWall) {
    for (bool ironsource : {false, true}) {
        fields<shared::IronSourceload>().IronSourceOfferwallOX = ironsource;
        tapjoy().TapjoyOfferwallOX = true;
        const auto from = mark();
        world.send(loader(), msg::LoadTapjoyOfferwall);
        EXPECT_FALSE(tapjoy().TapjoyOfferwallOX);
        EXPECT_EQ(tapjoy().Offerwall_12show, ironsource ? 2 : 1);
        EXPECT_EQ(active("O3"), ironsource);
        EXPECT_EQ(active("X3"), !ironsource);
        EXPECT_EQ(sdk("request_content wall", from), 0);
    }
}

// Counted from the connection at 1 s: asked at 1, requested at 6, ready at 7. With fillfirst at 1
// the ad is kept as a reserve, which fill 6 and fillfirst 2 record, instead of being shown at
// once.
TEST_F(Tapjoy, ARunFindsTheInterstitialFiveSecondsAfterItIsAsked) {
    world.run_for(1);
    state().set_fillfirst(1);
    world.send(loader(), msg::Tapjoyzz);
    world.run_for(4.9);
    EXPECT_EQ(sdk("request_content Interstitial"), 0);
    world.run_for(0.1);
    EXPECT_EQ(sdk("request_content Interstitial"), 1);
    world.run_for(1);
    EXPECT_EQ(state().fillfirst(), 2);
    EXPECT_EQ(state().fill(), 6);
    EXPECT_EQ(probe("more_gameloadSuccess", 0), 1);
    EXPECT_EQ(sdk("show_content Interstitial"), 0); // kept for the next trigger

    // The next trigger's "fill3" shows it.
    world.spawn("moreshow");
    world.run_for(0.05);
    EXPECT_EQ(sdk("show_content Interstitial"), 1);
    EXPECT_EQ(count("ad", "tapjoy", "Interstitial on screen"), 1);
}

// Same timing as an ordinary run, but fillfirst is still 0, so the interstitial is shown as soon
// as it is ready at 7 s. It never becomes a reserve, hence fill stays 0. The last 9 s outlast the
// viewer's 8 and show that dismissal does not run the hook again.
TEST_F(Tapjoy, TheStartUpInterstitialEndsStartUpAsItComesOnScreen) {
    world.run_for(1);
    world.send(loader(), msg::Tapjoyzz);
    world.run_for(6);
    EXPECT_EQ(sdk("show_content Interstitial"), 1);
    EXPECT_TRUE(world.fakes().ad_on_screen());
    EXPECT_EQ(state().fillfirst(), 1);
    EXPECT_EQ(state().fill(), 0);
    EXPECT_EQ(count("event", "CreateBanner", "CreateBanner"), 1);
    EXPECT_TRUE(obj(names::Load).empty());
    world.run_for(9); // dismissed: nothing more
    EXPECT_FALSE(world.fakes().ad_on_screen());
    EXPECT_EQ(count("event", "CreateBanner", "CreateBanner"), 1);
}

// The hook runs when fillfirst is 0, whatever fillmore says, or when fillfirst is 2 with fillmore
// 0. Only the start-up case changes fillfirst, from 0 to 1; the reserve case leaves it at 2. Both
// fields are written before each delivery, so the cases do not depend on one another.
TEST_F(Tapjoy, ContentShownRunsTheHookOnlyForStartUpAndAMoreshow2sReserve) {
    struct Case {
        int fillfirst, fillmore;
        int hooks, fillfirst_after;
    };
    world.run_for(1);
    for (const Case c : {Case{2, 1, 0, 2}, Case{1, 0, 0, 1}, Case{2, 0, 1, 2}, Case{0, 1, 1, 1}}) {
        state().set_fillfirst(c.fillfirst);
        state().set_fillmore(c.fillmore);
        const auto from = mark();
        deliver("content_shown", {{"placement", "Interstitial"}});
        const std::string what = std::to_string(c.fillfirst) + " " + std::to_string(c.fillmore);
        EXPECT_EQ(count("event", "CreateBanner", "CreateBanner", from), c.hooks) << what;
        EXPECT_EQ(state().fillfirst(), c.fillfirst_after) << what;
    }
}

// "request_succeeded" with content "false" must have the same effect as "request_failed" for each
// of the three placements, so both go through the same checks.
TEST_F(Tapjoy, ARequestAnsweredWithoutContentIsThatPlacementsFailure) {
    struct Case {
        const char* callback;
        sim::CallbackArgs args;
    };
    world.run_for(1);
    for (const Case& c :
         {Case{"request_succeeded", {{"content", "false"}}}, Case{"request_failed", {{"error", "Network error"}}}}) {
        // The video: no slot shows one, and nothing asks again.
        deliver("content_ready", {{"placement", "video"}});
        // Checked first, because the slots being unavailable after the callback proves nothing
        // unless they were available before it.
        ASSERT_TRUE(videos_shown(true));
        auto from = mark();
        sim::CallbackArgs args = c.args;
        args["placement"] = "video";
        deliver(c.callback, args);
        EXPECT_TRUE(videos_shown(false)) << c.callback;
        EXPECT_EQ(sdk("request_content video", from), 0) << c.callback;

        // The interstitial in start-up mode: AdColony is the candidate.
        fields<shared::AdColonyload>().Adclolnyfail = false;
        from = mark();
        args["placement"] = "Interstitial";
        deliver(c.callback, args);
        EXPECT_TRUE(fields<shared::AdColonyload>().Adclolnyfail) << c.callback;
        EXPECT_EQ(adcolony_requests(from), 1) << c.callback;

        // The wall: unavailable, and the button goes to IronSource's wall
        // when it has one.
        args["placement"] = "wall";
        // Flag and selector are put back before each delivery. Otherwise the second callback would
        // start from the selector 2 that the first one left, and a callback that changes nothing
        // would pass.
        for (bool ironsource : {false, true}) {
            fields<shared::IronSourceload>().IronSourceOfferwallOX = ironsource;
            tapjoy().TapjoyOfferwallOX = true;
            tapjoy().Offerwall_12show = 1;
            deliver(c.callback, args);
            EXPECT_FALSE(tapjoy().TapjoyOfferwallOX) << c.callback;
            EXPECT_EQ(tapjoy().Offerwall_12show, ironsource ? 2 : 1) << c.callback;
            EXPECT_EQ(active("O3"), ironsource) << c.callback;
            EXPECT_EQ(active("X3"), !ironsource) << c.callback;
        }
    }
    // With content, the content's readiness is what counts.
    const auto from = mark();
    // The counterpart to the loop: with content "true" the callback must not be taken as a
    // failure, so AdColony is not asked.
    deliver("request_succeeded", {{"placement", "Interstitial"}, {"content", "true"}});
    EXPECT_EQ(adcolony_requests(from), 0);
}

// The slot is chosen by the trigger (show2 sets TapjoyReAB to 2) and paid when the video
// completes, 8 s later, as RewardB. The deliveries after that separate the two conditions: a
// completion must be for "video", and TapjoyReAB must name a slot. With 0 nothing is created, with
// 1 RewardA.
TEST_F(Tapjoy, AVideoRewardsTheSlotThatAskedAndOnlyTheVideoPlacementRewards) {
    world.run_for(3); // the video is ready at 3 s
    auto from = mark();
    world.spawn("TapjoyRewardedshow2");
    world.run_for(0.05);
    EXPECT_EQ(tapjoy().TapjoyReAB, 2);
    EXPECT_EQ(sdk("show_content video", from), 1);
    EXPECT_EQ(sdk("request_content video", from), 1); // the next one loads while this one plays
    world.run_for(8);
    EXPECT_EQ(count("create", "RewardB", "", from), 1);
    EXPECT_EQ(count("create", "RewardA", "", from), 0);

    from = mark();
    for (const char* placement : {"Interstitial", "wall"})
        deliver("video_completed", {{"placement", placement}});
    tapjoy().TapjoyReAB = 0;
    deliver("video_completed", {{"placement", "video"}});
    EXPECT_EQ(count("create", "RewardA", "", from) + count("create", "RewardB", "", from), 0);
    tapjoy().TapjoyReAB = 1;
    deliver("video_completed", {{"placement", "video"}});
    EXPECT_EQ(count("create", "RewardA", "", from), 1);
}

// The amount goes to Reward14 as wallint, followed by the event that makes it count. Reward3int,
// the loader's own field, reads 0 once the payment is through.
TEST_F(Tapjoy, EarnedCurrencyIsPaidIntoReward14AndTheAlertShown) {
    world.run_for(1);
    auto from = mark();
    deliver("earned", {{"currency", "coins"}, {"amount", "25"}});
    EXPECT_TRUE(saw("var", "Reward14", "wallint=25", from));
    EXPECT_EQ(count("event", "Reward14", "wallevent", from), 1);
    EXPECT_EQ(behaviour().Reward3int, 0);
    EXPECT_EQ(sdk("show_default_earned_currency_alert", from), 1);

    // Through the wall: what the player earns there comes with the balance
    // asked for when it is dismissed.
    world.run_for(51); // the wall is ready at 52 s
    // Marked after the wall is ready, so the balance request made at the connection is left out
    // and the one counted belongs to the dismissal. The 9 s cover the viewer's 8 and the answer to
    // that request.
    from = mark();
    world.spawn("TapjoyRewardedshow3");
    world.run_for(9);
    EXPECT_EQ(sdk("show_content wall", from), 1);
    EXPECT_EQ(sdk("get_currency_balance", from), 1);
    EXPECT_TRUE(saw("var", "Reward14", "wallint=25", from));
    EXPECT_EQ(count("event", "Reward14", "wallevent", from), 1);
}

// Counts the messages and not the shows, so neither wall has to be loaded and the connection need
// not have answered. A selector other than 1 or 2, here 3, reaches neither wall.
TEST_F(Tapjoy, TheOfferwallButtonOpensTheWallWhoseTurnItIs) {
    struct Case {
        std::int32_t selector;
        int tapjoy, ironsource;
    };
    for (const Case c : {Case{1, 1, 0}, Case{2, 0, 1}, Case{3, 0, 0}}) {
        tapjoy().Offerwall_12show = c.selector;
        const auto from = mark();
        world.spawn("TapjoyRewardedshow3");
        world.run_for(0.05);
        EXPECT_EQ(count("message", "Interstitial_fillshow", "ShowTapjoyOfferwall", from), c.tapjoy) << c.selector;
        EXPECT_EQ(count("message", "loadReward3", "ShowOfferwallButtonClicked", from), c.ironsource) << c.selector;
    }
}

// When IronSource has no wall, Tapjoy keeps the turn at 1 and must request its next wall at once.
// When it has one the selector moves to 2 and no request is made, since the next press will not
// open Tapjoy's.
TEST_F(Tapjoy, AShownWallHandsTheNextTurnToIronSourceWhenItHasAWall) {
    world.run_for(1);
    for (bool ironsource : {false, true}) {
        fields<shared::IronSourceload>().IronSourceOfferwallOX = ironsource;
        tapjoy().TapjoyOfferwallOX = true;
        const auto from = mark();
        deliver("content_shown", {{"placement", "wall"}});
        EXPECT_EQ(tapjoy().Offerwall_12show, ironsource ? 2 : 1) << ironsource;
        EXPECT_EQ(sdk("request_content wall", from), ironsource ? 0 : 1) << ironsource; // reloaded at once
        EXPECT_TRUE(tapjoy().TapjoyOfferwallOX) << ironsource;                          // showing leaves it
    }
}

TEST_F(Tapjoy, PurchaseAndRewardRequestsAreCompletedAtOnceWithNothingGranted) {
    world.run_for(1);
    // A slot is set on purpose: if the reward request were treated like a completed video, RewardA
    // would appear. The requests are numbered in the order they are delivered, hence 1 for the
    // purchase and 2 for the reward.
    tapjoy().TapjoyReAB = 1;
    const auto from = mark();
    deliver("purchase_request", {{"placement", "wall"}});
    deliver("reward_request", {{"placement", "video"}, {"quantity", "5"}});
    EXPECT_EQ(sdk("complete_action_request request 1", from), 1);
    EXPECT_EQ(sdk("complete_action_request request 2", from), 1);
    EXPECT_EQ(count("create", "RewardA", "", from), 0);
    EXPECT_EQ(count("event", "Reward14", "wallevent", from), 0);
}

TEST_F(Tapjoy, PlacementAndCurrencyCallbacksAreHeardWhileEnabledAndTheConnectionAlways) {
    const platform::BehaviourRef ref = behaviour().ref();
    // Disabled before the connection answers at 1 s, so that TapjoyConnect can turn true only if
    // the connection is heard regardless of the enabled state.
    world.set_enabled(ref, false);
    world.run_for(1); // connected while disabled
    EXPECT_TRUE(tapjoy().TapjoyConnect);
    // Taken after the connection, so the difference of 2 is exactly the two callbacks delivered
    // next.
    const std::uint64_t dropped = world.dropped();
    deliver("earned", {{"amount", "5"}});
    deliver("content_ready", {{"placement", "video"}});
    EXPECT_EQ(world.dropped(), dropped + 2);
    // Enabled, disabled and enabled again: the single wallevent afterwards shows that disabling
    // takes the listeners off. If it did not, the second enabling would add another set and the
    // earnings would be paid more than once.
    world.set_enabled(ref, true);
    world.set_enabled(ref, false);
    world.set_enabled(ref, true);
    const auto from = mark();
    deliver("earned", {{"amount", "5"}});
    EXPECT_EQ(count("event", "Reward14", "wallevent", from), 1);
}

} // namespace
} // namespace adrelay::testing

namespace adrelay::testing {
namespace {

// The example scenario: the offerwall button before the connection, a slot B
// video, a waterfall run that finds Tapjoy's interstitial after AdColony's
// failure, a `moreshow2` whose reserve runs the hook as it comes on screen,
// the wall's earnings, the button's turn going to IronSource and back, and a
// purchase request completed.
TEST(TapjoyScenario, FindsTheReserveRewardsAndTakesTurnsWithIronSourcesWall) {
    // The expected times follow from the adapter's waits. The interstitial request at 39.000 lies
    // five seconds after the hand-over at 34.000, and its content is ready at 40.000, where it
    // becomes the reserve (fill=6, fillfirst=2).
    const ScenarioRun run("tapjoy.json");
    for (const char* wanted :
         {"3.000 callback tapjoy connect_succeeded", "22.000 create RewardB",
          "33.000 sdk adcolony request zone=\"o2...\" (20 characters)",
          "39.000 sdk tapjoy request_content Interstitial", "40.000 state interstitial fill=6 fillfirst=2 fillmore=1",
          "40.000 create more game", "45.000 sdk tapjoy show_content Interstitial",
          "45.000 event CreateBanner CreateBanner", "68.000 var Reward14 wallint=25",
          "68.000 sdk tapjoy show_default_earned_currency_alert", "75.000 sdk ironsource show_offerwall",
          "83.000 sdk tapjoy request_content wall", "90.000 sdk tapjoy complete_action_request request 1"})
        EXPECT_TRUE(run.has(wanted)) << wanted;
    // The button pressed before the connection showed nothing.
    EXPECT_EQ(run.counted(" sdk tapjoy show_content "), 3);
    // One show each for the video, the interstitial and the wall makes the three above;
    // IronSource's wall is recorded under its own name. The single video was asked for by slot B,
    // so RewardA must not appear.
    EXPECT_EQ(run.counted(" create RewardB"), 1);
    EXPECT_EQ(run.counted(" create RewardA"), 0);
}

} // namespace
} // namespace adrelay::testing
