#pragma once

#include "adrelay/platform/sdk/admob.h"
#include "adrelay/sim/fakes.h"

#include <cstdint>
#include <string_view>

namespace adrelay::sim {

// A request is answered from the policy of its kind ("interstitial",
// "rewarded"): a fill reports loaded, no fill reports failed to load (the
// rewarded video with error code 3, no fill); a newer request supersedes the
// answer of an older one. Showing a loaded interstitial reports opened, then
// closed when it ends however it ends; showing with none loaded does nothing.
//
// Callbacks a script may deliver: "interstitial_loaded" (the next show plays
// it), "interstitial_failed", "interstitial_opened", "interstitial_closed",
// "rewarded_loaded", "rewarded_failed" {code, default 3}, "rewarded_opened",
// "rewarded_closed", "rewarded" {item, amount; default "coins", 1}.
class FakeAdMob final : public FakeNetwork, public platform::sdk::AdMob {
public:
    static constexpr int kNoFill = 3;

    explicit FakeAdMob(World& world);
    static const NetworkInfo& describe();

    void initialize() override;
    void request_interstitial() override;
    void show_interstitial() override;
    void request_rewarded_video() override;

private:
    bool interstitial_loaded_ = false;
};

} // namespace adrelay::sim
