// The secondary banner controller on the fake SDKs: its cascade across scene
// loads, its registry and flags kept apart from the primary controller's,
// and the one IronSource and one AppLovin banner the two controllers share.
#include "banner_fixture.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/trace.h"

namespace adrelay::testing {
namespace {

class SecondaryBanner : public BannerTest {
protected:
    // Alone in the reference scenes, so that every banner call is its own.
    SecondaryBanner() : BannerTest(banner_game({"Banner"})) {}
    shared::AdMobBanner2& flags() { return fields<shared::AdMobBanner2>(); }
};

TEST_F(SecondaryBanner, TheCascadeMovesFromFacebookToAppLovinAndEachLaterSceneStartsWhereItStands) {
    policy("facebook", "banner", Answer::NoFill, 1.0);
    policy("admob", "banner", Answer::Fill, 1.0);
    enter("Start");
    EXPECT_TRUE(world.active_self(world.lookup("Banner2/MoreBannerESC2")));
    EXPECT_EQ(calls("facebook", "create_banner_view view 1 placement=" +
                                    platform::mask_secret(fields<shared::FBload>().FBBanner2) + " height=50"),
              1);
    EXPECT_EQ(banner_calls(0), calls("facebook", "")) << "no other network is asked first";
    world.run_for(1.0);
    EXPECT_EQ(calls("facebook", "dispose_banner view 1"), 1);
    EXPECT_FALSE(flags().FB_Banner2);
    EXPECT_TRUE(flags().ADMOBBanner2);
    EXPECT_EQ(calls("admob", "create_banner banner 1 at middle centre, medium rectangle"), 1);
    world.run_for(1.0);
    EXPECT_TRUE(saw("banner", "admob", "banner 1 on screen"));

    // AdMob in the next scene, which asks Facebook no more; the Start
    // banner's late failure reaches a controller that is gone.
    policy("admob", "banner", Answer::NoFill, 1.0);
    auto from = mark();
    enter("Game");
    EXPECT_TRUE(saw("deactivate", "Banner2/MoreBannerESC2", "", from));
    EXPECT_EQ(calls("admob", "hide_banner banner 1", from), 1);
    EXPECT_EQ(calls("facebook", "", from), 0);
    EXPECT_EQ(calls("admob", "create_banner banner 2", from), 1);
    deliver("admob", "banner_failed", {{"banner", "1"}});
    EXPECT_EQ(count("log", "",
                    "AdMobBanner2: Start_Banner2: AdMob banner 1 failed after its controller was destroyed; ignored",
                    from),
              1);
    EXPECT_TRUE(flags().ADMOBBanner2);
    EXPECT_FALSE(flags().applovin_Banner2);
    world.run_for(1.0);
    EXPECT_EQ(calls("admob", "destroy_banner id=2", from), 1);
    EXPECT_FALSE(flags().ADMOBBanner2);
    EXPECT_TRUE(flags().applovin_Banner2);
    EXPECT_EQ(calls("applovin", "show_banner centre bottom", from), 1) << "at once";

    // AppLovin from now on: leaving hides it, the next scene shows it 10 s
    // after its start and asks nobody else.
    from = mark();
    enter("Start");
    EXPECT_EQ(calls("applovin", "hide_banner", from), 1);
    EXPECT_EQ(calls("admob", "", from), 0);
    world.run_for(15);
    EXPECT_EQ(banner_calls(from), 1);
    EXPECT_EQ(times_of("applovin", "show_banner centre bottom").back(), loaded_at("Start") + 10'000'000);

    // AppLovin's banner fails while the primary controller does not use
    // AppLovin: the AppLovin loader moves this controller on to IronSource.
    flags().applovin_Banner2 = false;
    flags().IronSourceBanner2 = true;
    from = mark();
    enter("Game");
    EXPECT_EQ(calls("ironsource", "destroy_banner", from), 1);
    EXPECT_EQ(calls("applovin", "", from), 0);
    world.run_for(15);
    EXPECT_EQ(calls("ironsource", "load_banner", from), 1);
    EXPECT_EQ(calls("facebook", "create_banner_view", from) + calls("admob", "", from) + calls("applovin", "", from),
              0);
    EXPECT_EQ(times_of("ironsource", "load_banner smart bottom").back(), loaded_at("Game") + 1'000'000);
    // Nothing here hears IronSource fail: it stays the source for good.
    deliver("ironsource", "banner_load_failed");
    EXPECT_TRUE(flags().IronSourceBanner2);
    from = mark();
    enter("Start");
    EXPECT_EQ(calls("ironsource", "destroy_banner", from), 1);
    world.run_for(2);
    EXPECT_EQ(calls("ironsource", "load_banner", from), 1);
}

// Both controllers in the scene.
class BothBanners : public BannerTest {
protected:
    BothBanners() : BannerTest(banner_game({})) {}
    shared::AdMobBanner& primary() { return fields<shared::AdMobBanner>(); }
    shared::AdMobBanner2& secondary() { return fields<shared::AdMobBanner2>(); }
    void no_facebook() {
        primary().FB_Banner = false;
        secondary().FB_Banner2 = false;
    }
};

TEST_F(BothBanners, DestroyingEitherControllerWhileBothUseTheOneIronSourceOrAppLovinBannerTakesItFromBoth) {
    struct Case {
        const char* network;
        bool primary_uses, secondary_uses, destroy_primary;
        int removed;
    };
    for (const Case c : {
             Case{"applovin", true, true, true, 1},
             Case{"applovin", true, true, false, 1},
             Case{"applovin", true, false, false, 0},
             Case{"applovin", false, true, true, 0},
             Case{"ironsource", true, true, true, 1},
             Case{"ironsource", true, true, false, 1},
             Case{"ironsource", true, false, false, 0},
             Case{"ironsource", false, true, true, 0},
         }) {
        const std::string what = std::string(c.network) + (c.primary_uses ? " primary" : "") +
                                 (c.secondary_uses ? " secondary" : "") +
                                 (c.destroy_primary ? ", primary destroyed" : ", secondary destroyed");
        enter("Plain");
        no_facebook();
        const bool applovin = std::string(c.network) == "applovin";
        primary().applovin_Banner = applovin && c.primary_uses;
        primary().IronSourceBanner = !applovin && c.primary_uses;
        secondary().applovin_Banner2 = applovin && c.secondary_uses;
        secondary().IronSourceBanner2 = !applovin && c.secondary_uses;
        auto from = mark();
        const ObjectHandle first = world.spawn(sim::object("Banner", {sim::behaviour("AdMobBanner")}));
        const ObjectHandle second = world.spawn(sim::object("Banner2", {sim::behaviour("AdMobBanner2")}));
        world.run_for(11);
        // Each user asks for the one banner in its own time.
        EXPECT_EQ(banner_calls(from), int{c.primary_uses} + int{c.secondary_uses}) << what;

        from = mark();
        world.destroy(c.destroy_primary ? first : second);
        EXPECT_EQ(calls(c.network, applovin ? "hide_banner" : "destroy_banner", from), c.removed) << what;
        // The other controller does not know and asks for nothing.
        world.run_for(15);
        EXPECT_EQ(banner_calls(from), 0) << what;
    }
}

TEST_F(BothBanners, OnOneObjectEachControllerKeepsItsOwnAdMobBannerAndOnlyItsOwnFailureMovesItsFlags) {
    no_facebook();
    primary().ADMOBBanner = true;
    secondary().ADMOBBanner2 = true;
    const auto both = [this] {
        world.spawn(sim::object("Banner", {sim::behaviour("AdMobBanner"), sim::behaviour("AdMobBanner2")}));
        world.run_for(0.05);
    };
    both();
    EXPECT_EQ(calls("admob", "create_banner banner 1 at lower centre, smart banner"), 1);
    EXPECT_EQ(calls("admob", "create_banner banner 2 at middle centre, medium rectangle"), 1);
    EXPECT_EQ(primary().banner, platform::sdk::AdMobBannerView{1});
    EXPECT_EQ(secondary().banner, platform::sdk::AdMobBannerView{2});

    // Left while both still load, each stops its own banner from showing
    // itself; back again, each takes its own from its registry.
    auto from = mark();
    enter("Plain");
    EXPECT_EQ(calls("admob", "clear_show_on_load banner 1", from), 1);
    EXPECT_EQ(calls("admob", "clear_show_on_load banner 2", from), 1);
    from = mark();
    both();
    EXPECT_EQ(calls("admob", "create_banner", from), 0);
    EXPECT_EQ(calls("admob", "add_banner_failed_handler banner 1 -> 2 handlers", from), 1);
    EXPECT_EQ(calls("admob", "add_banner_failed_handler banner 2 -> 2 handlers", from), 1);

    from = mark();
    deliver("admob", "banner_failed", {{"banner", "2"}});
    EXPECT_EQ(count("log", "",
                    "AdMobBanner2: Plain_Banner: AdMob banner 2 failed after its controller was destroyed; ignored",
                    from),
              1);
    EXPECT_EQ(calls("admob", "destroy_banner id=2", from), 1);
    EXPECT_EQ(calls("admob", "destroy_banner", from), 1);
    EXPECT_FALSE(secondary().ADMOBBanner2);
    EXPECT_TRUE(secondary().applovin_Banner2);
    EXPECT_EQ(calls("applovin", "show_banner centre bottom", from), 1);
    EXPECT_TRUE(primary().ADMOBBanner);
    EXPECT_FALSE(primary().IronSourceBanner);
    EXPECT_EQ(calls("ironsource", "", from), 0);
}

// The example scenario: both controllers fall from Facebook to AdMob; the
// secondary one on to AppLovin at once, the primary one through IronSource
// to AppLovin too. In the next scenes both show the one AppLovin banner
// 10 s after their start and both hide it when their scene goes; the
// primary controller destroyed alone hides it for both.
TEST(SecondaryBannerScenario, BothCascadesMeetAtTheOneAppLovinBanner) {
    const auto s = sim::load_scenario(std::string(ADRELAY_SOURCE_DIR) + "/scenarios/banner2.json", sim::all_classes());
    const auto world = sim::run_scenario(s, sim::all_classes());
    std::vector<std::string> seen;
    for (const auto& r : world->trace().records()) {
        const std::string line = sim::format_text(r);
        if (line.find("sdk applovin show_banner") != std::string::npos ||
            line.find("sdk applovin hide_banner") != std::string::npos ||
            line.find("medium rectangle") != std::string::npos)
            seen.push_back(line);
    }
    const std::string show = " sdk applovin show_banner centre bottom";
    const std::string hide = " sdk applovin hide_banner";
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "1.000 sdk admob create_banner banner 2 at middle centre, medium rectangle", "4.000" + show,
                        "6.000" + show, "20.000" + hide, "20.000" + hide, "30.000" + show, "30.000" + show,
                        "40.000" + hide, "40.000" + hide, "50.000" + show, "50.000" + show, "55.000" + hide}));
}

} // namespace
} // namespace adrelay::testing
