/*
 * Simulates an SDK that keeps one interstitial in stock by itself and never calls back.
 * Initialising starts a fetch, a fill sets ready_, a successful show uses it up, and the end of
 * that ad fetches the next.
 */
#include "adrelay/sim/fakes/fake_appbrain.h"

#include "adrelay/sim/world.h"

#include <string>

namespace adrelay::sim {
namespace {

constexpr const char* kInterstitial = "interstitial";

} // namespace

const NetworkInfo& FakeAppBrain::describe() {
    using F = FakeAppBrain;
    static const NetworkInfo info{
        "appbrain",
        {kInterstitial},
        {
            // The SDK is never asked whether it has an ad, only told to show
            // one: the row changes what that show answers.
            sdk_state_only(row<F>("ready", {choice_arg("ready", "true", {"true", "false"})}, "{ready}",
                                  [](F& f, const Delivery& a) {
                                      // Drops a pending fetch answer, which would otherwise
                                      // overwrite the scripted value later.
                                      f.supersede(kInterstitial);
                                      f.ready_ = text(a, "ready") == "true";
                                      return true;
                                  })),
        }};
    return info;
}

FakeAppBrain::FakeAppBrain(World& world) : FakeNetwork(world, describe()) {}

void FakeAppBrain::initialize() {
    record_call("initialize");
    // A repeated call must not restart the fetch, which would discard a ready ad.
    if (initialized_) return;
    initialized_ = true;
    fetch();
}

void FakeAppBrain::fetch() {
    ready_ = false;
    answer_load(
        kInterstitial, kInterstitial, [this] { ready_ = true; }, [] {});
}

bool FakeAppBrain::show_interstitial() {
    // The answer returned by question() decides, not the stored flag.
    ready_ = question("show_interstitial", {}, ready_ ? "true" : "false") == "true";
    if (!ready_) return false;
    ready_ = false;
    play(kInterstitial, {}, [this](AdEnd) { fetch(); });
    return true;
}

} // namespace adrelay::sim
