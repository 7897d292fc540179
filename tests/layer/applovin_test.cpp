// The AppLovin adapter on the fake SDK.
#include "fixture.h"

#include "adrelay/adapters/applovin/applovin.h"
#include "adrelay/sim/fakes.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/trace.h"

#include <algorithm>

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;

class AppLovin : public LayerTest {
protected:
    void SetUp() override {
        world.trace().set_messages(true);
        // The start-up chain waits at its first network.
        policy("ogury", "interstitial", Answer::Never);
        boot();
        spawn_probe("MoreProbe");
        world.run_for(2); // Vungle is initialised
    }
    shared::Applovinload& applovin() { return fields<shared::Applovinload>(); }
    ObjectHandle loader() { return applovin().applovinOB; }
    Applovinload& behaviour() { return *world.find_behaviour<Applovinload>(loader()); }
    bool active(const char* name) { return child_active(loader(), name); }
    void event(const std::string& text) { deliver("applovin", "event", {{"text", text}}); }
    int probe(const char* message, std::size_t from) {
        return count("log", "", std::string("probe: ") + message, from);
    }
    // Calls into an SDK from record `from` on whose details begin so.
    int calls(const std::string& network, const std::string& op, std::size_t from) {
        int n = 0;
        for (const std::string& line : lines(from))
            n += line.rfind("sdk " + network + " " + op, 0) == 0;
        return n;
    }
};

TEST_F(AppLovin, StartsItsSdkAtCreationListensFromStartAndAsksForARewardedVideoAt35Seconds) {
    EXPECT_EQ(loader(), obj("loadReward4"));
    const auto sdk = [&](const std::string& op) {
        const auto all = lines();
        return std::find(all.begin(), all.end(), "sdk applovin " + op) - all.begin();
    };
    const auto key = sdk("set_sdk_key " + platform::mask_secret(*sample_configuration().get("Applovinload.sdkKey")));
    const auto init = sdk("initialize");
    const auto consent = sdk("set_user_consent true");
    const auto age = sdk("set_age_restricted_user false");
    const auto receiver = sdk("register_event_receiver loadReward4");
    const auto end = static_cast<std::ptrdiff_t>(lines().size());
    EXPECT_TRUE(key < init && init < consent && consent < age && age < receiver && receiver < end);

    auto from = mark();
    world.run_for(32.9);
    EXPECT_EQ(calls("applovin", "request_rewarded", from), 0);
    world.run_for(0.2);
    EXPECT_EQ(calls("applovin", "request_rewarded", from), 1);
}

// Each text on its own, in a given mode, with the cover "Load" there and
// every indicator switched on, so that either switch shows.
TEST_F(AppLovin, EachEventTextIsAnsweredByItsGroupsAlone) {
    enum Slots { Same, Available, Unavailable };
    struct Case {
        const char* text;
        int fillfirst, fillmore;
        Slots slots;
        int requested, shown, announced, moreload, vungle, hooks;
        bool cover_gone;
        int fillfirst_after;
    };
    const Case cases[] = {
        // rewarded video
        {"LOADEDREWARDED", 0, 0, Available, 0, 0, 0, 0, 0, 0, false, 0},
        {"LOADREWARDEDFAILED", 0, 0, Unavailable, 0, 0, 0, 0, 0, 0, false, 0},
        {"DISPLAYEDREWARDED", 0, 0, Same, 1, 0, 0, 0, 0, 0, false, 0},
        {"HIDDENREWARDED", 0, 0, Same, 0, 0, 0, 0, 0, 0, false, 0}, // no trigger ran: no slot
        {"REWARDAPPROVEDINFO|1|LOADEDREWARDED", 0, 0, Same, 0, 0, 0, 0, 0, 0, false, 0},
        {"LOADEDREWARDEDREWARDAPPROVEDINFO", 0, 0, Same, 0, 0, 0, 0, 0, 0, false, 0},
        {"REWARDAPPROVEDINFO|1|DISPLAYEDREWARDED", 0, 0, Same, 0, 0, 0, 0, 0, 0, false, 0},
        {"LOADEDREWARDED DISPLAYEDREWARDED", 0, 0, Available, 0, 0, 0, 0, 0, 0, false, 0}, // the first match
        {"loadedrewarded", 0, 0, Same, 0, 0, 0, 0, 0, 0, false, 0},
        // interstitial
        {"LOADEDINTER", 0, 0, Same, 0, 1, 0, 0, 0, 0, false, 0},
        {"LOADEDINTER", 1, 0, Same, 0, 0, 1, 0, 0, 0, false, 2},
        {"LOADEDINTER", 2, 0, Same, 0, 0, 0, 0, 0, 0, false, 2},
        {"LOADINTERFAILED", 0, 0, Same, 0, 0, 0, 0, 1, 0, false, 0},
        {"LOADINTERFAILED", 1, 0, Same, 0, 0, 0, 1, 0, 0, false, 1},
        {"LOADINTERFAILED", 2, 0, Same, 0, 0, 0, 0, 0, 0, false, 2},
        {"LOADINTERFAILED ", 0, 0, Same, 0, 0, 0, 0, 0, 0, false, 0},
        {"LOADINTERFAILEDX", 1, 0, Same, 0, 0, 0, 0, 0, 0, false, 1},
        {"xLOADINTERFAILED", 0, 0, Same, 0, 0, 0, 0, 0, 0, false, 0},
        {"DISPLAYEDINTER", 0, 0, Same, 0, 0, 0, 0, 0, 0, true, 0},
        {"DISPLAYEDINTER", 1, 0, Same, 0, 0, 0, 0, 0, 0, false, 1},
        {"HIDDENINTER", 0, 0, Same, 0, 0, 0, 0, 0, 1, true, 1},
        {"HIDDENINTER", 2, 0, Same, 0, 0, 0, 0, 0, 1, true, 2},
        {"HIDDENINTER", 2, 1, Same, 0, 0, 0, 0, 0, 0, false, 2},
        {"HIDDENINTER", 1, 0, Same, 0, 0, 0, 0, 0, 0, false, 1},
        {"DISPLAYEDINTER HIDDENINTER", 0, 0, Same, 0, 0, 0, 0, 0, 0, true, 0}, // the first match
        // one text for each group: each answers
        {"LOADEDREWARDED|LOADBANNERFAILED|LOADEDINTER", 1, 0, Available, 0, 0, 1, 0, 0, 0, false, 2},
        // what the layer does not know
        {"LOADFAILED", 0, 0, Same, 0, 0, 0, 0, 0, 0, false, 0},
        {"VIDEOBEGAN", 1, 0, Same, 0, 0, 0, 0, 0, 0, false, 1},
        {"", 0, 0, Same, 0, 0, 0, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        if (obj(names::Load).empty()) world.spawn(sim::object(std::string(names::Load)));
        for (const char* name : {"O", "X", "O2", "X2"})
            world.set_active(world.lookup("loadReward4/" + std::string(name)), true);
        state().set_fillfirst(c.fillfirst);
        state().set_fillmore(c.fillmore);
        state().set_fill(AdSource::None);
        fields<shared::Vungleload>().vunglefail = false;
        const auto from = mark();
        event(c.text);
        const std::string what = std::string("\"") + c.text + "\" with fillfirst " + std::to_string(c.fillfirst);
        const bool a = c.slots != Unavailable, b = c.slots != Available;
        EXPECT_EQ(active("O"), a) << what;
        EXPECT_EQ(active("X"), b) << what;
        EXPECT_EQ(active("O2"), a) << what;
        EXPECT_EQ(active("X2"), b) << what;
        EXPECT_EQ(calls("applovin", "request_rewarded", from), c.requested) << what;
        EXPECT_EQ(calls("applovin", "show_interstitial", from), c.shown) << what;
        EXPECT_EQ(probe("more_gameloadSuccess", from), c.announced) << what;
        EXPECT_EQ(probe("moreload", from), c.moreload) << what;
        EXPECT_EQ(calls("vungle", "load_ad placement=interstitial", from), c.vungle) << what;
        EXPECT_EQ(fields<shared::Vungleload>().vunglefail.get(), c.vungle == 1) << what;
        EXPECT_EQ(count("event", "CreateBanner", "CreateBanner", from), c.hooks) << what;
        EXPECT_EQ(obj(names::Load).empty(), c.cover_gone) << what;
        EXPECT_EQ(state().fillfirst(), c.fillfirst_after) << what;
        // "fill3" cleared the code it showed; a run keeps AppLovin's.
        EXPECT_EQ(state().fill(), c.announced ? 4 : 0) << what;
    }
}

// The trigger starts a frame after second 1000; the time is taken in whole
// seconds, so 9.98 s on screen are 10.
TEST_F(AppLovin, AHiddenVideoPaysTheSlotOfItsTriggerFromTenWholeSecondsOn) {
    policy("applovin", "rewarded", Answer::Never); // nothing on screen ends by itself
    struct Case {
        const char* trigger;
        double hidden_at;
        std::int64_t seconds;
        int a, b;
    };
    double start = 1000;
    for (const Case c : {Case{"Applovinshow", 1009.99, 9, 0, 0}, Case{"Applovinshow", 1010.0, 10, 1, 0},
                         Case{"Applovinshow2", 1010.0, 10, 0, 1}, Case{"Applovinshow2", 1030.0, 30, 0, 1}}) {
        world.run_until(sim::World::to_us(start));
        world.spawn(c.trigger);
        world.run_for(0.02);
        const std::int64_t started =
            (platform::ticks_of(2026, 1, 1) - platform::kUnixEpochTicks) / platform::kTicksPerSecond +
            static_cast<std::int64_t>(start);
        EXPECT_EQ(applovin().currentTimeMillis2, started) << c.trigger;
        world.run_until(sim::World::to_us(start + c.hidden_at - 1000));
        const auto from = mark();
        deliver("applovin", "HIDDENREWARDED");
        const std::string what = std::string(c.trigger) + " hidden " + std::to_string(c.hidden_at);
        EXPECT_EQ(behaviour().currentTimeMillis4, c.seconds) << what;
        EXPECT_EQ(behaviour().currentTimeMillis3, started + c.seconds) << what;
        EXPECT_EQ(count("create", "RewardA", "", from), c.a) << what;
        EXPECT_EQ(count("create", "RewardB", "", from), c.b) << what;
        start += 100;
    }
}

// The one AppLovin banner serves either controller or both; every
// combination of who uses it, failing by either text.
TEST_F(AppLovin, ABannerFailureMovesEachControllerThatUsedItOn) {
    struct Case {
        bool primary, secondary;
        bool house, house2, ironsource2;
    };
    const Case cases[] = {
        {false, false, false, false, false},
        {false, true, false, false, true},
        // The primary controller takes the secondary one to its house banner
        // whatever the secondary one was using.
        {true, false, true, true, false},
        {true, true, true, true, false},
    };
    auto& primary = fields<shared::AdMobBanner>();
    auto& secondary = fields<shared::AdMobBanner2>();
    for (const char* text : {"LOADBANNERFAILED", "DISPLAYFAILED"})
        for (const Case& c : cases) {
            primary.applovin_Banner = c.primary;
            primary.More_Banner = false;
            secondary.applovin_Banner2 = c.secondary;
            secondary.More_Banner2 = false;
            secondary.IronSourceBanner2 = false;
            world.set_active(behaviour().More_BannerFail, false);
            world.set_active(behaviour().More_BannerFail2, false);
            const auto from = mark();
            deliver("applovin", text);
            const std::string what =
                std::string(text) + (c.primary ? " primary" : "") + (c.secondary ? " secondary" : "");
            EXPECT_FALSE(primary.applovin_Banner) << what;
            EXPECT_FALSE(secondary.applovin_Banner2) << what;
            EXPECT_EQ(primary.More_Banner.get(), c.house) << what;
            EXPECT_EQ(world.active_self(behaviour().More_BannerFail), c.house) << what;
            EXPECT_EQ(secondary.More_Banner2.get(), c.house2) << what;
            EXPECT_EQ(world.active_self(behaviour().More_BannerFail2), c.house2) << what;
            EXPECT_EQ(secondary.IronSourceBanner2.get(), c.ironsource2) << what;
            EXPECT_EQ(calls("ironsource", "load_banner smart bottom", from), c.ironsource2 ? 1 : 0) << what;
            EXPECT_EQ(calls("applovin", "hide_banner", from), 1) << what;
        }
}

} // namespace
} // namespace adrelay::testing

namespace adrelay::testing {
namespace {

// The example scenario: the primary banner's cascade ending on the house
// banner, the start-up chain handed from Zanth Ads to AppLovin and on to
// Vungle, a watched slot B video paid and a skipped slot A one not, a text
// the layer does not know, a waterfall run passing AppLovin's failure on, and
// a late interstitial kept as the reserve and shown by the next trigger.
TEST(AppLovinScenario, ShowsEachAnswerOfTheLoader) {
    const ScenarioRun run("applovin.json");
    for (const char* wanted :
         {"4.000 callback applovin LOADBANNERFAILED", "4.000 activate loadReward4/More_BannerFail",
          "15.000 sdk applovin preload_interstitial", "16.000 callback applovin LOADINTERFAILED",
          "16.000 sdk vungle load_ad placement=interstitial", "17.000 destroy Load",
          "29.000 event CreateBanner CreateBanner", "36.000 activate loadReward4/O",
          "40.000 sdk applovin request_rewarded", "52.000 create RewardB", "88.000 sdk applovin preload_interstitial",
          "89.000 sdk vungle load_ad placement=interstitial",
          "113.500 state interstitial fill=4 fillfirst=2 fillmore=1", "116.000 sdk applovin show_interstitial"})
        EXPECT_TRUE(run.has(wanted)) << wanted;
    EXPECT_EQ(run.counted(" create RewardB"), 1);
    EXPECT_EQ(run.counted(" create RewardA"), 0); // skipped after 5 s
    EXPECT_EQ(run.counted("70.000 "), 2);         // the unknown text and its record: nothing else
}

} // namespace
} // namespace adrelay::testing
