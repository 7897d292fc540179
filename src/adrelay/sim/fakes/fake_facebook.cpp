#include "adrelay/sim/fakes/fake_facebook.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/world.h"

#include <limits>
#include <string>

namespace adrelay::sim {
namespace {

using Listener = platform::sdk::Facebook::BannerListener;

constexpr const char* kBanner = "banner";
constexpr std::string_view kNoFill = "No fill";

} // namespace

const NetworkInfo& FakeFacebook::describe() {
    using F = FakeFacebook;
    using Args = const CallbackArgs&;
    const ArgSpec view_arg = int_arg("view", "", 1, std::numeric_limits<std::uint32_t>::max());
    const auto simple = [&](std::string_view name, platform::Callback<> Listener::*member,
                            void (*before)(View&) = nullptr) {
        return listener_row<F>(name, view_arg, "view {view}", &F::view, member, before);
    };
    static const NetworkInfo info{
        "facebook",
        {kBanner},
        {
            simple("banner_loaded", &Listener::loaded, [](View& v) { v.loaded = true; }),
            row<F>("banner_failed", {view_arg, text_arg("error", kNoFill)}, "view {view} error={error}",
                   [](F& f, Args a) {
                       View* v = f.view(a);
                       if (v == nullptr) return false;
                       v->loaded = false;
                       return v->listener.failed("facebook banner_failed", text(a, "error"));
                   }),
            simple("banner_impression", &Listener::impression_logged),
            simple("banner_clicked", &Listener::clicked),
        }};
    return info;
}

FakeFacebook::FakeFacebook(World& world) : FakeNetwork(world, describe()) {}

void FakeFacebook::complete(std::string_view, CallbackArgs& args) const {
    args.try_emplace("view", std::to_string(next_));
}

FakeFacebook::View* FakeFacebook::view(const CallbackArgs& args) {
    auto it = views_.find(static_cast<std::uint32_t>(number(args, "view")));
    return it == views_.end() || it->second.disposed ? nullptr : &it->second;
}

std::string FakeFacebook::named(platform::sdk::FacebookBannerView view) { return "view " + std::to_string(view.id); }

void FakeFacebook::notify(std::uint32_t id, std::string_view what) { fire(what, {{"view", std::to_string(id)}}); }

platform::sdk::FacebookBannerView FakeFacebook::create_banner_view(std::string_view placement_id, BannerSize) {
    const platform::sdk::FacebookBannerView made{++next_};
    views_[made.id] = View{};
    record_call("create_banner_view", named(made) + " placement=" + platform::mask_secret(placement_id) + " height=50");
    return made;
}

void FakeFacebook::set_banner_listener(platform::sdk::FacebookBannerView view, BannerListener listener) {
    record_call("set_banner_listener", named(view));
    if (auto it = views_.find(view.id); it != views_.end()) it->second.listener = std::move(listener);
}

void FakeFacebook::register_banner_view(platform::sdk::FacebookBannerView view, platform::ObjectHandle object) {
    record_call("register_banner_view", named(view) + " object=" + std::string(world().name(object)));
}

void FakeFacebook::load_banner(platform::sdk::FacebookBannerView view) {
    record_call("load_banner", named(view));
    if (views_.find(view.id) == views_.end()) return;
    const std::uint32_t id = view.id;
    answer_load(
        named(view), kBanner, [this, id] { notify(id, "banner_loaded"); }, [this, id] { notify(id, "banner_failed"); });
}

void FakeFacebook::show_banner(platform::sdk::FacebookBannerView view, BannerPosition position) {
    record_call("show_banner", named(view) + (position == BannerPosition::Top ? " top" : " bottom"));
    auto it = views_.find(view.id);
    if (it == views_.end() || it->second.disposed || !it->second.loaded) return;
    const std::uint32_t id = view.id;
    after(0, [this, id] {
        if (!views_[id].disposed) notify(id, "banner_impression");
    });
}

void FakeFacebook::dispose_banner(platform::sdk::FacebookBannerView view) {
    record_call("dispose_banner", named(view));
    auto it = views_.find(view.id);
    if (it == views_.end()) return;
    // The listener stays: the view may be disposed from inside one of its
    // own callbacks, which must be able to return.
    it->second.disposed = true;
    supersede(named(view));
}

bool FakeFacebook::is_banner_alive(platform::sdk::FacebookBannerView view) {
    const auto it = views_.find(view.id);
    const bool alive = it != views_.end() && !it->second.disposed;
    record_call("is_banner_alive", named(view) + (alive ? " -> true" : " -> false"));
    return alive;
}

} // namespace adrelay::sim
