/*
 * Shows, hides and retires AdMob banners kept in a registry that outlives the controllers, and
 * holds small helpers for scene objects and Facebook views. A banner is found by scene and object
 * name, so a controller that comes back to the same scene takes up the banner made earlier. show()
 * adds a failure handler on each call; that handler runs the controller's step, which is expected
 * to call failed() to retire the banner. A retired entry stays in the registry and blocks its id.
 */
#include "adrelay/banners/controller_kit.h"

#include <algorithm>

namespace adrelay::banners {
namespace {

platform::sdk::AdMob& admob(const platform::Behaviour& b) { return b.engine().sdks().admob(); }

} // namespace

// In a scene "Menu", a controller on the object "Banner" gets "Menu_Banner". Renaming the object
// between show and hide would make hide look for another banner.
std::string scene_banner_id(const platform::Behaviour& controller) {
    platform::Engine& engine = controller.engine();
    return std::string(engine.scene_name()) + "_" + std::string(engine.name(controller.self()));
}

void show_while_running(const platform::Behaviour& controller, platform::ObjectHandle object, bool on) {
    if (!object.empty()) controller.engine().set_active(object, on);
}

void dispose_if_alive(const platform::Behaviour& controller, FacebookView view) {
    platform::sdk::Facebook& fb = controller.engine().sdks().facebook();
    if (!view.empty() && fb.is_banner_alive(view)) fb.dispose_banner(view);
}

void AdMobBanners::show(const platform::Behaviour& controller, shared::AdMobBannerRegistry& registry,
                        platform::sdk::AdMob::Anchor anchor, platform::sdk::AdMob::BannerSize size,
                        platform::Callback<AdMobView> step) {
    platform::sdk::AdMob& sdk = admob(controller);
    const std::string id = scene_banner_id(controller);
    shared::AdMobBannerRegistry::Registry& banners = registry.registeredBanners();
    auto it = banners.find(id);
    const bool made = it == banners.end();
    // Anchor and size count only when the banner is made; a later call with the same id gets the
    // old banner with its old placement.
    if (made) it = banners.emplace(id, shared::AdMobBannerRegistry::Registered{sdk.create_banner(anchor, size)}).first;
    registry.banner = it->second.view;
    // The entry is never replaced, so once its banner has failed this id shows no AdMob banner for
    // as long as the registry lasts. No handler is added and the failure step does not run.
    if (it->second.destroyed) {
        controller.engine().log(std::string(owner_) + ": " + id +
                                ": its AdMob banner was destroyed after a failed load; nothing shown");
        return;
    }
    platform::Callback<AdMobView> on_failure = handler(controller, std::move(step));
    handlers_.emplace_back(registry.banner, sdk.add_banner_failed_handler(registry.banner, on_failure));
    // The call that made the banner starts the time-out; later calls for the same banner add only
    // a handler.
    if (made) {
        // The SDK tells nobody that a banner loaded (it shows itself), so
        // the time-out asks it. A banner destroyed since waits for nothing.
        const AdMobView banner = registry.banner;
        kit::requested(
            controller, {"admob", policies::AdKind::Banner, banner.id},
            [on_failure, banner] { on_failure("admob banner_failed after its time-out", banner); },
            [&e = controller.engine(), &registry, banner] {
                // The registry is searched again when the time-out asks, because the banner may
                // have been marked destroyed in the meantime. It is captured by reference and so
                // must outlive the request.
                for (const auto& [key, registered] : registry.registeredBanners())
                    if (registered.view == banner && registered.destroyed) return false;
                return !e.sdks().admob().is_banner_loaded(banner);
            });
    }
    if (sdk.is_banner_loaded(registry.banner) && !sdk.is_banner_on_screen(registry.banner))
        sdk.show_banner(registry.banner);
}

void AdMobBanners::hide(const platform::Behaviour& controller, shared::AdMobBannerRegistry& registry) {
    shared::AdMobBannerRegistry::Registry& banners = registry.registeredBanners();
    const auto it = banners.find(scene_banner_id(controller));
    if (it == banners.end() || it->second.destroyed) return;
    platform::sdk::AdMob& sdk = admob(controller);
    const AdMobView banner = it->second.view;
    // A banner still loading is not on screen yet and would show itself later, so its show-on-load
    // is cleared instead of hiding it.
    if (!sdk.is_banner_loaded(banner))
        sdk.clear_show_on_load(banner);
    else if (sdk.is_banner_on_screen(banner))
        sdk.hide_banner(banner);
}

void AdMobBanners::failed(const platform::Behaviour& controller, shared::AdMobBannerRegistry& registry,
                          AdMobView banner) {
    platform::sdk::AdMob& sdk = admob(controller);
    // One handler is released, the first found for this banner; if show() ran twice for it, the
    // second handler stays in the list.
    if (const auto mine =
            std::find_if(handlers_.begin(), handlers_.end(), [banner](const auto& h) { return h.first == banner; });
        mine != handlers_.end()) {
        mine->second.release();
        handlers_.erase(mine);
    }
    // Hiding has to come before the entry is marked, since hide() returns early for a destroyed
    // one. It works on this controller's scene banner id, which need not be the banner that
    // failed.
    hide(controller, registry);
    sdk.destroy_banner(sdk.banner_id(banner));
    // The search goes by view and not by id, so the right entry is marked even when the failed
    // banner was registered under another scene's name.
    for (auto& [id, registered] : registry.registeredBanners())
        if (registered.view == banner) registered.destroyed = true;
}

// Handlers stay on a banner after their controller is gone, and the banner
// may fail later still: the handler belongs to the process and asks first
// whether its controller lives.
platform::Callback<AdMobView> AdMobBanners::handler(const platform::Behaviour& controller,
                                                    platform::Callback<AdMobView> step) const {
    return platform::Callback<AdMobView>::process_wide(
        controller.engine(), owner_,
        [engine = &controller.engine(), step = std::move(step), owner = owner_,
         id = scene_banner_id(controller)](AdMobView failed) {
            // A failure that kit::answered turns down ends here, with neither the step nor the log
            // line.
            if (!kit::answered(*engine, {"admob", policies::AdKind::Banner, failed.id}, "banner_failed")) return;
            // The owner is resolved at the time of the failure, not when the handler was made, so
            // the step is not run for a controller destroyed in between.
            if (engine->resolve(step.owner()) != nullptr) {
                step("admob banner_failed", failed);
                return;
            }
            engine->log(std::string(owner) + ": " + id + ": AdMob banner " + std::to_string(failed.id) +
                        " failed after its controller was destroyed; ignored");
        });
}

} // namespace adrelay::banners
