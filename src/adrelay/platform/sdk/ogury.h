#pragma once

#include "adrelay/platform/callback.h"

#include <cstdint>
#include <string_view>

namespace adrelay::platform::sdk {

// An interstitial object of the Ogury SDK, for one ad unit; empty when none.
struct OguryInterstitial {
    std::uint32_t id = 0;
    [[nodiscard]] constexpr bool empty() const { return id == 0; }
    friend constexpr bool operator==(OguryInterstitial, OguryInterstitial) = default;
};

// An opt-in (rewarded) video object of the Ogury SDK, for one ad unit; empty
// when none.
struct OguryOptinVideo {
    std::uint32_t id = 0;
    [[nodiscard]] constexpr bool empty() const { return id == 0; }
    friend constexpr bool operator==(OguryOptinVideo, OguryOptinVideo) = default;
};

// What an opt-in video grants, as the ad unit is set up with the network.
struct OguryReward {
    std::string_view name;
    std::string_view value;
};

class Ogury {
public:
    // What the SDK calls back for an ad object, interstitial or opt-in video.
    // None carries data but the error code.
    struct AdListener {
        Callback<> available;
        Callback<> not_available;
        Callback<> loaded;
        Callback<> displayed;
        Callback<> closed;
        Callback<int> error;
        Callback<> not_loaded;
    };
    using InterstitialListener = AdListener;
    // An opt-in video also grants its reward.
    struct OptinVideoListener {
        AdListener ad;
        Callback<OguryReward> rewarded;
    };

    virtual ~Ogury() = default;
    virtual void initialize(std::string_view api_key) = 0;
    virtual OguryInterstitial create_interstitial(std::string_view ad_unit) = 0;
    virtual void set_listener(OguryInterstitial ad, InterstitialListener listener) = 0;
    virtual void load(OguryInterstitial ad) = 0;
    [[nodiscard]] virtual bool is_loaded(OguryInterstitial ad) = 0;
    // Shows the loaded ad; with none loaded the listener hears "not loaded".
    virtual void show(OguryInterstitial ad) = 0;

    virtual OguryOptinVideo create_optin_video(std::string_view ad_unit) = 0;
    virtual void set_listener(OguryOptinVideo video, OptinVideoListener listener) = 0;
    virtual void load(OguryOptinVideo video) = 0;
    [[nodiscard]] virtual bool is_loaded(OguryOptinVideo video) = 0;
    // Shows the loaded video; with none loaded the listener hears "not loaded".
    virtual void show(OguryOptinVideo video) = 0;
};

} // namespace adrelay::platform::sdk
