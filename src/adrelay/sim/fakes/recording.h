/*
 * Turns the calls made to three ad SDKs into trace records and keeps no state between them. Each
 * class gives FakeNetwork its name with two empty lists, and its deliver turns down every scripted
 * callback by returning false.
 */
#pragma once

#include "adrelay/platform/configuration.h"
#include "adrelay/platform/sdk/adcolony.h"
#include "adrelay/platform/sdk/applovin.h"
#include "adrelay/platform/sdk/vungle.h"
#include "adrelay/sim/fakes.h"

#include <string>

namespace adrelay::sim {

// Networks whose full fakes are still to come: for now they record the calls
// the layer makes and never answer.
class RecordingAdColony final : public FakeNetwork, public platform::sdk::AdColony {
public:
    explicit RecordingAdColony(World& w) : FakeNetwork(w, {"adcolony", {}, {}}) {}
    void request_interstitial(std::string_view zone_id) override {
        // The zone id is masked before it reaches the trace.
        record_call("request_interstitial", "zone=" + platform::mask_secret(zone_id));
    }
    void show(platform::sdk::AdColonyAd ad) override {
        // An empty ad gets its own text, so the trace tells a show without an ad from one with an
        // id.
        record_call("show", ad.empty() ? "(no ad)" : "ad " + std::to_string(ad.id));
    }
    bool deliver(std::string_view, const CallbackArgs&) override { return false; }
};

class RecordingAppLovin final : public FakeNetwork, public platform::sdk::AppLovin {
public:
    explicit RecordingAppLovin(World& w) : FakeNetwork(w, {"applovin", {}, {}}) {}
    void preload_interstitial() override { record_call("preload_interstitial"); }
    void show_interstitial() override { record_call("show_interstitial"); }
    bool deliver(std::string_view, const CallbackArgs&) override { return false; }
};

class RecordingVungle final : public FakeNetwork, public platform::sdk::Vungle {
public:
    explicit RecordingVungle(World& w) : FakeNetwork(w, {"vungle", {}, {}}) {}
    void load_ad(std::string_view placement) override { record_call("load_ad", placement); }
    void play_ad(const Options& options, std::string_view placement) override {
        std::string text(placement);
        // Options follow the placement in their own iteration order: placement "p" with option "x"
        // set to true is recorded as "p x=true".
        for (const auto& [k, v] : options)
            text += std::string(" ") + k + "=" + (v ? "true" : "false");
        record_call("play_ad", text);
    }
    bool deliver(std::string_view, const CallbackArgs&) override { return false; }
};

} // namespace adrelay::sim
