// The AdColony adapter on the fake SDK.
#include "fixture.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/platform/sdk/adcolony.h"
#include "adrelay/sim/fakes.h"
#include "adrelay/sim/scenario.h"

#include <algorithm>
#include <optional>

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

// AdColony's start-up successor, and Facebook, which slot A asks first.
using AppBrainProbe =
    StandIn<"AppBrainProbe", shared::AppBrainload, &shared::AppBrainload::AppBrainOB, msg::AppBrainLoad2>;
using FacebookProbe = StandIn<"FacebookProbe", shared::FBload, &shared::FBload::FBob, msg::FBShowRewardedVideo>;

platform::ClassRegistry adcolony_classes() {
    platform::ClassRegistry r = test_classes();
    r.add<AppBrainProbe>();
    r.add<FacebookProbe>();
    return r;
}

// Runs the game's AdColony loader in a simulated world with fake SDKs. The ad answers that could
// interfere are set to Answer::Never before boot, so a test decides itself when an AdColony ad
// arrives, either by deliver() or by a policy of its own. Results are read from the trace, usually
// from a mark() taken just before the step under test, and from the shared fields.
class AdColony : public LayerTest {
protected:
    AdColony() : LayerTest(sim::reference_game(), {}, adcolony_classes()) {}
    void SetUp() override {
        // The trace and the policies come before boot(), because the loader already talks to its
        // SDK when it is created.
        world.trace().set_messages(true);
        policy("ogury", "interstitial", Answer::Never);
        policy("adcolony", "interstitial", Answer::Never);
        policy("adcolony", "rewarded", Answer::Never);
        // An ad is watched for 8 s; the tests that run one to its end wait on this figure.
        world.fakes().set_viewer({8.0});
        boot();
        for (const char* probe : {"MoreProbe", "AppBrainProbe", "FacebookProbe"})
            spawn_probe(probe);
    }
    shared::AdColonyload& adcolony() { return fields<shared::AdColonyload>(); }
    const shared::Constants& ids() { return fields<shared::Constants>(); }
    ObjectHandle loader() { return adcolony().AdcolonyOB; }
    bool active(const char* name) { return child_active(loader(), name); }
    void deliver(const char* callback, const sim::CallbackArgs& args = {}) {
        LayerTest::deliver("adcolony", callback, args);
    }
    // An ad object of a zone ("interstitial" or "rewarded") that the layer
    // lets go: a rewarded one is stored, an interstitial one is not.
    std::string make_ad(const char* zone) {
        // In mode 2 a filled interstitial is neither kept, shown nor announced, so the ad exists
        // in the fake and has no other effect. The caller's mode is put back afterwards.
        const int mode = state().fillfirst();
        state().set_fillfirst(2);
        const auto from = mark();
        deliver("filled", {{"zone", zone}});
        state().set_fillfirst(mode);
        // front() relies on the callback's own line being the first one traced after the mark.
        const std::string line = lines(from).front(); // "callback adcolony filled <zone> ad <n>"
        // Takes the text after the last space, so a line ending in "ad 4" gives "4", the id that
        // later callbacks pass as "ad".
        return line.substr(line.rfind(' ') + 1);
    }
    // The trace masks zone ids, so the expected text is masked too. The popup settings are part of
    // the match: a request made without options, as for the interstitial zone, is not counted.
    int rewarded_requests(std::size_t from) {
        return count(
            "sdk", "adcolony",
            "request zone=" + platform::mask_secret(ids().CurrencyZoneID) + " pre_popup=false post_popup=false", from);
    }
    int probe(const char* message, std::size_t from) {
        return count("log", "", std::string("probe: ") + message, from);
    }
    // O and O2 are the marks for an available slot, X and X2 for an unavailable one. Setting all
    // four by hand gives a failure something to change.
    void show_slots(bool available) {
        for (const char* name : {"O", "O2"})
            world.set_active(world.lookup("loadReward7/" + std::string(name)), available);
        for (const char* name : {"X", "X2"})
            world.set_active(world.lookup("loadReward7/" + std::string(name)), !available);
    }
    // All four marks must agree, so after a half-done switch this is false for either argument.
    bool slots_show(bool available) {
        return active("O") == available && active("O2") == available && active("X") != available &&
               active("X2") != available;
    }
};

TEST_F(AdColony, ConfiguresItsSdkAtCreationAndHearsTheAnswerThatComesBeforeItsStart) {
    EXPECT_EQ(loader(), obj("loadReward7"));
    // Counted over the whole trace, boot included: the SDK is configured exactly once, with the
    // interstitial zone listed before the rewarded one.
    EXPECT_EQ(count("sdk", "adcolony",
                    "configure app_id=" + platform::mask_secret(ids().AppID) +
                        " gdpr_required=true gdpr_consent=1 orientation=all zones=" +
                        platform::mask_secret(ids().InterstitialZoneID) + "," +
                        platform::mask_secret(ids().CurrencyZoneID)),
              1);
    // A loader made outside a frame: the SDK answers at the first chance,
    // before that loader's start.
    const auto from = mark();
    world.spawn(sim::object("late", {sim::behaviour("AdColonyload")}));
    world.run_for(0.05);
    const auto got = lines(from);
    const auto heard = std::find(got.begin(), got.end(), "callback-run late/AdColonyload adcolony configured");
    // The scheduling of the rewarded request stands for the loader's start. Only the beginning of
    // the line is compared, which leaves the rest of it open.
    const auto started = std::find_if(got.begin(), got.end(), [](const std::string& line) {
        return line.rfind("call late/AdColonyload schedule AdclolnyLoadRewarded", 0) == 0;
    });
    // These must stop the test: were `started` missing, it would be end(), and the comparison
    // below would pass for any line found.
    ASSERT_NE(heard, got.end()) << ::testing::PrintToString(got);
    ASSERT_NE(started, got.end()) << ::testing::PrintToString(got);
    EXPECT_LT(heard, started);
    EXPECT_EQ(world.dropped(), 0u);
}

TEST_F(AdColony, TheRewardedZoneIsAskedAt65sWithoutPopupsAndItsAdShowsBothSlotsAvailable) {
    policy("adcolony", "rewarded", Answer::Fill, 1.0);
    // The runs bracket the moment: no request at 64.9 s, one at 65.0 s, and the ad at 66.0 s after
    // the policy's 1 s. The slots stay unavailable until the ad is there.
    world.run_for(64.9);
    EXPECT_EQ(rewarded_requests(0), 0);
    world.run_for(0.1);
    EXPECT_EQ(rewarded_requests(0), 1);
    EXPECT_TRUE(slots_show(false));
    world.run_for(1.0);
    EXPECT_TRUE(slots_show(true));
    EXPECT_EQ(adcolony().RewardedAd.zone_id, ids().CurrencyZoneID);
    EXPECT_TRUE(adcolony().InterstitialAd.empty());
}

// The failure handler does not look at the zone: a rewarded failure moves the
// start-up chain and the waterfall on as an interstitial one does.
TEST_F(AdColony, AFailureOfEitherZoneMarksBothSlotsUnavailableAndAnswersAsTheFormsWithAppBrainNext) {
    struct Case {
        int fillfirst;
        bool candidate;
        const char* zone;
        int to_appbrain, to_waterfall;
        bool candidate_after;
    };
    // The candidate flag counts only in mode 0: there the failure goes to AppBrain and clears the
    // flag. In mode 1 it goes to the waterfall and the flag keeps its value, as the row {1, true}
    // shows. In mode 0 without the flag, and in mode 2, only the slot marks change.
    for (const Case c : {Case{0, true, "interstitial", 1, 0, false}, Case{0, true, "rewarded", 1, 0, false},
                         Case{0, false, "interstitial", 0, 0, false}, Case{1, false, "rewarded", 0, 1, false},
                         Case{1, true, "interstitial", 0, 1, true}, Case{2, false, "interstitial", 0, 0, false}}) {
        const std::string what = std::to_string(c.fillfirst) + (c.candidate ? " candidate " : " ") + c.zone;
        state().set_fillfirst(c.fillfirst);
        adcolony().Adclolnyfail = c.candidate;
        make_ad("rewarded"); // a rewarded ad held does not keep the slots available
        show_slots(true);
        const auto from = mark();
        deliver("request_failed", {{"zone", c.zone}});
        EXPECT_TRUE(slots_show(false)) << what;
        EXPECT_EQ(probe("AppBrainLoad2", from), c.to_appbrain) << what;
        EXPECT_EQ(probe("moreload", from), c.to_waterfall) << what;
        EXPECT_EQ(adcolony().Adclolnyfail, c.candidate_after) << what;
    }
}

TEST_F(AdColony, AFilledInterstitialIsKeptOnlyForTheStartUpCandidateOrARun) {
    struct Case {
        int fillfirst;
        bool candidate;
        bool kept, shown, announced;
    };
    // Mode 0 with the candidate flag keeps the ad and shows it at once. Mode 1 keeps it without
    // showing it, announces success, and moves fill from 0 to 3 and the mode from 1 to 2. The
    // other two rows let the ad go, even with the flag set in mode 2.
    for (const Case c : {Case{0, true, true, true, false}, Case{0, false, false, false, false},
                         Case{1, false, true, false, true}, Case{2, true, false, false, false}}) {
        const std::string what = std::to_string(c.fillfirst) + (c.candidate ? " candidate" : "");
        state().set_fillfirst(c.fillfirst);
        adcolony().Adclolnyfail = c.candidate;
        // The ad and the fill of the previous case are cleared, or they could pass for the result
        // of this one.
        adcolony().InterstitialAd = {};
        state().set_fill(AdSource::None);
        const auto from = mark();
        deliver("filled", {{"zone", "interstitial"}});
        const auto& ad = adcolony().InterstitialAd;
        EXPECT_EQ(!ad.empty(), c.kept) << what;
        EXPECT_EQ(ad.zone_id, c.kept ? ids().InterstitialZoneID : "") << what;
        EXPECT_EQ(saw("sdk", "adcolony", "show ad " + std::to_string(ad.id), from), c.shown) << what;
        EXPECT_EQ(probe("more_gameloadSuccess", from), c.announced ? 1 : 0) << what;
        EXPECT_EQ(state().fill(), c.announced ? 3 : 0) << what;
        EXPECT_EQ(state().fillfirst(), c.announced ? 2 : c.fillfirst) << what;
        EXPECT_TRUE(slots_show(false)) << what; // an interstitial leaves the slots alone
    }
}

TEST_F(AdColony, AsTheStartUpCandidateItsInterstitialIsShownAtOnceAndItsEndLeavesStartUp) {
    policy("adcolony", "interstitial", Answer::Fill, 1.0);
    // What Tapjoy's start-up fallback does: AdColony becomes the candidate
    // and its interstitial zone is asked.
    adcolony().Adclolnyfail = true;
    world.fakes().adcolony().request(ids().InterstitialZoneID, std::nullopt);
    const auto from = mark();
    // The fill is due after 1 s; the extra hundredth leaves room for its callback to run.
    world.run_for(1.01);
    EXPECT_TRUE(saw("sdk", "adcolony", "show ad 1", from));
    EXPECT_EQ(state().fill(), 0);
    EXPECT_TRUE(obj(names::Load).empty()); // opened: the cover goes
    EXPECT_EQ(rewarded_requests(from), 1);
    // Opening the ad does not end start-up; the mode moves on only when the ad closes.
    EXPECT_EQ(state().fillfirst(), 0);
    world.run_for(8);
    EXPECT_EQ(state().fillfirst(), 1);
    EXPECT_FALSE(adcolony().Adclolnyfail);
    EXPECT_EQ(count("event", "CreateBanner", "CreateBanner", from), 1);
    // One request comes from the opening and one from the close.
    EXPECT_EQ(rewarded_requests(from), 2);
}

TEST_F(AdColony, AnAdsBeginningAndEndActOnlyForTheirZoneAndMode) {
    struct Case {
        const char* callback;
        const char* zone;
        int fillfirst, fillmore;
        bool candidate;
        int hooks;
        bool cover_gone;
        int requests;
        int fillfirst_after;
        bool candidate_after;
    };
    // Both ads are made before the loop, so the cases can name them by id under whatever mode and
    // flags they set.
    const std::string interstitial = make_ad("interstitial");
    const std::string rewarded = make_ad("rewarded");
    // For the start-up candidate, opening removes the cover and asks for a rewarded ad; closing
    // also runs the banner hook, moves the mode from 0 to 1 and clears the flag. In mode 2 a close
    // runs the hook and removes the cover only while fillmore is 0, and asks for nothing. A
    // rewarded ad asks for the next one when it opens and does nothing here when it closes.
    for (const Case c : {
             Case{"opened", "interstitial", 0, 0, true, 0, true, 1, 0, true},
             Case{"opened", "interstitial", 0, 0, false, 0, false, 0, 0, false},
             Case{"opened", "interstitial", 1, 0, true, 0, false, 0, 1, true},
             Case{"opened", "rewarded", 0, 0, true, 0, false, 1, 0, true},
             Case{"closed", "interstitial", 0, 0, true, 1, true, 1, 1, false},
             Case{"closed", "interstitial", 0, 0, false, 0, false, 0, 0, false},
             Case{"closed", "interstitial", 2, 0, false, 1, true, 0, 2, false},
             Case{"closed", "interstitial", 2, 1, false, 0, false, 0, 2, false},
             Case{"closed", "rewarded", 0, 0, true, 0, false, 0, 0, true},
         }) {
        const std::string what = std::string(c.callback) + " " + c.zone + " " + std::to_string(c.fillfirst) +
                                 std::to_string(c.fillmore) + (c.candidate ? " candidate" : "");
        state().set_fillfirst(c.fillfirst);
        state().set_fillmore(c.fillmore);
        adcolony().Adclolnyfail = c.candidate;
        // An earlier case may have removed the cover; it is put back so that cover_gone speaks for
        // this case alone.
        if (obj(names::Load).empty()) world.spawn(sim::object(names::Load));
        const auto from = mark();
        // The callback names an ad, not a zone, so the zone under test is chosen through the id.
        deliver(c.callback, {{"ad", std::string(c.zone) == "rewarded" ? rewarded : interstitial}});
        EXPECT_EQ(count("event", "CreateBanner", "CreateBanner", from), c.hooks) << what;
        EXPECT_EQ(obj(names::Load).empty(), c.cover_gone) << what;
        EXPECT_EQ(rewarded_requests(from), c.requests) << what;
        EXPECT_EQ(state().fillfirst(), c.fillfirst_after) << what;
        EXPECT_EQ(adcolony().Adclolnyfail, c.candidate_after) << what;
    }
}

TEST_F(AdColony, ARewardGoesToTheSlotOfTheLatestShowForEverySuccessfulGrantOfTheRewardedZone) {
    // Both reward objects are counted, since before a show neither slot may be paid.
    deliver("rewarded"); // no show yet: no slot
    EXPECT_EQ(count("create", "RewardA", "") + count("create", "RewardB", ""), 0);

    policy("adcolony", "rewarded", Answer::Fill, 1.0);
    // Sent by hand to spare the wait for the request at 65 s.
    world.send(loader(), msg::AdclolnyLoadRewarded);
    world.run_for(1.01);
    const auto from = mark();
    // This object shows for slot B. The slot is recorded at the show, so later grants are paid to
    // B until another show replaces it.
    world.spawn("AdColonyshow2");
    world.run_for(8.05); // watched to its end
    EXPECT_TRUE(saw("sdk", "adcolony", "show ad 1", from));
    EXPECT_EQ(count("create", "RewardB", "", from), 1);
    EXPECT_EQ(rewarded_requests(from), 1); // the next one, asked when this one opened
    // Slot B goes straight to AdColony, without asking Facebook first.
    EXPECT_EQ(probe("FBShowRewardedVideo", from), 0);

    deliver("rewarded"); // a second grant for the same show
    EXPECT_EQ(count("create", "RewardB", "", from), 2);
    // Each set changes one thing about the grant: the first makes it unsuccessful, the second
    // gives it the wrong zone. Neither may add a reward, so the count stays at 2.
    for (const sim::CallbackArgs& ignored : {sim::CallbackArgs{{"success", "false"}}, {{"zone", "interstitial"}}})
        deliver("rewarded", ignored);
    EXPECT_EQ(count("create", "RewardB", "", from), 2);
    EXPECT_EQ(count("create", "RewardA", "", from), 0);
    EXPECT_EQ(adcolony().AdcolonyReAB, 2);
}

TEST_F(AdColony, SlotAAsksFacebookUntilItsRewardedPlacementHasFailedAndAdColonyFromThenOn) {
    auto from = mark();
    world.spawn("AdColonyshow");
    world.run_for(0.05);
    EXPECT_EQ(probe("FBShowRewardedVideo", from), 1);
    EXPECT_FALSE(saw("sdk", "adcolony", "show (no ad)", from));
    // While Facebook is asked, AdColony records no slot.
    EXPECT_EQ(adcolony().AdcolonyReAB, 0);

    // Whatever its name says, this flag is what turns slot A from Facebook to AdColony.
    adcolony().InMobiRewardFail = true;
    // The second round shows that one pass through AdColony does not turn the slot back to
    // Facebook.
    for (int i = 0; i < 2; ++i) {
        from = mark();
        world.spawn("AdColonyshow");
        world.run_for(0.05);
        EXPECT_EQ(probe("FBShowRewardedVideo", from), 0);
        // No rewarded ad held: nothing is shown, but the slot is recorded.
        EXPECT_TRUE(saw("sdk", "adcolony", "show (no ad)", from));
        EXPECT_EQ(adcolony().AdcolonyReAB, 1);
    }
}

} // namespace
} // namespace adrelay::testing

namespace adrelay::testing {
namespace {

// The example scenario: a waterfall run found by AdColony, its reserve ad
// shown by the next trigger and ending within that trigger's first 10 s, the
// rewarded zone for slot B, and slot A going to Facebook first.
TEST(AdColonyScenario, AWaterfallRunFindsAdColonyAndItsRewardedAdPaysSlotB) {
    // Times are in seconds from the start of the run. Each AdColony ad lasts 6 s here: the one
    // shown at 50 ends with the banner event at 56, and the one shown at 72 pays slot B at 78. The
    // rewarded request at 65 falls between them, and Facebook's ad for slot A follows at 85.
    const auto world = run_example("adcolony.json");
    const std::vector<std::string> wanted = {
        "33.000 sdk adcolony request zone=\"o2...\" (20 characters)",
        "35.000 create more game",
        "50.000 sdk adcolony show ad 1",
        "56.000 event CreateBanner CreateBanner",
        "65.000 sdk adcolony request zone=\"8h...\" (20 characters) pre_popup=false post_popup=false",
        "72.000 sdk adcolony show ad 3",
        "78.000 create RewardB",
        "85.000 sdk facebook show_ad ad 3",
    };
    EXPECT_EQ(printed(*world, wanted), wanted);
}

} // namespace
} // namespace adrelay::testing
