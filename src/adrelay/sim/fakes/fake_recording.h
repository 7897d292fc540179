#pragma once

#include "adrelay/platform/configuration.h"
#include "adrelay/platform/sdk/applovin.h"
#include "adrelay/sim/fakes.h"

#include <string>

namespace adrelay::sim {

// Networks whose full fakes are still to come: for now they record the calls
// the layer makes and never answer.
class RecordingAppLovin final : public FakeNetwork, public platform::sdk::AppLovin {
public:
    explicit RecordingAppLovin(World& w) : FakeNetwork(w, describe()) {}
    static const NetworkInfo& describe() {
        static const NetworkInfo info{"applovin", {}, {}};
        return info;
    }
    void preload_interstitial() override { record_call("preload_interstitial"); }
    void show_interstitial() override { record_call("show_interstitial"); }
    void show_banner(BannerPosition position) override {
        record_call("show_banner", position == BannerPosition::Top ? "centre top" : "centre bottom");
    }
    void hide_banner() override { record_call("hide_banner"); }
};

} // namespace adrelay::sim
