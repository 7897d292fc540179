// The test panels on the simulated GUI and the fake SDKs.
#include "fixture.h"

#include "adrelay/testpanels/ogury2.h"
#include "adrelay/testpanels/panel.h"
#include "adrelay/testpanels/zanth_panels.h"

namespace adrelay::testing {
namespace {

using Answer = sim::AdPolicy::Answer;
using Kind = sim::GuiRow::Kind;

// The button width is the screen's width divided by the scale, less 30: 480 / 2 - 30 = 210, and
// 2400 / 4 - 30 = 570 with the scale held at 4. Halving only the width of the first screen halves
// the scale, so 240 / 1 - 30 is 210 again. An empty screen keeps scale 1, which avoids a division
// by zero and gives -30.
TEST(PanelLayout, ScalesToTheScreenButNeverAboveFour) {
    struct Case {
        platform::ScreenSize screen;
        float scale, button_width;
    };
    for (const Case& c :
         {Case{{480, 420}, 2, 210}, Case{{2400, 2100}, 4, 570}, Case{{240, 420}, 1, 210}, Case{{0, 0}, 1, -30}}) {
        const testpanels::PanelLayout l = testpanels::panel_layout(c.screen);
        EXPECT_EQ(l.scale, c.scale) << c.screen.width << "x" << c.screen.height;
        EXPECT_EQ(l.button_width, c.button_width) << c.screen.width << "x" << c.screen.height;
    }
}

// Changes nothing but the first scene, so the rest of the reference game stays as it is. The
// reference game must have a scene called "Test " plus the panel's name; Ogury2 also loads one by
// that name later on.
sim::GameSpec panel_game(const std::string& panel) {
    sim::GameSpec game = sim::reference_game();
    game.first_scene = "Test " + panel;
    return game;
}

sim::WorldOptions screen(int width, int height) {
    sim::WorldOptions o;
    o.screen = {width, height};
    return o;
}

// A world whose first scene is one panel's test scene.
class Panel : public LayerTest {
protected:
    // The panel's name serves twice: to pick the scene, and as the second half of the owner's
    // path, under which the world files its GUI passes. The default screen of 480 x 420 gives
    // scale 2.
    explicit Panel(const std::string& panel, sim::WorldOptions options = screen(480, 420))
        : LayerTest(panel_game(panel), options), owner_("Panel/" + panel) {}
    const sim::GuiPass& pass() {
        const sim::GuiPass* p = world.last_gui_pass(owner_);
        // Throwing names the owner in the failure, where dereferencing null would end the whole
        // test program. It happens when the panel has not been drawn yet, for instance before
        // boot().
        if (p == nullptr) throw std::runtime_error("no pass of " + owner_);
        return *p;
    }
    // Rows are counted from 1, top to bottom, with spaces included. The pass is looked up on every
    // call, so the text is that of the latest frame. A row outside the pass, 0 included, makes
    // at() throw.
    std::string row_text(std::size_t row) { return pass().rows.at(row - 1).text; }
    void press(const std::string& button) {
        world.press(button);
        // A frame takes about 0.017 s, so 0.04 s covers two passes. With one alone, row_text()
        // could still read the rows as drawn before the press took effect. Where a callback is
        // delivered directly, 0.02 s is enough for the next pass.
        world.run_for(0.04); // the pass that answers the press, and the next, which shows its effect
    }
    template <class T> T& panel() { return *world.find_behaviour<T>(obj("Panel")); }
    std::string owner_;
};

// What a panel's row must match exactly. Position and width are left out, since they follow from
// the layout and are checked by DrawTheirRowsInOrder itself.
struct Row {
    Kind kind;
    std::string text;
    float height;
};
using Rows = std::vector<Row>;

// Shared by the three ZanthAds panels, which differ at first only in the status text. The tests
// below read by position: row 2 is the status, row 4 the interstitial flag and row 8 the rewarded
// flag.
const Rows zanth_rows(const std::string& status, bool interstitial, bool rewarded) {
    return {{Kind::Image, "head", 150},
            {Kind::Label, status, 20},
            {Kind::Space, "", 5},
            {Kind::Label, std::string("Interstitial Ad Ready: ") + (interstitial ? "True" : "False"), 20},
            {Kind::Button, "Load Banner", 20},
            {Kind::Button, "Show Banner", 20},
            {Kind::Space, "", 5},
            {Kind::Label, std::string("Rewarded Ad Ready: ") + (rewarded ? "True" : "False"), 20},
            {Kind::Button, "Show Video Ad", 20},
            {Kind::Button, "Show Rewarded Ad", 20}};
}

// The whole of appbraintest and the first eight rows of ogury2. The interstitial flag is row 2 and
// the rewarded flag row 6.
const Rows ogury_and_appbrain_rows() {
    return {{Kind::Space, "", 5},
            {Kind::Label, "Interstitial Ad Ready: False", 20},
            {Kind::Button, "Cache Interstitial", 20},
            {Kind::Button, "Load Interstitial", 20},
            {Kind::Space, "", 5},
            {Kind::Label, "Rewarded Ad Ready: False", 20},
            {Kind::Button, "Cache Rewarded Ad", 20},
            {Kind::Button, "Show Rewarded Ad", 20}};
}

// Adds rows 9 to 15 to the common eight. The three "zz" labels land on rows 10, 12 and 14, the
// numbers by which the callback tests read them, so a row inserted earlier would shift those tests
// too.
Rows ogury_rows() {
    Rows rows = ogury_and_appbrain_rows();
    for (Row r : Rows{{Kind::Space, "", 5},
                      {Kind::Label, "zz", 20},
                      {Kind::Space, "", 5},
                      {Kind::Label, "zz", 20},
                      {Kind::Space, "", 5},
                      {Kind::Label, "zz", 20},
                      {Kind::Button, "LaunchWithEula", 20}})
        rows.push_back(r);
    return rows;
}

struct PanelCase {
    const char* panel;
    Rows rows;
};
// Googletest finds this by argument-dependent lookup and prints the panel's name for a failing
// case; without it the value would be shown as raw bytes.
void PrintTo(const PanelCase& c, std::ostream* os) { *os << c.panel; }

class PanelRows : public Panel, public ::testing::WithParamInterface<PanelCase> {
protected:
    // GetParam() can already be used here, because googletest sets the parameter before it
    // constructs the fixture.
    PanelRows() : Panel(GetParam().panel) {}
};

// Before any SDK has answered: every panel's rows, top to bottom, laid out one
// under the other with buttons of the scaled width.
TEST_P(PanelRows, DrawTheirRowsInOrder) {
    const Rows& want = GetParam().rows;
    // Without these, an answer from the fake could turn a ready flag or the status text before the
    // rows are read, and the expected "False" would depend on timing.
    policy("zanth_ads", "video", Answer::Never);
    policy("zanth_ads", "rewardedVideo", Answer::Never);
    boot();
    const sim::GuiPass& pass = this->pass();
    EXPECT_EQ(pass.matrix, platform::GuiMatrix::scale(2, 2, 1));
    // Has to be an ASSERT: the loop indexes the drawn rows by the expected count and would run
    // past their end if fewer had been drawn.
    ASSERT_EQ(pass.rows.size(), want.size());
    float y = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const sim::GuiRow& r = pass.rows[i];
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(r.kind, want[i].kind);
        EXPECT_EQ(r.text, want[i].text);
        EXPECT_EQ(r.height, want[i].height);
        // At or below the previous row's bottom edge, not exactly on it, so gaps between rows are
        // allowed but an overlap fails.
        EXPECT_GE(r.y, y); // below the row above
        y = r.y + r.height;
        if (r.kind == Kind::Button) {
            // The scaled width for the 480-wide screen: 480 / 2 - 30.
            EXPECT_EQ(r.width, 210);
        }
        if (r.kind == Kind::Image) {
            EXPECT_EQ(r.width, 316);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, PanelRows,
                         ::testing::Values(PanelCase{"zanth_ads_example", zanth_rows("000000000", false, false)},
                                           PanelCase{"zanth_ads_example2", zanth_rows("000000000", false, false)},
                                           PanelCase{"zanth_ads_example3", zanth_rows("Waiting", false, false)},
                                           PanelCase{"ogury2", ogury_rows()},
                                           PanelCase{"appbraintest", ogury_and_appbrain_rows()}),
                         [](const auto& info) { return std::string(info.param.panel); });

class ZanthExample : public Panel {
protected:
    ZanthExample() : Panel("zanth_ads_example") {}
};

// The banner error goes to the status row and is not touched by a later success. In this panel it
// is the loaded banner that turns the label "Interstitial Ad Ready" to True, so row 4 changes
// while row 2 keeps the old error.
TEST_F(ZanthExample, ShowsTheBannerErrorUntilSomethingElseWritesIt) {
    policy("zanth_ads", "banner", Answer::NoFill, 1.0);
    boot();
    EXPECT_TRUE(saw("sdk", "zanth_ads", "set_metadata gdpr consent=true"));
    press("Load Banner");
    world.run_for(1.1);
    EXPECT_EQ(row_text(2), "No fill for placement banner");
    EXPECT_EQ(row_text(4), "Interstitial Ad Ready: False");
    deliver("zanth_ads", "banner_loaded");
    world.run_for(0.02);
    EXPECT_EQ(row_text(4), "Interstitial Ad Ready: True");
    EXPECT_EQ(row_text(2), "No fill for placement banner");
}

TEST_F(ZanthExample, TheRewardedFlagIsNeverClearedAndShowsGoToTheirPlacements) {
    policy("zanth_ads", "rewardedVideo", Answer::Fill, 0.5);
    boot();
    world.run_for(1);
    EXPECT_EQ(row_text(8), "Rewarded Ad Ready: True");
    press("Show Rewarded Ad");
    EXPECT_TRUE(saw("sdk", "zanth_ads", "show rewardedVideo"));
    // Withdraws the readiness after the show. A panel that followed the callback would go back to
    // False; this one keeps the True it got at 0.5 s.
    deliver("zanth_ads", "ready", {{"placement", "rewardedVideo"}, {"ready", "false"}});
    world.run_for(0.1);
    EXPECT_EQ(row_text(8), "Rewarded Ad Ready: True");
    // Asked every frame, but recorded only when the answer changes.
    EXPECT_LE(count("sdk", "zanth_ads", "is_ready video -> false"), 1);
}

class ZanthExample3 : public Panel {
protected:
    ZanthExample3() : Panel("zanth_ads_example3") {}
};

// The banner error and the placement state share one field, text222, and the state is written
// again every frame. The error is therefore read straight from the field before time moves on;
// 0.02 s later the row shows the placement's "NoFill" again. The banner's own policy is Never so
// that the delivered error is the only banner answer.
TEST_F(ZanthExample3, OverwritesTheBannerErrorWithThePlacementStateTheNextFrame) {
    policy("zanth_ads", "rewardedVideo", Answer::NoFill, 0.5);
    policy("zanth_ads", "banner", Answer::Never);
    boot();
    world.run_for(1);
    EXPECT_EQ(row_text(2), "NoFill");
    press("Load Banner");
    deliver("zanth_ads", "banner_error", {{"message", "banner gone"}});
    EXPECT_EQ(panel<zanth_ads_example3>().text222, "banner gone");
    world.run_for(0.02);
    EXPECT_EQ(row_text(2), "NoFill");
}

class ZanthExample2 : public Panel {
protected:
    ZanthExample2() : Panel("zanth_ads_example2") {}
};

// This panel works through content objects, whose calls the fake records with the prefix
// "content_". With the video left unanswered its content is fetched but not shown, while the
// filled rewarded placement is shown. The zero counts rule out that the plain interface is used
// for the same calls.
TEST_F(ZanthExample2, ShowsContentOnlyWhenItIsShowable) {
    policy("zanth_ads", "video", Answer::Never);
    policy("zanth_ads", "rewardedVideo", Answer::Fill, 0.5);
    boot();
    world.run_for(1);
    EXPECT_EQ(count("sdk", "zanth_ads", "content_set_metadata gdpr consent=true"), 1);
    EXPECT_EQ(count("sdk", "zanth_ads", "set_metadata gdpr consent=true"), 0); // not the plain interface
    EXPECT_EQ(row_text(4), "Interstitial Ad Ready: False");
    EXPECT_EQ(row_text(8), "Rewarded Ad Ready: True");
    press("Show Video Ad");
    EXPECT_TRUE(saw("sdk", "zanth_ads", "content_of video -> content 1 not showable"));
    EXPECT_EQ(count("sdk", "zanth_ads", "content_show video"), 0);
    press("Load Banner"); // does nothing in this panel
    press("Show Rewarded Ad");
    EXPECT_TRUE(saw("sdk", "zanth_ads", "content_show rewardedVideo"));
    EXPECT_EQ(count("sdk", "zanth_ads", "load_banner banner"), 0);
}

class Ogury2 : public Panel {
protected:
    Ogury2() : Panel("ogury2") {}
    // Shared by all panels of the class, not held by one instance. The values therefore outlive a
    // scene change, on which the test of the second panel relies.
    shared::ogury2& f() { return fields<shared::ogury2>(); }
};

// The press does ask the SDK, as the is_loaded record shows, but the answer false must stop it
// before the show. The status text staying "zz" shows that no callback came either.
TEST_F(Ogury2, LoadInterstitialWithNothingLoadedDoesNothing) {
    boot();
    const auto from = mark();
    press("Load Interstitial");
    EXPECT_TRUE(saw("sdk", "ogury", "is_loaded ad 1 -> false", from));
    EXPECT_EQ(count("sdk", "ogury", "show ad 1", from), 0);
    EXPECT_EQ(f().test.get(), "zz");
}

TEST_F(Ogury2, CallbacksWriteTheStatusTextsAndTheInterstitialFlagBothWays) {
    boot();
    struct Step {
        const char* callback;
        sim::CallbackArgs args;
        const char* test;
        const char* test22;
        bool interstitial, rewarded;
    };
    // Each step lists the complete state after its callback, and the steps build on each other:
    // "OnAdError3" stays in the first text while the rewarded callbacks write only the second. The
    // interstitial flag goes on and off again, whereas the rewarded flag, once true, stays true
    // through "rewarded_not_available" and "rewarded_error".
    for (const Step& s : {Step{"available", {}, "OnAdAvailable", "zz", true, false},
                          Step{"not_loaded", {}, "OnAdNotLoaded", "zz", false, false},
                          Step{"loaded", {}, "OnAdLoaded", "zz", true, false},
                          Step{"not_available", {}, "OnAdNotAvailable", "zz", false, false},
                          Step{"error", {{"code", "3"}}, "OnAdError3", "zz", false, false},
                          Step{"rewarded_available", {}, "OnAdError3", "OnAdAvailable", false, true},
                          Step{"rewarded_not_available", {}, "OnAdError3", "OnAdNotAvailable", false, true},
                          Step{"rewarded_reward", {}, "OnAdError3", "OnAdRewarded", false, true},
                          Step{"rewarded_error", {{"code", "-1"}}, "OnAdError3", "OnAdError-1", false, true}}) {
        SCOPED_TRACE(s.callback);
        deliver("ogury", s.callback, s.args);
        world.run_for(0.02);
        EXPECT_EQ(row_text(10), s.test);
        EXPECT_EQ(row_text(12), s.test22);
        EXPECT_EQ(f().hasInterstitial.get(), s.interstitial);
        EXPECT_EQ(f().hasRewardedAd.get(), s.rewarded);
    }
    EXPECT_EQ(row_text(14), "zz");
}

// The first panel loads its ad in 1 s, shows it and sees it closed after the viewer's 2 s, which
// leaves True and "OnAdClosed" in the shared fields. The second panel makes its own object, ad 2,
// but draws those old values.
TEST_F(Ogury2, ASecondPanelInALaterSceneShowsTheLastValues) {
    policy("ogury", "interstitial", Answer::Fill, 1.0);
    world.fakes().set_viewer({2.0});
    boot();
    press("Cache Interstitial");
    world.run_for(1.1);
    press("Load Interstitial");
    EXPECT_TRUE(saw("sdk", "ogury", "show ad 1"));
    world.run_for(3);
    EXPECT_EQ(f().test.get(), "OnAdClosed");
    world.load_scene("Test ogury2");
    world.run_for(0.05);
    EXPECT_EQ(count("sdk", "ogury", "set_listener ad 2"), 1);
    EXPECT_EQ(row_text(2), "Interstitial Ad Ready: True");
    EXPECT_EQ(row_text(10), "OnAdClosed");
    // The new panel's buttons drive its own objects.
    press("Load Interstitial");
    // The label still says True, yet the new object has nothing loaded: the flag is left over from
    // ad 1 and says nothing about ad 2.
    EXPECT_TRUE(saw("sdk", "ogury", "is_loaded ad 2 -> false"));
}

class AppBrainTest : public Panel {
protected:
    // Ten times the smallest unit-scale width, so the limit of 4 applies and the buttons are 2400
    // / 4 - 30 = 570 wide.
    AppBrainTest() : Panel("appbraintest", screen(2400, 2100)) {}
};

// Despite its text the button shows an interstitial, and the flag keeps what the SDK returned:
// false at first, true once "ready" has been delivered.
TEST_F(AppBrainTest, CacheInterstitialShowsAndKeepsTheAnswer) {
    boot();
    EXPECT_EQ(pass().matrix, platform::GuiMatrix::scale(4, 4, 1));
    EXPECT_EQ(pass().rows.at(2).width, 570);
    press("Cache Interstitial"); // the SDK was never initialised here: nothing to show
    EXPECT_TRUE(saw("sdk", "appbrain", "show_interstitial -> false"));
    deliver("appbrain", "ready");
    press("Cache Interstitial");
    EXPECT_TRUE(panel<appbraintest>().hasInterstitial);
    EXPECT_EQ(row_text(2), "Interstitial Ad Ready: True");
    for (const char* inert : {"Load Interstitial", "Cache Rewarded Ad", "Show Rewarded Ad"})
        press(inert);
    // The one failed attempt is still the first press. If one of the three other buttons had tried
    // to show an ad and been refused, the count would be higher.
    EXPECT_EQ(count("sdk", "appbrain", "show_interstitial -> false"), 1);
    EXPECT_EQ(row_text(6), "Rewarded Ad Ready: False");
}

// Two different failures with two different messages: a panel is drawn but has no such button, or
// no panel is left at all.
TEST_F(AppBrainTest, APressThatNoButtonAnswersIsLogged) {
    boot();
    press("No Such Button");
    EXPECT_TRUE(saw("log", "", "press No Such Button: no button of that text on screen"));
    world.destroy(obj("Panel"));
    // Pressed on the world directly, without the helper's 0.04 s: the line is logged during the
    // call itself, so no frame has to pass.
    world.press("Cache Interstitial");
    EXPECT_TRUE(saw("log", "", "press Cache Interstitial: no test panel on screen"));
}

} // namespace
} // namespace adrelay::testing

namespace adrelay::testing {
namespace {

// The example scenario: each panel in its test scene, driven by presses.
TEST(PanelsScenario, PressesDriveEachPanel) {
    const ScenarioRun run("panels.json");
    // The row records give the drawn position: 158 is the 150-high image plus 8 of gaps, and 9 is
    // the 5-high space plus 4. The label that follows the show at 51.000 is recorded at 51.017,
    // one frame later.
    for (const char* wanted :
         {"6.000 sdk zanth_ads load_banner banner",
          "7.000 gui-row Panel/zanth_ads_example 2 label 4,158 232x20 \"No fill for placement banner\"",
          "9.000 sdk zanth_ads show rewardedVideo", "31.000 sdk ogury is_loaded ad 2 -> false",
          "35.000 sdk ogury show ad 2", "51.000 sdk appbrain show_interstitial -> true",
          "51.017 gui-row Panel/appbraintest 2 label 4,9 232x20 \"Interstitial Ad Ready: True\"",
          "52.000 log press No Such Button: no button of that text on screen"})
        EXPECT_TRUE(run.has(wanted)) << wanted;
    EXPECT_EQ(run.counted("sdk ogury show ad 2"), 1); // not at 31 s, with nothing loaded
}

} // namespace
} // namespace adrelay::testing
