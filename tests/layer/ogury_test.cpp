// The Ogury interstitial loader and the start of the start-up chain.
#include "fixture.h"

#include "adrelay/adapters/ogury/ogury_interstitial.h"
#include "adrelay/sim/fakes.h"

#include <filesystem>

namespace adrelay::testing {
namespace {

sim::WorldOptions tool(bool in_tool) {
    sim::WorldOptions o;
    o.authoring_tool = in_tool;
    return o;
}

class Ogury : public LayerTest {
protected:
    explicit Ogury(bool in_tool = false) : LayerTest(sim::reference_game(), tool(in_tool)) {}
    void SetUp() override { world.fakes().set_viewer({6.0}); }
    void policy(sim::AdPolicy::Answer answer) { LayerTest::policy("ogury", "interstitial", answer, 0.5); }
    shared::Ogury_Interstitial& og() { return fields<shared::Ogury_Interstitial>(); }
    void deliver(const char* callback) { LayerTest::deliver("ogury", callback); }
};

TEST_F(Ogury, TheFirstAdIsShownDirectlyAndTheSecondEndsStartUp) {
    policy(sim::AdPolicy::Answer::Fill);
    boot();
    world.run_for(2.4);
    EXPECT_TRUE(saw("sdk", "ogury", "load ad 1"));
    EXPECT_FALSE(saw("sdk", "ogury", "show ad 1"));
    world.run_for(0.2);
    // Shown by the loader itself: neither fill nor the mode moved.
    EXPECT_TRUE(saw("sdk", "ogury", "show ad 1"));
    EXPECT_EQ(state().fill(), 0);
    EXPECT_EQ(state().fillfirst(), 0);

    world.run_for(5.9); // the viewer closes it at 8.5 s
    ASSERT_TRUE(saw("callback", "ogury", "closed ad 1"));
    EXPECT_TRUE(og().oguryTwo);
    EXPECT_TRUE(saw("event", "Ogury_Interstitial", "haveload"));
    EXPECT_FALSE(saw("event", "CreateBanner", "CreateBanner")); // its end runs no hook
    const auto closed = mark();
    world.run_for(0.9);
    EXPECT_FALSE(saw("sdk", "ogury", "load ad 1", closed)); // the reload waits 1 s
    world.run_for(0.1);
    EXPECT_TRUE(saw("sdk", "ogury", "load ad 1", closed));
    world.run_for(0.5);
    EXPECT_TRUE(saw("sdk", "ogury", "load ad 1", closed));
    // Available ends start-up with one hook; the loaded ad stays unshown.
    EXPECT_EQ(state().fillfirst(), 1);
    EXPECT_EQ(count("event", "CreateBanner", "CreateBanner"), 1);
    EXPECT_TRUE(obj(names::Load).empty());
    EXPECT_EQ(count("sdk", "ogury", "show ad 1"), 1);
    EXPECT_TRUE(og().oguryFirst);
}

TEST_F(Ogury, AvailableInThePhaseFirstDoesNothing) {
    boot();
    world.run_for(1);
    deliver("available");
    EXPECT_EQ(state().fillfirst(), 0);
    EXPECT_FALSE(saw("event", "CreateBanner", "CreateBanner"));
}

TEST_F(Ogury, FailuresHandOverOncePerProcessChosenByTheStoredCounter) {
    struct Case {
        int fbb_before;
        const char* asked; // the message that left for the next candidate
        int fbb_after;
    };
    for (const Case c : {Case{0, "AdMobLoadInterstitial", 1}, Case{1, "AdMobLoadInterstitial", 2},
                         Case{2, "LoadInterstitial", 2}, Case{5, "LoadInterstitial", 5}}) {
        platform::ClassRegistry classes = test_classes();
        sim::World w(classes, sim::reference_game(), {}, sample_configuration());
        w.trace().set_messages(true);
        if (c.fbb_before != 0) w.settings_store().seed("FBB", c.fbb_before);
        w.fakes().set_policy("ogury", "interstitial", {sim::AdPolicy::Answer::NoFill, 0.5});
        w.boot();
        w.run_for(3);
        // Three failure callbacks in a row: still one hand-over.
        w.fakes().network("ogury")->deliver("error", {{"code", "4"}});
        w.fakes().network("ogury")->deliver("not_loaded", {});
        // Sent to a loader, or dropped for want of one not built yet.
        const auto sent = [&](const std::string& name) {
            int n = 0;
            for (const auto& r : w.trace().records())
                n += (r.kind == "message" && r.details == name) ||
                             (r.kind == "drop" && r.subject == "message" && r.details.rfind(name + " ", 0) == 0)
                         ? 1
                         : 0;
            return n;
        };
        const int handovers = sent("AdMobLoadInterstitial") + sent("LoadInterstitial");
        EXPECT_EQ(sent(c.asked), 1) << "FBB " << c.fbb_before;
        EXPECT_EQ(handovers, 1) << "FBB " << c.fbb_before;
        EXPECT_EQ(w.settings_store().value("FBB").value_or(0), c.fbb_after) << "FBB " << c.fbb_before;
    }
}

TEST_F(Ogury, TheStoredCounterSurvivesAKilledRun) {
    const auto file = std::filesystem::temp_directory_path() / "adrelay_ogury_fbb.json";
    std::filesystem::remove(file);
    platform::ClassRegistry classes = test_classes();
    for (int run = 1; run <= 3; ++run) {
        sim::World w(classes, sim::reference_game(), {}, sample_configuration());
        w.settings_store().attach_file(file);
        w.fakes().set_policy("ogury", "interstitial", {sim::AdPolicy::Answer::NoFill, 0.5});
        w.boot();
        w.run_for(5);
        w.kill(); // no quit, no save at quit
        EXPECT_EQ(w.settings_store().value("FBB").value_or(0), std::min(run, 2)) << "run " << run;
    }
    std::filesystem::remove(file);
}

class OguryInTheAuthoringTool : public Ogury {
protected:
    OguryInTheAuthoringTool() : Ogury(true) {}
};

TEST_F(OguryInTheAuthoringTool, TheChainStartsAtAdMobAndTheSdkIsNotStarted) {
    world.trace().set_messages(true);
    policy(sim::AdPolicy::Answer::Fill);
    boot();
    EXPECT_TRUE(saw("message", "AdMob_Interstitial", "AdMobLoadInterstitial"));
    EXPECT_FALSE(saw("sdk", "ogury", "initialize api_key=(16 characters)"));
    world.run_for(3);
    EXPECT_TRUE(saw("sdk", "ogury", "load ad 1 (not initialised)"));
}

TEST_F(Ogury, ARequestBeforeTheLoaderStartedDoesNothing) {
    // The first scene's waterfall step asks at its start, before the loader's.
    boot();
    EXPECT_TRUE(saw("log", "", "Ogury_Interstitial: no interstitial object yet; request skipped"));
    EXPECT_EQ(count("sdk", "ogury", "load ad 1"), 0);
    world.run_for(2);
    EXPECT_EQ(count("sdk", "ogury", "load ad 1"), 1);
}

TEST_F(Ogury, RegularPhaseReportsLoadedAdsLikeAnyNetwork) {
    policy(sim::AdPolicy::Answer::Fill);
    boot();
    // Regular phase set from the scene: "available" then ends nothing, so a
    // loaded ad in start-up mode goes through the dispatcher.
    world.send(og().OguryOB, msg::oguryFirst3);
    EXPECT_TRUE(og().oguryFirst);
    EXPECT_FALSE(og().oguryTwo);
    spawn_probe("MoreProbe");

    // Start-up mode: the loader's own request is shown through the
    // dispatcher; both its display and its end run the hook.
    world.run_for(2.6);
    EXPECT_TRUE(saw("state", "interstitial", "fill=8 fillfirst=0 fillmore=0"));
    EXPECT_TRUE(saw("sdk", "ogury", "show ad 1"));
    world.run_for(6);
    EXPECT_EQ(state().fillfirst(), 1);
    EXPECT_EQ(count("event", "CreateBanner", "CreateBanner"), 2);

    // A run in progress: the ad becomes the reserve.
    const auto run = mark();
    world.send(og().OguryOB, msg::OguryLoadInterstitial);
    world.run_for(0.6);
    EXPECT_EQ(state().fillfirst(), 2);
    EXPECT_EQ(state().fill(), 8);
    EXPECT_EQ(count("log", "", "probe: more_gameloadSuccess", run), 1);

    // Its end, shown by a moreshow trigger, runs nothing.
    state().set_fillmore(1);
    world.send(state().fillz, msg::fill3);
    const auto shown = mark();
    world.run_for(7);
    EXPECT_TRUE(saw("callback", "ogury", "closed ad 1", shown));
    EXPECT_FALSE(saw("event", "CreateBanner", "CreateBanner", shown));
    EXPECT_EQ(state().fillfirst(), 2);
}

TEST_F(Ogury, LogOnlyListenerWritesItsLines) {
    boot();
    const ObjectHandle h = world.spawn(sim::object("og", {sim::behaviour("OGInterstitial")}));
    world.send(h, msg::OnAdError, "timeout");
    world.send(h, msg::OnAdClosed);
    EXPECT_TRUE(saw("log", "", "OnAdError timeout"));
    EXPECT_TRUE(saw("log", "", "OnAdClosed"));
}

} // namespace
} // namespace adrelay::testing
