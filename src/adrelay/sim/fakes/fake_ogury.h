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
class FakeOgury final : public FakeNetwork, public platform::sdk::Ogury {
public:
    explicit FakeOgury(World& world);
    static const NetworkInfo& describe();

    void initialize(std::string_view api_key) override;
    platform::sdk::OguryInterstitial create_interstitial(std::string_view ad_unit) override;
    void set_listener(platform::sdk::OguryInterstitial ad, InterstitialListener listener) override;
    void load(platform::sdk::OguryInterstitial ad) override;
    void show(platform::sdk::OguryInterstitial ad) override;

private:
    struct Ad {
        InterstitialListener listener;
        bool loaded = false;
    };
    void complete(std::string_view callback, CallbackArgs& args) const override;
    void notify(std::uint32_t id, std::string_view what);
    // The ad object a callback names, or null.
    Ad* ad(const CallbackArgs& args);

    bool initialized_ = false;
    std::map<std::uint32_t, Ad> ads_;
    std::uint32_t next_ = 0;
};

} // namespace adrelay::sim
