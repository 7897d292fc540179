// The interstitial waterfall and its triggers.
#include "fixture.h"

#include "adrelay/core/forms.h"
#include "adrelay/core/waterfall.h"
#include "adrelay/sim/fakes.h"

#include <set>

namespace adrelay::testing {
namespace {

// Stands in for the loaders of networks still to come: each logs that it was
// asked and answers as its loader's failure handler will.
class FailingLoader : public platform::BehaviourOf<FailingLoader> {
public:
    static platform::ClassInfo describe() {
        return platform::ClassBuilder<FailingLoader>("FailingLoader")
            .method<&FailingLoader::ironsource>(msg::LoadInterstitialButtonClicked)
            .method<&FailingLoader::tapjoy>(msg::Tapjoyzz)
            .method<&FailingLoader::appbrain>(msg::AppBrainLoad)
            .build();
    }
    // One object stands for three loaders: it writes its own handle into each shared field, so a
    // message sent through any of them arrives here and describe() routes it to the matching
    // handler.
    void on_create() override {
        process().get<shared::IronSourceload>().Ironob = self();
        process().get<shared::TapjoyRewardedload>().Taob = self();
        process().get<shared::AppBrainload>().AppBrainOB = self();
    }
    void ironsource() { fail("ironsource"); }
    void tapjoy() { fail("tapjoy"); }
    // Logs without going through fail(), so no failure answer goes back from here; this is the
    // last entry expected of a full run.
    void appbrain() { engine().log("asked appbrain"); }

private:
    // The log line comes before the failure answer, so asked() finds this network ahead of
    // whatever the answer sets off.
    void fail(const char* network) {
        engine().log(std::string("asked ") + network);
        forms::failed(*this, [] {});
    }
};

platform::ClassRegistry waterfall_classes() {
    platform::ClassRegistry r = test_classes();
    r.add<FailingLoader>();
    return r;
}

sim::WorldOptions with_seed(std::uint64_t seed, bool tool = false) {
    sim::WorldOptions o;
    o.seed = seed;
    o.authoring_tool = tool;
    return o;
}

// With the authoring tool on, the log records of this world are the codes in shuffled order.
// std::stoi throws on text that does not start with a number, so another kind of log record here
// would end the test.
TEST(Shuffle, GivesEachCodeOnceForEverySeedAndLogsOnlyInTheAuthoringTool) {
    const platform::ClassRegistry classes = test_classes();
    std::set<std::vector<int>> orders;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        sim::World w(classes, {}, with_seed(seed, true), sample_configuration());
        w.spawn(sim::object("more", {sim::behaviour("more")}));
        std::vector<int> logged;
        for (const auto& r : w.trace().records())
            if (r.kind == "log") logged.push_back(std::stoi(std::string(r.details)));
        std::vector<int> sorted = logged;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "seed " << seed;
        const auto* m = w.find_behaviour<more>(w.find("more"));
        EXPECT_EQ(std::vector<int>(m->order().begin(), m->order().end()), logged);
        orders.insert(logged);
    }
    // Up to nine repeated orders among the 200 seeds would pass; ten codes have 3,628,800 orders,
    // so chance repeats are rare.
    EXPECT_GT(orders.size(), 190u); // a shuffle, not a fixed order

    sim::World quiet(classes, {}, with_seed(1), sample_configuration());
    quiet.spawn(sim::object("more", {sim::behaviour("more")}));
    for (const auto& r : quiet.trace().records())
        EXPECT_NE(r.kind, "log") << r.details;
}

class Waterfall : public LayerTest {
protected:
    Waterfall() : LayerTest(sim::reference_game(), with_seed(7), waterfall_classes()) {}
    void SetUp() override {
        // Set before boot() so that the start-up chain already meets these answers. Each no-fill
        // takes a second, which lets a run of failures finish within the times the tests allow.
        policy("ogury", "interstitial", sim::AdPolicy::Answer::NoFill, 1.0);
        policy("zanth_ads", "video", sim::AdPolicy::Answer::NoFill, 1.0);
        policy("admob", "interstitial", sim::AdPolicy::Answer::NoFill, 1.0);
        policy("adcolony", "interstitial", sim::AdPolicy::Answer::NoFill, 1.0);
        // Its failures answer the waterfall whichever zone failed.
        policy("adcolony", "rewarded", sim::AdPolicy::Answer::Never);
        policy("vungle", "interstitial", sim::AdPolicy::Answer::NoFill, 1.0);
        policy("applovin", "interstitial", sim::AdPolicy::Answer::NoFill, 1.0);
        boot();
        world.spawn(sim::object("stand-ins", {sim::behaviour("FailingLoader")}));
        world.run_for(30); // the start-up chain fails through to the stand-ins
    }
    more& waterfall() { return *world.find_behaviour<more>(fields<shared::more>().moreob); }
    // The networks asked from record `from` on, in order.
    std::vector<std::string> asked(std::size_t from) {
        std::vector<std::string> out;
        // Whole lines are compared where the text is fixed, prefixes where its end varies, such as
        // the answer after is_ready video. Zanth Ads is therefore noted at its readiness check,
        // not when it is asked to wait. The prefix "log  asked " is 11 characters long, so "log
        // asked tapjoy" gives "tapjoy".
        for (const auto& line : lines(from)) {
            if (line == "sdk ogury load ad 1")
                out.push_back("ogury");
            else if (line == "sdk admob request_interstitial")
                out.push_back("admob");
            else if (line.rfind("sdk zanth_ads is_ready video", 0) == 0)
                out.push_back("zanth_ads");
            else if (line.rfind("sdk vungle load_ad placement=interstitial", 0) == 0)
                out.push_back("vungle");
            else if (line == "sdk applovin preload_interstitial")
                out.push_back("applovin");
            else if (line.rfind("sdk adcolony request zone=", 0) == 0 && line.find("popup") == std::string::npos)
                out.push_back("adcolony");
            else if (line.rfind("log  asked ", 0) == 0)
                out.push_back(line.substr(11));
        }
        return out;
    }
};

TEST_F(Waterfall, ARunWhereEveryNetworkFailsAsksEachInOrderThenTheEndStep) {
    const auto from = mark();
    world.spawn("moreshow");
    // The run begins ten seconds after the trigger starts; the extra 0.05 s steps past that
    // moment. The order is read only once fillfirst shows the run under way.
    world.run_for(10.05);
    EXPECT_EQ(state().fillfirst(), 1);
    const auto order = waterfall().order();
    world.run_for(40); // every network answers by itself

    // Indexed by code; 1, 2, 3 and 10 have no network here and are passed over. An order beginning
    // 3, 7, 10, 4 adds applovin, then zanth_ads. As each code occurs once, the full list has nine
    // names.
    const char* names[] = {"", "", "", "", "zanth_ads", "ironsource", "vungle", "applovin", "tapjoy", "adcolony", ""};
    std::vector<std::string> expected = {"ogury", "admob"};
    for (int code : order)
        if (code >= 4 && code <= 9) expected.push_back(names[code]);
    expected.push_back("appbrain");
    EXPECT_EQ(asked(from), expected);
}

// No time passes between the send and the check, so the request has to be made inside the call.
// The phase goes from 1 straight to 3.
TEST_F(Waterfall, PhaseOneAsksAdMobInTheSameCall) {
    fields<shared::more>().moreNo = 1;
    const auto from = mark();
    world.send(fields<shared::more>().moreob, msg::moreload);
    EXPECT_EQ(asked(from), std::vector<std::string>{"admob"});
    EXPECT_EQ(fields<shared::more>().moreNo, 3);
}

TEST_F(Waterfall, EveryMoreloadTakesOneStepSoAnExtraFailureSkipsANetwork) {
    auto& r = fields<shared::more>();
    r.moreNo = 3;
    r.moreNumber = 0;
    state().set_fillfirst(2); // the stand-ins' answers take no further step
    const auto order = waterfall().order();
    const auto from = mark();
    world.send(r.moreob, msg::moreload); // the step
    world.send(r.moreob, msg::moreload); // an extra failure answer: the next network
    world.run_for(11);                   // Zanth Ads is checked 10 s after it is asked

    const char* names[] = {"", "", "", "", "zanth_ads", "ironsource", "vungle", "applovin", "tapjoy", "adcolony", ""};
    std::vector<std::string> first_two;
    // Counts the codes walked, including those without a network. An order of 2, 9, 10, 5 gives
    // adcolony and ironsource with index 4, and moreNumber must agree: one step passes over such
    // codes until it asks a network.
    int index = 0;
    while (first_two.size() < 2) {
        const int code = order[static_cast<std::size_t>(index++)];
        if (code >= 4 && code <= 9) first_two.push_back(names[code]);
    }
    EXPECT_EQ(r.moreNumber, index);
    auto got = asked(from);
    // Zanth Ads shows up only at its check, 10 s later.
    std::stable_partition(got.begin(), got.end(), [](const std::string& n) { return n != "zanth_ads"; });
    auto want = first_two;
    std::stable_partition(want.begin(), want.end(), [](const std::string& n) { return n != "zanth_ads"; });
    EXPECT_EQ(got, want);
}

TEST_F(Waterfall, ATriggerDuringARunResetsPhaseAndIndexAtOnce) {
    auto& r = fields<shared::more>();
    // Both values are non-zero, as in the middle of a run, so that the reset shows. The trigger
    // acts when it starts, not when it is spawned, hence the short run below.
    r.moreNo = 3;
    r.moreNumber = 6;
    world.spawn("moreshow");
    world.run_for(0.05);
    EXPECT_EQ(r.moreNo, 0);
    EXPECT_EQ(r.moreNumber, 0);
    EXPECT_EQ(state().fillmore(), 1);
}

TEST_F(Waterfall, AFoundAdPlacesTheMoreGameObjectUnderStart2KeepingItsPosition) {
    // Moving the parent off the origin tells two ways of parenting apart: with its world position
    // kept the object is at (0, 0, 0), while a kept local position of zero would put it at (5, 0,
    // 0).
    world.set_world_position(obj("start2"), {5, 0, 0});
    state().set_fillfirst(1);
    world.send(fields<shared::more>().moreob, msg::more_gameloadSuccess);
    const ObjectHandle placed = obj("more game");
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(world.parent(placed), obj("start2"));
    EXPECT_EQ(world.world_position(placed), (platform::Vec3{0, 0, 0}));
    EXPECT_TRUE(world.active_in_hierarchy(placed));
    // Its close button, when disabled, takes it away again.
    world.set_active(world.find("close"), false);
    EXPECT_FALSE(world.active_self(placed));
}

TEST_F(Waterfall, Moreshow2ReserveRunsTheHookOnlyWhenItEndsBeforeItsRunRestarts) {
    // The times lie on either side of the ten seconds after which the trigger's run restarts:
    // closed at 5 s the hook runs, closed at 12 s it does not.
    for (const double closed_after : {5.0, 12.0}) {
        state().set_fillfirst(2);
        state().set_fill(AdSource{7}); // a Zanth Ads reserve
        deliver("zanth_ads", "ready", {{"placement", "video"}, {"ready", "true"}});
        const auto from = mark();
        world.spawn("moreshow2");
        world.run_for(closed_after);
        ASSERT_TRUE(world.fakes().ad_on_screen());
        world.fakes().end_ad(sim::AdEnd::Closed);
        world.run_for(0); // the end of an ad is posted
        EXPECT_EQ(saw("event", "CreateBanner", "CreateBanner", from), closed_after < 10) << closed_after;
        // Both passes share one world, so what this pass started gets a minute to play out before
        // the state is set again.
        world.run_for(60);
    }
}

TEST_F(Waterfall, MoreshowReserveNeverRunsTheHook) {
    state().set_fillfirst(2);
    state().set_fill(AdSource{7});
    deliver("zanth_ads", "ready", {{"placement", "video"}, {"ready", "true"}});
    const auto from = mark();
    world.spawn("moreshow");
    // At 3 s moreshow2 would still run the hook, so its absence here comes from the trigger and
    // not from a late close.
    world.run_for(3);
    world.fakes().end_ad(sim::AdEnd::Closed);
    world.run_for(0); // the end of an ad is posted
    EXPECT_FALSE(saw("event", "CreateBanner", "CreateBanner", from));
}

TEST_F(Waterfall, ATriggerGoneBeforeTenSecondsStartsNoRun) {
    world.spawn("moreshow");
    world.run_for(5);
    world.destroy(world.find("moreshow"));
    // The ten seconds that follow run from 5 s to 15 s, past the moment the trigger's call falls
    // due. The call is dropped with one trace record instead of starting a run.
    const auto from = mark();
    world.run_for(10);
    EXPECT_TRUE(asked(from).empty());
    EXPECT_EQ(count("drop", "call", "Random_notRepeat of destroyed moreshow/moreshow", from), 1);
}

} // namespace
} // namespace adrelay::testing
