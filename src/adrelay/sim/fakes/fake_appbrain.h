#pragma once

#include "adrelay/platform/sdk/appbrain.h"
#include "adrelay/sim/fakes.h"

namespace adrelay::sim {

// Once initialised, fetches an interstitial by itself from the policy of
// "interstitial": a fill has one ready after the latency, no fill or never
// has none. A show with one ready puts it on screen and answers true; the
// next is fetched when it ends. A show with none ready answers false and
// shows nothing. Nothing is ever called back.
//
// Callbacks a script may deliver: "ready" {ready: "true" or "false", default
// "true"}, what the next show goes by.
class FakeAppBrain final : public FakeNetwork, public platform::sdk::AppBrain {
public:
    explicit FakeAppBrain(World& world);
    static const NetworkInfo& describe();

    void initialize() override;
    bool show_interstitial() override;

private:
    void fetch();

    bool initialized_ = false;
    bool ready_ = false;
};

} // namespace adrelay::sim
