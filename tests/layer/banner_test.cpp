// The primary banner controller on the fake SDKs: its cascade across scene
// loads, both modes, the AdMob banner registry, and failures that arrive after
// the controller that asked is gone.
#include "banner_fixture.h"

#include "adrelay/platform/configuration.h"

namespace adrelay::testing {
namespace {

class Banners : public BannerTest {
protected:
    // The secondary controller has tests of its own.
    Banners() : BannerTest(banner_game({"Banner2"})) {}
    shared::AdMobBanner& flags() { return fields<shared::AdMobBanner>(); }
    // A controller of that name in the current scene, started in a mode.
    ObjectHandle controller(const char* name, bool mode3 = false) {
        const ObjectHandle h = world.spawn(sim::object(name, {sim::behaviour("AdMobBanner")}));
        if (mode3) world.send(h, msg::FB3);
        world.run_for(0.05);
        return h;
    }
    void banner3() {
        world.spawn("Banner3");
        world.run_for(0.05);
    }
    platform::Event<std::string_view>& ironsource_failed() { return world.fakes().ironsource().banner.load_failed; }
    // A mode-3 controller subscribes to IronSource and goes (back to mode 1
    // first, or not); then, under a Banner3, IronSource fails. What the
    // AppLovin banner was asked.
    std::string appLovin_after_the_subscriber_is_gone(bool back_to_mode1) {
        from_admob();
        policy("admob", "banner", Answer::NoFill, 1.0);
        const ObjectHandle h = controller("Banner", true);
        world.run_for(1.0);
        EXPECT_EQ(ironsource_failed().size(), 1u);
        if (back_to_mode1) world.send(h, msg::FB1);
        enter("Plain");
        banner3(); // the mode-3 position is now the top
        const auto from = mark();
        deliver("ironsource", "banner_load_failed");
        EXPECT_TRUE(flags().applovin_Banner);
        const auto shown = lines(from);
        const auto it = std::find_if(shown.begin(), shown.end(),
                                     [](const std::string& l) { return l.rfind("sdk applovin ", 0) == 0; });
        return it == shown.end() ? "(nothing)" : it->substr(std::string("sdk applovin ").size());
    }
    // A start with AdMob as the source of both modes.
    void from_admob() {
        flags().FB_Banner = false;
        flags().ADMOBBanner = true;
        flags().FB_Banner3 = false;
        flags().ADMOBBanner3 = true;
    }
};

TEST_F(Banners, TheCascadeMovesFromFacebookToAppLovinAndEachLaterSceneStartsWhereItStands) {
    policy("facebook", "banner", Answer::NoFill, 1.0);
    enter("Start");
    EXPECT_EQ(calls("facebook",
                    "create_banner_view view 1 placement=" + platform::mask_secret(fields<shared::FBload>().FBBanner)),
              1);
    EXPECT_EQ(banner_calls(0), calls("facebook", "")) << "no other network is asked first";
    world.run_for(1.0);
    EXPECT_FALSE(flags().FB_Banner);
    EXPECT_TRUE(flags().ADMOBBanner);
    EXPECT_EQ(calls("admob", "create_banner banner 1 at lower centre, smart banner"), 1);

    // AdMob fails in the next scene, which asks Facebook no more.
    policy("admob", "banner", Answer::NoFill, 1.0);
    auto from = mark();
    enter("Game");
    EXPECT_EQ(calls("admob", "clear_show_on_load banner 1", from), 1) << "the Start banner was still loading";
    EXPECT_EQ(calls("facebook", "", from), 0);
    EXPECT_EQ(calls("admob", "create_banner banner 2", from), 1);
    world.run_for(1.0);
    EXPECT_EQ(calls("admob", "destroy_banner id=2", from), 1);
    EXPECT_FALSE(flags().ADMOBBanner);
    EXPECT_TRUE(flags().IronSourceBanner);
    EXPECT_EQ(calls("ironsource", "load_banner smart bottom", from), 1);
    EXPECT_EQ(ironsource_failed().size(), 1u);

    // IronSource fails in the scene after: its request comes 1 s after
    // start, and the failure reaches the subscription of the Game scene's
    // controller, which is gone.
    policy("ironsource", "banner", Answer::NoFill, 1.0);
    from = mark();
    enter("Start");
    const std::int64_t entered = loaded_at("Start");
    EXPECT_EQ(calls("ironsource", "destroy_banner", from), 1);
    world.run_for(3.0);
    ASSERT_EQ(times_of("ironsource", "load_banner smart bottom").size(), 2u);
    EXPECT_EQ(times_of("ironsource", "load_banner smart bottom")[1], entered + 1'000'000);
    EXPECT_EQ(calls("facebook", "", from) + calls("admob", "create_banner", from), 0);
    EXPECT_FALSE(flags().IronSourceBanner);
    EXPECT_TRUE(flags().applovin_Banner);
    EXPECT_EQ(calls("applovin", "show_banner centre bottom", from), 1);

    // AppLovin from now on: leaving hides it once, the next scene shows it
    // 10 s after its start and asks nobody else.
    from = mark();
    enter("Game");
    const std::int64_t game = loaded_at("Game");
    EXPECT_EQ(calls("applovin", "hide_banner", from), 1);
    world.run_for(15);
    EXPECT_EQ(banner_calls(from), 1);
    EXPECT_EQ(times_of("applovin", "show_banner centre bottom").back(), game + 10'000'000);
}

TEST_F(Banners, IronSourceFailureEventsShowAppLovinOnceHoweverManyAndHoweverManySubscriptions) {
    // Subscriptions are never removed, so they add up from case to case.
    struct Case {
        int new_subscriptions, events;
    };
    int subscriptions = 0;
    for (const Case c : {Case{1, 2}, Case{1, 1}}) {
        enter("Plain");
        from_admob();
        flags().applovin_Banner = false;
        policy("admob", "banner", Answer::NoFill, 1.0);
        // Names of their own, so each makes a new AdMob banner.
        for (int i = 0; i < c.new_subscriptions; ++i)
            controller(("Banner" + std::to_string(++subscriptions)).c_str());
        world.run_for(1.0);
        policy("admob", "banner", Answer::Never);
        ASSERT_TRUE(flags().IronSourceBanner);
        ASSERT_EQ(ironsource_failed().size(), static_cast<std::size_t>(subscriptions));
        const auto from = mark();
        for (int i = 0; i < c.events; ++i)
            deliver("ironsource", "banner_load_failed");
        EXPECT_EQ(calls("applovin", "show_banner", from), 1) << subscriptions << " " << c.events;
        EXPECT_FALSE(flags().IronSourceBanner);
        EXPECT_FALSE(flags().IronSourceBanner3);
    }
}

TEST_F(Banners, ModeThreeGoesToTheTopUnderABanner3AndFallsToIronSourceThere) {
    for (const bool top : {true, false}) {
        enter("Plain");
        flags().FB_Banner3 = true;
        flags().ADMOBBanner3 = false;
        flags().IronSourceBanner3 = false;
        const std::size_t subscribed = ironsource_failed().size();
        policy("facebook", "banner", Answer::Fill, 1.0);
        policy("admob", "banner", Answer::NoFill, 1.0);
        const auto from = mark();
        if (top) banner3();
        EXPECT_EQ(fields<shared::Banner3>().Banner3TOP.get(), top);
        controller(top ? "Top" : "Bottom", true);
        EXPECT_EQ(calls("facebook", "create_banner_view", from), 1);
        EXPECT_TRUE(saw("sdk", "facebook",
                        "create_banner_view view " + std::to_string(top ? 1 : 2) +
                            " placement=" + platform::mask_secret(fields<shared::FBload>().FBBanner3) + " height=50",
                        from));
        world.run_for(1.0);
        EXPECT_EQ(calls("facebook", top ? "show_banner view 1 top" : "show_banner view 2 bottom", from), 1);

        deliver("facebook", "banner_failed");
        EXPECT_EQ(calls("facebook", "dispose_banner", from), 1);
        EXPECT_FALSE(flags().FB_Banner3);
        EXPECT_TRUE(flags().ADMOBBanner3);
        world.run_for(1.0);
        EXPECT_FALSE(flags().ADMOBBanner3);
        EXPECT_TRUE(flags().IronSourceBanner3);
        EXPECT_EQ(calls("ironsource", top ? "load_banner smart top" : "load_banner smart bottom", from), 1);
        // Only the bottom request listens for its failure.
        EXPECT_EQ(ironsource_failed().size(), subscribed + (top ? 0 : 1));
        // Mode 1's flags are its own.
        EXPECT_TRUE(flags().FB_Banner);
        EXPECT_FALSE(flags().ADMOBBanner);
    }
    enter("Plain");
    EXPECT_FALSE(fields<shared::Banner3>().Banner3TOP);
}

TEST_F(Banners, ModeOneUnderABanner3AtTheInitialFlagsRequestsNoBanner) {
    banner3();
    const auto from = mark();
    controller("Banner");
    world.run_for(30);
    EXPECT_EQ(banner_calls(from), 0);
    EXPECT_EQ(calls("ironsource", "", from), 0);
}

TEST_F(Banners, ModeOneUnderABanner3KeepsItsFlagsOnAnAdMobFailureAndNeverAsksAboutTheDestroyedBannerAgain) {
    from_admob();
    policy("admob", "banner", Answer::NoFill, 1.0);
    banner3();
    auto from = mark();
    const ObjectHandle first = controller("Banner");
    EXPECT_EQ(calls("facebook", "", from), 0);
    EXPECT_EQ(calls("admob", "create_banner banner 1", from), 1);
    world.run_for(1.0);
    EXPECT_EQ(calls("admob", "destroy_banner id=1", from), 1);
    EXPECT_TRUE(flags().ADMOBBanner);
    EXPECT_FALSE(flags().IronSourceBanner);
    EXPECT_EQ(calls("ironsource", "", from), 0);

    // The same scene banner id, in either mode: the registry hands out the
    // destroyed banner, and nothing is asked of the SDK about it.
    world.destroy(first);
    for (const bool mode3 : {false, true}) {
        from = mark();
        const ObjectHandle again = controller("Banner", mode3);
        world.destroy(again);
        EXPECT_EQ(calls("admob", "", from), 0) << mode3;
        EXPECT_EQ(count("log", "",
                        "AdMobBanner: Plain_Banner: its AdMob banner was destroyed after a failed load; nothing shown",
                        from),
                  1);
        EXPECT_EQ(fields<shared::AdMobBanner>().banner, platform::sdk::AdMobBannerView{1});
    }
}

TEST_F(Banners, ReturningToASceneTakesItsRegisteredBannerAndShowsItAgain) {
    from_admob();
    policy("admob", "banner", Answer::Fill, 1.0);
    enter("Start");
    world.run_for(1.0);
    EXPECT_TRUE(saw("banner", "admob", "banner 1 on screen"));
    auto from = mark();
    enter("Game");
    EXPECT_EQ(calls("admob", "hide_banner banner 1", from), 1);
    EXPECT_EQ(calls("admob", "create_banner banner 2", from), 1);

    from = mark();
    enter("Start");
    EXPECT_EQ(calls("admob", "create_banner", from), 0);
    EXPECT_EQ(calls("admob", "show_banner banner 1", from), 1);
    EXPECT_EQ(fields<shared::AdMobBanner>().banner, platform::sdk::AdMobBannerView{1});
    // Its first controller's handler is still on it.
    EXPECT_EQ(calls("admob", "add_banner_failed_handler banner 1 -> 2 handlers", from), 1);
}

TEST_F(Banners, AnAdMobFailureAfterItsControllersSceneWasLeftIsIgnoredAndTheLiveControllerStillActs) {
    from_admob();
    enter("Start");
    enter("Game");
    const std::string ignored = "AdMobBanner: Start_Banner: AdMob banner 1 failed after its controller was destroyed; "
                                "ignored";
    auto from = mark();
    deliver("admob", "banner_failed", {{"banner", "1"}});
    EXPECT_EQ(count("log", "", ignored, from), 1);
    EXPECT_EQ(calls("admob", "", from), 0);
    EXPECT_TRUE(flags().ADMOBBanner);
    EXPECT_FALSE(flags().IronSourceBanner);

    // Back in Start, the new controller's handler sits beside the old one.
    enter("Start");
    from = mark();
    deliver("admob", "banner_failed", {{"banner", "1"}});
    EXPECT_EQ(count("log", "", ignored, from), 1);
    EXPECT_EQ(calls("admob", "destroy_banner id=1", from), 1);
    EXPECT_FALSE(flags().ADMOBBanner);
    EXPECT_TRUE(flags().IronSourceBanner);
}

TEST_F(Banners, AnIronSourceSubscriptionOutlivesItsControllerAndActsWithItsMode) {
    // No AppLovin loader has started its SDK in this game.
    EXPECT_EQ(appLovin_after_the_subscriber_is_gone(false), "show_banner centre top (not initialised)");
}

TEST_F(Banners, AnIronSourceSubscriptionActsWithTheModeItsControllerLastHad) {
    EXPECT_EQ(appLovin_after_the_subscriber_is_gone(true), "show_banner centre bottom (not initialised)");
}

TEST_F(Banners, TheObjectToShowWhileTheControllerRunsIsSwitchedOnlyWhenSet) {
    enter("Start");
    const ObjectHandle shown = world.lookup("Banner/MoreBannerESC");
    EXPECT_TRUE(world.active_self(shown));
    const auto from = mark();
    const auto dropped = world.dropped();
    enter("Plain");
    EXPECT_TRUE(saw("deactivate", "Banner/MoreBannerESC", "", from));
    world.destroy(controller("Bare"));
    EXPECT_EQ(world.dropped(), dropped);
}

} // namespace
} // namespace adrelay::testing
