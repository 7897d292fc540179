#pragma once

#include "adrelay/platform/configuration.h"
#include "adrelay/platform/sdk/adcolony.h"
#include "adrelay/platform/sdk/applovin.h"
#include "adrelay/sim/fakes.h"

#include <string>

namespace adrelay::sim {

// Networks whose full fakes are still to come: for now they record the calls
// the layer makes and never answer.
class RecordingAdColony final : public FakeNetwork, public platform::sdk::AdColony {
public:
    explicit RecordingAdColony(World& w) : FakeNetwork(w, describe()) {}
    static const NetworkInfo& describe() {
        static const NetworkInfo info{"adcolony", {}, {}};
        return info;
    }
    void request_interstitial(std::string_view zone_id) override {
        record_call("request_interstitial", "zone=" + platform::mask_secret(zone_id));
    }
    void show(platform::sdk::AdColonyAd ad) override {
        record_call("show", ad.empty() ? "(no ad)" : "ad " + std::to_string(ad.id));
    }
};

class RecordingAppLovin final : public FakeNetwork, public platform::sdk::AppLovin {
public:
    explicit RecordingAppLovin(World& w) : FakeNetwork(w, describe()) {}
    static const NetworkInfo& describe() {
        static const NetworkInfo info{"applovin", {}, {}};
        return info;
    }
    void preload_interstitial() override { record_call("preload_interstitial"); }
    void show_interstitial() override { record_call("show_interstitial"); }
};

} // namespace adrelay::sim
