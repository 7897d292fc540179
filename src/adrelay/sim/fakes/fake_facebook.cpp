/*
 * Simulates the Facebook ads SDK, where each banner view, interstitial and rewarded ad is a
 * numbered object with its own listener. The app creates an object, sets its listener, loads it
 * and shows it; loads and shows fire rows of describe() with the object's number, and the row
 * finds the object, updates its loaded flag where needed and calls the listener. Banner views have
 * a number sequence of their own, while interstitials and rewarded ads share one. Disposing marks
 * an object and drops its pending load but keeps its entry, so later lookups by number still work.
 */
#include "adrelay/sim/fakes/fake_facebook.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/world.h"

#include <limits>
#include <string>

namespace adrelay::sim {
namespace {

using Listener = platform::sdk::Facebook::BannerListener;
using IListener = platform::sdk::Facebook::InterstitialListener;
using RListener = platform::sdk::Facebook::RewardedListener;

constexpr const char* kBanner = "banner";
constexpr const char* kInterstitial = "interstitial";
constexpr const char* kRewarded = "rewarded";
// The error text a failed load reports unless a script gives another.
constexpr std::string_view kNoFill = "No fill";

} // namespace

const NetworkInfo& FakeFacebook::describe() {
    using F = FakeFacebook;
    using Args = const Delivery&;
    // No fixed default is possible for an object number: complete() supplies the latest one when
    // the callback is delivered.
    const ArgSpec view_arg = int_arg("view", "", 1, std::numeric_limits<std::uint32_t>::max());
    // Builds a row from the listener member to call and an optional `before`, which updates the
    // view; F::view turns the row's argument into that view. The two helpers below do the same for
    // ads.
    const auto simple = [&](std::string_view name, platform::Callback<> Listener::*member,
                            void (*before)(View&) = nullptr) {
        return listener_row<F>(name, view_arg, "view {view}", &F::view, member, before);
    };
    const ArgSpec ad_arg = int_arg("ad", "", 1, std::numeric_limits<std::uint32_t>::max());
    const auto on_interstitial = [&](std::string_view name, platform::Callback<> IListener::*member,
                                     void (*before)(Interstitial&) = nullptr) {
        return listener_row<F>(name, ad_arg, "ad {ad}", &F::interstitial, member, before);
    };
    const auto on_rewarded = [&](std::string_view name, platform::Callback<> RListener::*member,
                                 void (*before)(Rewarded&) = nullptr) {
        return listener_row<F>(name, ad_arg, "ad {ad}", &F::rewarded, member, before);
    };
    // A failed load, for either kind.
    const auto failed = [&](std::string_view name, auto find) {
        // `find` is captured by value because the row lives on in the static table after
        // describe() has returned. It is a pointer to member, so one body serves both ad types.
        return row<F>(name, {ad_arg, text_arg("error", kNoFill)}, "ad {ad} error={error}", [find](F& f, Args a) {
            auto* ad = (f.*find)(a);
            if (ad == nullptr) return false;
            // Cleared before the listener is told, so a show made from inside the failure callback
            // finds nothing loaded.
            ad->loaded = false;
            return ad->listener.failed(a.what(), text(a, "error"));
        });
    };
    static const NetworkInfo info{
        "facebook",
        {kBanner, kInterstitial, kRewarded},
        {
            on_interstitial("interstitial_loaded", &IListener::loaded, [](Interstitial& ad) { ad.loaded = true; }),
            failed("interstitial_failed", &F::interstitial),
            on_interstitial("interstitial_impression", &IListener::impression_logged),
            on_interstitial("interstitial_clicked", &IListener::clicked),
            on_interstitial("interstitial_closed", &IListener::closed),
            on_interstitial("interstitial_activity_destroyed", &IListener::activity_destroyed),
            on_rewarded("rewarded_loaded", &RListener::loaded, [](Rewarded& ad) { ad.loaded = true; }),
            failed("rewarded_failed", &F::rewarded),
            on_rewarded("rewarded_impression", &RListener::impression_logged),
            on_rewarded("rewarded_clicked", &RListener::clicked),
            on_rewarded("rewarded_reward_succeeded", &RListener::reward_succeeded),
            on_rewarded("rewarded_reward_failed", &RListener::reward_failed),
            on_rewarded("rewarded_closed", &RListener::closed),
            on_rewarded("rewarded_activity_destroyed", &RListener::activity_destroyed),
            simple("banner_loaded", &Listener::loaded, [](View& v) { v.loaded = true; }),
            row<F>("banner_failed", {view_arg, text_arg("error", kNoFill)}, "view {view} error={error}",
                   [](F& f, Args a) {
                       // Null for a disposed view as well as an unknown one, so a failure arriving
                       // after disposal reaches no listener.
                       View* v = f.view(a);
                       if (v == nullptr) return false;
                       v->loaded = false;
                       return v->listener.failed(a.what(), text(a, "error"));
                   }),
            simple("banner_impression", &Listener::impression_logged),
            simple("banner_clicked", &Listener::clicked),
        }};
    return info;
}

FakeFacebook::FakeFacebook(World& world) : FakeNetwork(world, describe()) {}

void FakeFacebook::complete(std::string_view callback, CallbackArgs& args) const {
    // rfind with position 0 can match only at the start, so this tests for a prefix. A number
    // given by the script is kept, since try_emplace does not overwrite it.
    if (callback.rfind("banner_", 0) == 0)
        args.try_emplace("view", std::to_string(next_));
    else
        args.try_emplace(
            "ad", std::to_string(callback.rfind("interstitial_", 0) == 0 ? latest_interstitial_ : latest_rewarded_));
}

// Returns disposed ads too; callers for which that matters test the flag themselves.
FakeFacebook::Interstitial* FakeFacebook::find_interstitial(std::uint32_t id) {
    auto it = interstitials_.find(id);
    return it == interstitials_.end() ? nullptr : &it->second;
}

FakeFacebook::Rewarded* FakeFacebook::find_rewarded(std::uint32_t id) {
    auto it = rewarded_.find(id);
    return it == rewarded_.end() ? nullptr : &it->second;
}

// Unlike view(), this does not filter out disposed ads: a late report on one still finds its
// listener.
FakeFacebook::Interstitial* FakeFacebook::interstitial(const Delivery& args) {
    return find_interstitial(static_cast<std::uint32_t>(number(args, "ad")));
}

FakeFacebook::Rewarded* FakeFacebook::rewarded(const Delivery& args) {
    return find_rewarded(static_cast<std::uint32_t>(number(args, "ad")));
}

// Serves as the load key as well as the record text, so load_ad and dispose_ad must both build it
// here for disposal to drop the right load.
std::string FakeFacebook::named(platform::sdk::FacebookAd ad) { return numbered("ad", ad.id); }

FakeFacebook::View* FakeFacebook::view(const Delivery& args) {
    auto it = views_.find(static_cast<std::uint32_t>(number(args, "view")));
    // A disposed view counts as missing, which keeps every banner row away from its listener.
    return it == views_.end() || it->second.disposed ? nullptr : &it->second;
}

// Also the load key shared by load_banner and dispose_banner; "view" keeps it apart from an ad
// with the same number.
std::string FakeFacebook::named(platform::sdk::FacebookBannerView view) { return numbered("view", view.id); }

// Goes through the named row, so a simulated answer changes state and calls the listener just as a
// scripted one would.
void FakeFacebook::notify(std::uint32_t id, std::string_view what) { fire(what, {{"view", std::to_string(id)}}); }

// The size is ignored: each view is recorded with the same height. The placement is masked in the
// record and not stored.
platform::sdk::FacebookBannerView FakeFacebook::create_banner_view(std::string_view placement_id, BannerSize) {
    const platform::sdk::FacebookBannerView made{++next_};
    views_[made.id] = View{};
    record_call("create_banner_view",
                [&] { return named(made) + " placement=" + platform::mask_secret(placement_id) + " height=50"; });
    return made;
}

void FakeFacebook::set_banner_listener(platform::sdk::FacebookBannerView view, BannerListener listener) {
    record_call("set_banner_listener", [&] { return named(view); });
    // A view number never handed out is recorded and then ignored. Setting a listener again
    // replaces the earlier one.
    if (auto it = views_.find(view.id); it != views_.end()) it->second.listener = std::move(listener);
}

void FakeFacebook::register_banner_view(platform::sdk::FacebookBannerView view, platform::ObjectHandle object) {
    // Registration leaves only this record; the object is not kept and does not affect later
    // callbacks.
    record_call("register_banner_view", [&] { return named(view) + " object=" + std::string(world().name(object)); });
}

void FakeFacebook::load_banner(platform::sdk::FacebookBannerView view) {
    record_call("load_banner", [&] { return named(view); });
    // A disposed view passes this test, but its answer stops at view(), which no longer finds it.
    if (views_.find(view.id) == views_.end()) return;
    // The answers carry the number and look the view up again when they arrive, by which time it
    // may have been disposed.
    const std::uint32_t id = view.id;
    answer_load(
        named(view), kBanner, [this, id] { notify(id, "banner_loaded"); }, [this, id] { notify(id, "banner_failed"); });
}

void FakeFacebook::show_banner(platform::sdk::FacebookBannerView view, BannerPosition position) {
    record_call("show_banner", [&] { return named(view) + (position == BannerPosition::Top ? " top" : " bottom"); });
    auto it = views_.find(view.id);
    // The loaded flag is tested but not cleared, so unlike a full-screen ad a banner can be shown
    // repeatedly from one load.
    if (it == views_.end() || it->second.disposed || !it->second.loaded) return;
    const std::uint32_t id = view.id;
    // The impression is scheduled with no delay instead of being reported from inside this call.
    // The view may be disposed before it runs, hence the second test; the entry itself is still
    // there because none is erased.
    after(0, [this, id] {
        if (!views_[id].disposed) notify(id, "banner_impression");
    });
}

void FakeFacebook::dispose_banner(platform::sdk::FacebookBannerView view) {
    record_call("dispose_banner", [&] { return named(view); });
    auto it = views_.find(view.id);
    if (it == views_.end()) return;
    // The listener stays: the view may be disposed from inside one of its
    // own callbacks, which must be able to return.
    it->second.disposed = true;
    // Drops a load answer still pending under this view's key.
    supersede(named(view));
}

bool FakeFacebook::is_banner_alive(platform::sdk::FacebookBannerView view) {
    const auto it = views_.find(view.id);
    const bool alive = it != views_.end() && !it->second.disposed;
    // The state only proposes the answer; the text question() returns decides what the app is
    // told.
    return question("is_banner_alive", named(view), alive ? "true" : "false") == "true";
}

// --- interstitial and rewarded ad objects ------------------------------------------

void FakeFacebook::initialize() { record_call("initialize"); }

platform::sdk::FacebookAd FakeFacebook::make_ad(std::string_view what, std::string_view placement_id, bool rewarded) {
    // One counter for both kinds means a number is found in only one of the two maps. The handle
    // does not carry its kind, so loading, showing and disposing rely on this to tell the kinds
    // apart.
    const platform::sdk::FacebookAd made{++next_ad_};
    if (rewarded) {
        rewarded_[made.id] = Rewarded{};
        // Remembered for complete(), which sends callbacks without an ad number to the latest ad
        // of their kind.
        latest_rewarded_ = made.id;
    } else {
        interstitials_[made.id] = Interstitial{};
        latest_interstitial_ = made.id;
    }
    record_call(what, [&] { return named(made) + " placement=" + platform::mask_secret(placement_id); });
    return made;
}

platform::sdk::FacebookAd FakeFacebook::create_interstitial_ad(std::string_view placement_id) {
    return make_ad("create_interstitial_ad", placement_id, false);
}

platform::sdk::FacebookAd FakeFacebook::create_rewarded_ad(std::string_view placement_id) {
    return make_ad("create_rewarded_ad", placement_id, true);
}

void FakeFacebook::register_ad(platform::sdk::FacebookAd ad, platform::ObjectHandle object) {
    record_call("register_ad", [&] { return named(ad) + " object=" + std::string(world().name(object)); });
}

void FakeFacebook::set_interstitial_listener(platform::sdk::FacebookAd ad, InterstitialListener listener) {
    record_call("set_interstitial_listener", [&] { return named(ad); });
    // An ad of the other kind is not in this map, so a mismatched listener is recorded but not
    // stored.
    if (auto it = interstitials_.find(ad.id); it != interstitials_.end()) it->second.listener = std::move(listener);
}

void FakeFacebook::set_rewarded_listener(platform::sdk::FacebookAd ad, RewardedListener listener) {
    record_call("set_rewarded_listener", [&] { return named(ad); });
    if (auto it = rewarded_.find(ad.id); it != rewarded_.end()) it->second.listener = std::move(listener);
}

// The row name given must belong to the ad's kind, because the row searches only that kind's map.
void FakeFacebook::notify_ad(std::uint32_t id, std::string_view what) { fire(what, {{"ad", std::to_string(id)}}); }

void FakeFacebook::load_ad(platform::sdk::FacebookAd ad) {
    record_call("load_ad", [&] { return named(ad); });
    // The map holding the number decides both the policy and the row names. A number in neither
    // map is recorded and gets no answer.
    const bool is_rewarded = rewarded_.count(ad.id) != 0;
    if (!is_rewarded && interstitials_.count(ad.id) == 0) return;
    const std::uint32_t id = ad.id;
    if (is_rewarded)
        answer_load(
            named(ad), kRewarded, [this, id] { notify_ad(id, "rewarded_loaded"); },
            [this, id] { notify_ad(id, "rewarded_failed"); });
    else
        answer_load(
            named(ad), kInterstitial, [this, id] { notify_ad(id, "interstitial_loaded"); },
            [this, id] { notify_ad(id, "interstitial_failed"); });
}

void FakeFacebook::show_ad(platform::sdk::FacebookAd ad) {
    record_call("show_ad", [&] { return named(ad); });
    const std::uint32_t id = ad.id;
    // Each branch needs an ad that is loaded and not disposed; otherwise the show leaves its
    // record and nothing more.
    if (Interstitial* i = find_interstitial(id); i != nullptr && i->loaded && !i->disposed) {
        // Cleared before playing, so one load pays for one show and a second call during playback
        // does nothing.
        i->loaded = false;
        play(
            kInterstitial, [this, id] { notify_ad(id, "interstitial_impression"); },
            [this, id](AdEnd) {
                // Checked again at the end because the app may dispose the ad while it is on
                // screen, in which case no close is reported. The lookup cannot be null, since
                // entries are never erased.
                if (!find_interstitial(id)->disposed) notify_ad(id, "interstitial_closed");
            });
    } else if (Rewarded* r = find_rewarded(id); r != nullptr && r->loaded && !r->disposed) {
        r->loaded = false;
        play(
            kRewarded, [this, id] { notify_ad(id, "rewarded_impression"); },
            [this, id](AdEnd end) {
                // One test covers both reports below: an ad disposed while playing gives neither a
                // reward result nor a close.
                if (find_rewarded(id)->disposed) return;
                // Only a completed ad earns the reward; every other ending reports failure. The
                // result comes before the close, so a listener knows the outcome by the time it
                // hears "rewarded_closed".
                notify_ad(id, end == AdEnd::Completed ? "rewarded_reward_succeeded" : "rewarded_reward_failed");
                notify_ad(id, "rewarded_closed");
            });
    }
}

void FakeFacebook::dispose_ad(platform::sdk::FacebookAd ad) {
    record_call("dispose_ad", [&] { return named(ad); });
    // The listener stays: the ad may be disposed from inside one of its own
    // callbacks, and a late report on it must find something to call.
    if (auto it = interstitials_.find(ad.id); it != interstitials_.end()) it->second.disposed = true;
    // Both maps are tried because the handle does not tell the kind; at most one of them holds the
    // number.
    if (auto it = rewarded_.find(ad.id); it != rewarded_.end()) it->second.disposed = true;
    // Uses the key load_ad loaded under, so a load still waiting does not answer after disposal.
    supersede(named(ad));
}

} // namespace adrelay::sim
