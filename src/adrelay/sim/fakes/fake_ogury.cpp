/*
 * Plays the part of the Ogury SDK for two families of ad objects, interstitials and opt-in videos,
 * each with its own ids and map. Both run through the same request, present and loaded code, told
 * apart by a Kind that holds the argument noun, the policy and the callback prefix. An object is
 * created, given a listener, loaded and shown; outcomes are fired by name with the object's id,
 * and the table's rows use that id to find the listener. Loading needs initialize first.
 */
#include "adrelay/sim/fakes/fake_ogury.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/world.h"

#include <limits>
#include <string>

namespace adrelay::sim {
namespace {
using Listener = platform::sdk::Ogury::AdListener;
} // namespace

// The noun must match the argument name used in describe(), since notify() and complete() fill in
// the id under it. Callbacks keep a reference to these constants, which works because they have
// static lifetime.
const FakeOgury::Kind FakeOgury::kInterstitial{"ad", "interstitial", ""};
const FakeOgury::Kind FakeOgury::kVideo{"video", "rewarded", "rewarded_"};

const NetworkInfo& FakeOgury::describe() {
    using F = FakeOgury;
    using Args = const Delivery&;
    // The upper limit is that of the id type, so the casts in ad() and video() lose nothing. When
    // a callback leaves the id out, complete() supplies the latest object's.
    const ArgSpec ad_arg = int_arg("ad", "", 1, std::numeric_limits<std::uint32_t>::max());
    const ArgSpec video_arg = int_arg("video", "", 1, std::numeric_limits<std::uint32_t>::max());
    const ArgSpec code_arg = int_arg("code", "0", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // Every row reaches the listener of the object named by its first
    // argument: "ad" for an interstitial, "video" for an opt-in video.
    using Before = void (*)(Ad&);
    // The one place where an object becomes loaded. As it belongs to the row, a scripted "loaded"
    // makes an object ready to show just as a policy answer does.
    const Before loads = [](Ad& ad) { ad.loaded = true; };
    const auto on_ad = [&](std::string_view name, platform::Callback<> Listener::*member, Before before = nullptr) {
        return listener_row<F>(name, ad_arg, "ad {ad}", &F::ad, member, before);
    };
    const auto on_video = [&](std::string_view name, platform::Callback<> Listener::*member, Before before = nullptr) {
        return listener_row<F>(name, video_arg, "video {video}", &F::video, member, before);
    };
    // `find` is the member function that looks up the object, &F::ad or &F::video. The row copies
    // it because the locals of this function are gone when a callback is delivered. An unknown id
    // gives false and calls no listener.
    const auto error = [&](std::string_view name, const ArgSpec& object, std::string_view trace, auto find) {
        return row<F>(name, {object, code_arg}, trace, [find](F& f, Args a) {
            auto* ad = (f.*find)(a);
            return ad != nullptr && ad->listener.error(a.what(), static_cast<int>(number(a, "code")));
        });
    };
    static const NetworkInfo info{
        "ogury",
        {kInterstitial.policy, kVideo.policy},
        {
            on_ad("available", &Listener::available),
            on_ad("not_available", &Listener::not_available),
            on_ad("loaded", &Listener::loaded, loads),
            on_ad("displayed", &Listener::displayed),
            on_ad("closed", &Listener::closed),
            error("error", ad_arg, "ad {ad} code={code}", &F::ad),
            on_ad("not_loaded", &Listener::not_loaded),
            on_video("rewarded_available", &Listener::available),
            on_video("rewarded_not_available", &Listener::not_available),
            on_video("rewarded_loaded", &Listener::loaded, loads),
            on_video("rewarded_displayed", &Listener::displayed),
            on_video("rewarded_closed", &Listener::closed),
            error("rewarded_error", video_arg, "video {video} code={code}", &F::video),
            on_video("rewarded_not_loaded", &Listener::not_loaded),
            row<F>("rewarded_reward", {video_arg, text_arg("name", "coins"), text_arg("value", "1")},
                   "video {video} name={name} value={value}",
                   [](F& f, Args a) {
                       // The reward callback is kept beside the common listener, because only
                       // opt-in videos set one.
                       Ad* v = f.video(a);
                       return v != nullptr && v->rewarded(a.what(), {text(a, "name"), text(a, "value")});
                   }),
        }};
    return info;
}

FakeOgury::FakeOgury(World& world) : FakeNetwork(world, describe()) {}

void FakeOgury::complete(std::string_view callback, CallbackArgs& args) const {
    // Tests whether the name starts with the video prefix. The interstitial prefix is empty and
    // would match every name, so it has to be the fallback: "rewarded_closed" gets the latest
    // video, "closed" the latest interstitial. try_emplace leaves an id that was already given as
    // it is.
    if (callback.rfind(kVideo.prefix, 0) == 0)
        args.try_emplace(kVideo.noun, std::to_string(next_video_));
    else
        args.try_emplace(kInterstitial.noun, std::to_string(next_));
}

FakeOgury::Ad* FakeOgury::ad(const Delivery& args) {
    auto it = ads_.find(static_cast<std::uint32_t>(number(args, kInterstitial.noun)));
    return it == ads_.end() ? nullptr : &it->second;
}

FakeOgury::Ad* FakeOgury::video(const Delivery& args) {
    auto it = videos_.find(static_cast<std::uint32_t>(number(args, kVideo.noun)));
    return it == videos_.end() ? nullptr : &it->second;
}

std::string FakeOgury::named(const Kind& kind, std::uint32_t id) { return numbered(kind.noun, id); }

void FakeOgury::notify(const Kind& kind, std::uint32_t id, std::string_view what) {
    // The callback is named by the kind's prefix and `what`, both short.
    char name[48];
    const std::string_view prefix = kind.prefix;
    // Joins prefix and name without a terminator; the length travels in the view. "rewarded_"
    // fills 9 characters and "closed" 6 more, giving a name of 15. Both copies stop at the end of
    // the buffer, so a name over 48 characters would be cut.
    const std::size_t size = prefix.copy(name, sizeof name);
    const std::size_t more = what.copy(name + size, sizeof name - size);
    fire({name, size + more}, {{kind.noun, std::to_string(id)}});
}

void FakeOgury::initialize(std::string_view api_key) {
    record_call("initialize", [&] { return "api_key=" + platform::mask_secret(api_key); });
    initialized_ = true;
}

platform::sdk::OguryInterstitial FakeOgury::create_interstitial(std::string_view ad_unit) {
    // Incremented before use, so the counter holds the id of the latest interstitial, which
    // complete() relies on. Videos count separately, so ad 1 and video 1 can exist together.
    const std::uint32_t id = ++next_;
    ads_[id] = Ad{};
    record_call("create_interstitial",
                [&] { return named(kInterstitial, id) + " ad_unit=" + platform::mask_secret(ad_unit); });
    return {id};
}

platform::sdk::OguryOptinVideo FakeOgury::create_optin_video(std::string_view ad_unit) {
    const std::uint32_t id = ++next_video_;
    videos_[id] = Ad{};
    record_call("create_optin_video", [&] { return named(kVideo, id) + " ad_unit=" + platform::mask_secret(ad_unit); });
    return {id};
}

void FakeOgury::set_listener(platform::sdk::OguryInterstitial ad, InterstitialListener listener) {
    record_call("set_listener", [&] { return named(kInterstitial, ad.id); });
    // A listener for an unknown id is recorded and then dropped.
    if (auto it = ads_.find(ad.id); it != ads_.end()) it->second.listener = std::move(listener);
}

void FakeOgury::set_listener(platform::sdk::OguryOptinVideo video, OptinVideoListener listener) {
    record_call("set_listener", [&] { return named(kVideo, video.id); });
    if (auto it = videos_.find(video.id); it != videos_.end()) {
        // The listener is split: the part shared with interstitials goes where the common rows
        // look, the reward callback into its own field.
        it->second.listener = std::move(listener.ad);
        it->second.rewarded = std::move(listener.rewarded);
    }
}

void FakeOgury::request(Ads& objects, const Kind& kind, std::uint32_t id) {
    record_call("load", [&] { return named(kind, id) + (initialized_ ? "" : " (not initialised)"); });
    // A load of an unknown object, or one made before initialize, is recorded but gets no callback
    // at all.
    if (objects.find(id) == objects.end() || !initialized_) return;
    // The key names the single object, so loads of different objects do not supersede each other,
    // though all of a kind share one policy.
    answer_load(
        named(kind, id), kind.policy,
        [this, &kind, id] {
            // The callbacks hold the id and not a pointer to the object, which is looked up again
            // at delivery. "loaded" follows "available" and is the one that sets the flag.
            notify(kind, id, "available");
            notify(kind, id, "loaded");
        },
        [this, &kind, id] { notify(kind, id, "not_available"); });
}

// An opt-in video watched to its end grants its reward just before it closes.
void FakeOgury::present(Ads& objects, const Kind& kind, std::uint32_t id) {
    record_call("show", [&] { return named(kind, id); });
    auto it = objects.find(id);
    if (it == objects.end()) return;
    if (!it->second.loaded) {
        after(0, [this, &kind, id] { notify(kind, id, "not_loaded"); });
        return;
    }
    // Cleared before play, so showing again without a new load reports "not_loaded".
    it->second.loaded = false;
    play(
        kind.policy, [this, &kind, id] { notify(kind, id, "displayed"); },
        [this, &kind, id](AdEnd end) {
            // Compares addresses, so the Kind must be passed on by reference and never copied. A
            // completed video gives displayed, reward, closed; a completed interstitial gives
            // displayed, closed.
            if (&kind == &kVideo && end == AdEnd::Completed) notify(kind, id, "reward");
            notify(kind, id, "closed");
        });
}

// Map and Kind must belong together in these overloads, since the same id can exist in both maps.
void FakeOgury::load(platform::sdk::OguryInterstitial ad) { request(ads_, kInterstitial, ad.id); }
void FakeOgury::load(platform::sdk::OguryOptinVideo video) { request(videos_, kVideo, video.id); }
void FakeOgury::show(platform::sdk::OguryInterstitial ad) { present(ads_, kInterstitial, ad.id); }
void FakeOgury::show(platform::sdk::OguryOptinVideo video) { present(videos_, kVideo, video.id); }

bool FakeOgury::loaded(const Ads& objects, const Kind& kind, std::uint32_t id) const {
    const auto it = objects.find(id);
    const bool loaded = it != objects.end() && it->second.loaded;
    // The flag is only the proposed answer. A different reply reaches the caller but leaves the
    // flag alone, and show() goes by the flag.
    return question("is_loaded", named(kind, id), loaded ? "true" : "false") == "true";
}

bool FakeOgury::is_loaded(platform::sdk::OguryInterstitial ad) { return loaded(ads_, kInterstitial, ad.id); }
bool FakeOgury::is_loaded(platform::sdk::OguryOptinVideo video) { return loaded(videos_, kVideo, video.id); }

} // namespace adrelay::sim
