#pragma once

// What the banner controllers do the same way: the scene banner id, the
// object shown while a controller runs, a Facebook view made and shown when
// loaded, and the AdMob banners of a registry with their failed-to-load
// handlers.

#include "adrelay/core/shared.h"
#include "adrelay/core/timeouts.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/callback.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/event.h"
#include "adrelay/platform/sdk/admob.h"
#include "adrelay/platform/sdk/facebook.h"
#include "adrelay/platform/sdk/sdks.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace adrelay::banners {

using AdMobView = platform::sdk::AdMobBannerView;
using FacebookView = platform::sdk::FacebookBannerView;

// "<active scene>_<controller's object>": the key of the controller's AdMob
// banner in its registry.
std::string scene_banner_id(const platform::Behaviour& controller);

// The object a controller shows while it runs; one the scene did not set is
// left alone.
void show_while_running(const platform::Behaviour& controller, platform::ObjectHandle object, bool on);

void dispose_if_alive(const platform::Behaviour& controller, FacebookView view);

// Replaces the view in `controller.*view` by a new one of the placement,
// registered with the controller's object and loading: once loaded, the
// view that field then holds is shown at `position`. `failed(controller)`
// runs on the view's failure; its impressions and clicks change nothing.
template <class C, class F>
void load_facebook_view(C& controller, FacebookView C::*view, std::string_view placement,
                        platform::sdk::Facebook::BannerPosition position, F failed) {
    using platform::Callback;
    platform::sdk::Facebook& fb = controller.engine().sdks().facebook();
    dispose_if_alive(controller, controller.*view);
    const FacebookView made = fb.create_banner_view(placement, platform::sdk::Facebook::BannerSize::Height50);
    controller.*view = made;
    const auto nothing = [](C&) {};
    // Each view is a request of its own.
    const kit::Load load{"facebook", policies::AdKind::Banner, made.id};
    platform::sdk::Facebook::BannerListener listener{
        .loaded = kit::answer(controller, load, "banner_loaded",
                              [view, position](C& c) { c.engine().sdks().facebook().show_banner(c.*view, position); }),
        .failed = kit::answer<std::string_view>(controller, load, "banner_failed",
                                                [failed](C& c, std::string_view) { failed(c); }),
        .impression_logged = Callback<>::bind(controller, nothing),
        .clicked = Callback<>::bind(controller, nothing),
    };
    const Callback<std::string_view> on_failure = listener.failed;
    fb.set_banner_listener(made, std::move(listener));
    fb.register_banner_view(made, controller.self());
    fb.load_banner(made);
    kit::requested(controller, load,
                   [on_failure] { on_failure("facebook banner_failed after its time-out", "Load timed out"); });
}

// The AdMob banners one controller has shown from its class's registry, and
// the failed-to-load handler it added to each. The handlers stay on their
// banners when the controller goes: the SDK keeps them.
class AdMobBanners {
public:
    // `owner`, the controller's class name (a literal), names the handlers
    // in the trace and the log.
    explicit AdMobBanners(std::string_view owner) : owner_(owner) {}

    // Takes the banner of the scene banner id from the registry, or makes
    // one there, adds one more handler to it and shows it when it has
    // loaded and is not on screen. One still loading shows itself. `step`
    // is the controller's failure step, run while the controller lives.
    void show(const platform::Behaviour& controller, shared::AdMobBannerRegistry& registry,
              platform::sdk::AdMob::Anchor anchor, platform::sdk::AdMob::BannerSize size,
              platform::Callback<AdMobView> step);
    // Hides the banner of the scene banner id, or stops one still loading
    // from showing itself.
    static void hide(const platform::Behaviour& controller, shared::AdMobBannerRegistry& registry);
    // The steps every failure takes first: one handler of this controller
    // off the failed banner, the scene's banner hidden, the failed one
    // destroyed; it stays registered, marked destroyed.
    void failed(const platform::Behaviour& controller, shared::AdMobBannerRegistry& registry, AdMobView banner);

private:
    platform::Callback<AdMobView> handler(const platform::Behaviour& controller,
                                          platform::Callback<AdMobView> step) const;

    std::string_view owner_;
    std::vector<std::pair<AdMobView, platform::Connection>> handlers_;
};

} // namespace adrelay::banners
