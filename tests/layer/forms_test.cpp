// The interstitial state, the standard handler forms and the dispatcher.
#include "fixture.h"

namespace adrelay::testing {
namespace {

// Drives the forms through a FormProbe and reads their effects from the shared state and the
// trace.
class Forms : public LayerTest {
protected:
    // MoreProbe's on_create puts its own handle in shared::more::moreob, so messages for the
    // waterfall turn into log lines. Tests that don't set fillfirst rely on it being 0, start-up
    // mode, after this.
    void SetUp() override {
        boot();
        probe = spawn_probe("FormProbe");
        spawn_probe("MoreProbe");
    }
    void send(const Symbol& name, std::string_view arg = {}) { world.send(probe, name, arg); }
    ObjectHandle probe;
};

TEST_F(Forms, InStartUpModeEveryLoadedNetworkIsShownAtOnce) {
    const auto from = mark();
    send(probe_loaded, "1");
    send(probe_loaded, "4");
    EXPECT_TRUE(saw("sdk", "admob", "show_interstitial", from));
    EXPECT_TRUE(saw("sdk", "applovin", "show_interstitial (none loaded)", from));
    EXPECT_EQ(state().fill(), 0);
    EXPECT_EQ(state().fillfirst(), 0);
}

// The SDK call is recorded even when the fake has no ad, so the case needs none loaded. For 4, the
// first fill3 records the AppLovin call and sets fill to 0; a code left in place would give a
// count of 2.
TEST_F(Forms, Fill3ShowsTheCodedNetworkOnceAndClearsTheCode) {
    struct Case {
        int fill;
        const char* subject;
        const char* details;
    };
    for (const Case c : {Case{1, "admob", "show_interstitial"}, Case{4, "applovin", "show_interstitial (none loaded)"},
                         Case{3, "adcolony", "show (no ad)"}, Case{7, "zanth_ads", "show video"}}) {
        state().set_fill(AdSource{c.fill});
        const auto from = mark();
        world.send(state().fillz, msg::fill3);
        world.send(state().fillz, msg::fill3); // the second finds 0
        EXPECT_EQ(count("sdk", c.subject, c.details, from), 1) << c.fill;
        EXPECT_EQ(state().fill(), 0);
    }
}

// The code is cleared although nothing is shown. As lines() puts the kind first, rfind with
// position 0 tests whether a line starts with "sdk ".
TEST_F(Forms, Fill3WithNoneOrFacebookShowsNothing) {
    for (int code : {0, 9, 11, -1}) {
        state().set_fill(AdSource{code});
        const auto from = mark();
        world.send(state().fillz, msg::fill3);
        for (const auto& line : lines(from))
            EXPECT_NE(line.rfind("sdk ", 0), 0u) << code << ": " << line;
        EXPECT_EQ(state().fill(), 0);
    }
}

// The id comes from the shared AdColonyload fields; without a stored ad the same code gives "show
// (no ad)", as in the table above.
TEST_F(Forms, Fill3ForAdColonyShowsTheStoredAd) {
    fields<shared::AdColonyload>().InterstitialAd = {.id = 42, .zone_id = {}};
    state().set_fill(AdSource{3});
    const auto from = mark();
    world.send(state().fillz, msg::fill3);
    EXPECT_TRUE(saw("sdk", "adcolony", "show ad 42", from));
}

// fillfirst goes from 1, a run still looking, to 2, a reserve held, and fill keeps the network's
// code. From then on a load or a failure must not leave even a log record.
TEST_F(Forms, DuringARunTheFirstLoadedNetworkBecomesTheReserve) {
    state().set_fillfirst(1);
    send(probe_loaded, "4");
    EXPECT_EQ(state().fillfirst(), 2);
    EXPECT_EQ(state().fill(), 4);
    EXPECT_TRUE(saw("log", "", "probe: more_gameloadSuccess"));
    // Later answers of the run change nothing.
    const auto from = mark();
    send(probe_loaded, "1");
    send(probe_failed, "next");
    EXPECT_EQ(state().fill(), 4);
    EXPECT_EQ(state().fillfirst(), 2);
    EXPECT_EQ(lines(from), std::vector<std::string>{});
}

// Both searches cover the whole trace, so the missing moreload has to be checked before the second
// failure produces one.
TEST_F(Forms, FailedStartsTheSuccessorInStartUpAndStepsTheWaterfallDuringARun) {
    send(probe_failed, "successor");
    EXPECT_TRUE(saw("log", "", "probe: start successor"));
    EXPECT_FALSE(saw("log", "", "probe: moreload"));
    state().set_fillfirst(1);
    send(probe_failed, "successor");
    EXPECT_TRUE(saw("log", "", "probe: moreload"));
}

// The run case comes first: once the start-up case has destroyed the cover, there is nothing left
// to show that a run spares it.
TEST_F(Forms, OpenedRemovesTheCoverOnlyInStartUpMode) {
    state().set_fillfirst(1);
    send(probe_opened);
    EXPECT_FALSE(obj(names::Load).empty());
    state().set_fillfirst(0);
    send(probe_opened);
    EXPECT_TRUE(obj(names::Load).empty());
}

TEST_F(Forms, ClosedRunsTheHookForTheStartUpAdAndForAReserveShownByMoreshow2) {
    struct Case {
        int fillfirst, fillmore;
        bool hook;
        int fillfirst_after;
    };
    const Case cases[] = {
        {0, 0, true, 1},  // the start-up ad: hook and leave start-up mode
        {2, 0, true, 2},  // reserve shown by moreshow2, its run not restarted yet
        {2, 1, false, 2}, // reserve shown by moreshow
        {1, 0, false, 1}, // moreshow2's run already restarted
    };
    // The hook is recognised by its event, not by the cover, which only the first hook can remove.
    // It runs for fillfirst 0, or for fillfirst 2 with fillmore 0; only the first of these changes
    // fillfirst.
    for (const Case& c : cases) {
        state().set_fillfirst(c.fillfirst);
        state().set_fillmore(c.fillmore);
        const auto from = mark();
        send(probe_closed);
        EXPECT_EQ(saw("event", "CreateBanner", "CreateBanner", from), c.hook) << c.fillfirst << "/" << c.fillmore;
        EXPECT_EQ(state().fillfirst(), c.fillfirst_after);
    }
}

TEST_F(Forms, HookSendsTheEventThenRemovesTheCoverOnce) {
    const auto from = mark();
    send(probe_closed);
    const auto after = lines(from);
    const auto event = std::find(after.begin(), after.end(), "event CreateBanner CreateBanner");
    const auto cover = std::find(after.begin(), after.end(), "destroy Load");
    ASSERT_NE(event, after.end());
    ASSERT_NE(cover, after.end());
    EXPECT_LT(event, cover);
    // A later hook finds no cover and drops nothing.
    state().set_fillfirst(2);
    // The first close moved fillfirst from 0 to 1, where the hook doesn't run. The pair 2 and 0
    // makes it run again, now without a cover.
    state().set_fillmore(0);
    const auto dropped = world.dropped();
    send(probe_closed);
    EXPECT_EQ(world.dropped(), dropped);
}

} // namespace
} // namespace adrelay::testing
