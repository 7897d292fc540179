#pragma once

#include "adrelay/platform/sdk/ogury.h"
#include "adrelay/sim/fakes.h"

#include <cstdint>
#include <map>

namespace adrelay::sim {

// Interstitials of an initialised SDK answer a load from the policy of the
// kind "interstitial": a fill reports available, then loaded; no fill reports
// not available. Showing a loaded ad reports displayed, then closed when the
// viewer is done; showing without one reports not loaded. An SDK that was
// never initialised answers nothing.
//
// A script delivers the listener callbacks by name ("available",
// "not_available", "loaded", "displayed", "closed", "error" {code},
// "not_loaded") to the latest interstitial object, or the one in arg "ad".
//
// Opt-in videos answer alike from the policy of the kind "rewarded"; a video
// watched to its end grants its reward just before it closes, one skipped or
// closed early only closes. Their callbacks are the interstitial's with the
// prefix "rewarded_", and "rewarded_reward" {name, value}, delivered to the
// latest video object, or the one in arg "video".
class FakeOgury final : public FakeNetwork, public platform::sdk::Ogury {
public:
    explicit FakeOgury(World& world);
    static const NetworkInfo& describe();

    void initialize(std::string_view api_key) override;
    platform::sdk::OguryInterstitial create_interstitial(std::string_view ad_unit) override;
    void set_listener(platform::sdk::OguryInterstitial ad, InterstitialListener listener) override;
    void load(platform::sdk::OguryInterstitial ad) override;
    bool is_loaded(platform::sdk::OguryInterstitial ad) override;
    void show(platform::sdk::OguryInterstitial ad) override;

    platform::sdk::OguryOptinVideo create_optin_video(std::string_view ad_unit) override;
    void set_listener(platform::sdk::OguryOptinVideo video, OptinVideoListener listener) override;
    void load(platform::sdk::OguryOptinVideo video) override;
    bool is_loaded(platform::sdk::OguryOptinVideo video) override;
    void show(platform::sdk::OguryOptinVideo video) override;

private:
    // An interstitial or opt-in video object; only a video grants rewards.
    struct Ad {
        AdListener listener;
        platform::Callback<platform::sdk::OguryReward> rewarded;
        bool loaded = false;
    };
    using Ads = std::map<std::uint32_t, Ad>;
    // How objects of one kind read in records and callbacks, and the policy
    // that answers their loads.
    struct Kind {
        const char* noun;   // "ad 1", "video 1"; the callbacks' argument
        const char* policy; // the ad kind of the scenario's policy
        const char* prefix; // of the callbacks' names
    };
    static const Kind kInterstitial, kVideo;
    void complete(std::string_view callback, CallbackArgs& args) const override;
    static std::string named(const Kind& kind, std::uint32_t id);
    // Fires the callback `what` of that kind's object.
    void notify(const Kind& kind, std::uint32_t id, std::string_view what);
    void request(Ads& objects, const Kind& kind, std::uint32_t id);
    void present(Ads& objects, const Kind& kind, std::uint32_t id);
    bool loaded(const Ads& objects, const Kind& kind, std::uint32_t id) const;
    // The object a callback names, or null.
    Ad* ad(const Delivery& args);
    Ad* video(const Delivery& args);

    bool initialized_ = false;
    Ads ads_;
    std::uint32_t next_ = 0;
    Ads videos_;
    std::uint32_t next_video_ = 0;
};

} // namespace adrelay::sim
