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

class Ogury {
public:
    // What the SDK calls back for an interstitial object. None carries data
    // but the error code.
    struct InterstitialListener {
        Callback<> available;
        Callback<> not_available;
        Callback<> loaded;
        Callback<> displayed;
        Callback<> closed;
        Callback<int> error;
        Callback<> not_loaded;
    };

    virtual ~Ogury() = default;
    virtual void initialize(std::string_view api_key) = 0;
    virtual OguryInterstitial create_interstitial(std::string_view ad_unit) = 0;
    virtual void set_listener(OguryInterstitial ad, InterstitialListener listener) = 0;
    virtual void load(OguryInterstitial ad) = 0;
    // Shows the loaded ad; with none loaded the listener hears "not loaded".
    virtual void show(OguryInterstitial ad) = 0;
};

} // namespace adrelay::platform::sdk
