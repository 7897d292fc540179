/*
 * Simulates the AdMob SDK. A request goes to answer_load, whose outcome reaches notify, which
 * records the callback and then emits the matching event to the layer. Callbacks given by a script
 * enter through deliver and end in the same notify. Both paths keep one shared flag, whether an
 * interstitial is ready, which show_interstitial uses up.
 */
#include "adrelay/sim/fakes/admob.h"

#include "adrelay/sim/world.h"

#include <algorithm>
#include <string>

namespace adrelay::sim {
namespace {

constexpr const char* kInterstitial = "interstitial";
constexpr const char* kRewarded = "rewarded";

} // namespace

NetworkInfo FakeAdMob::describe() {
    return {"admob",
            {kInterstitial, kRewarded},
            {"interstitial_loaded", "interstitial_failed", "interstitial_opened", "interstitial_closed",
             "rewarded_loaded", "rewarded_failed", "rewarded_opened", "rewarded_closed", "rewarded"}};
}

FakeAdMob::FakeAdMob(World& world) : FakeNetwork(world, describe()) {}

void FakeAdMob::initialize() { record_call("initialize"); }

// The record comes before the event, so whatever the handlers cause is traced after its cause. A
// name that matches no branch is recorded but emits nothing: a new callback needs a branch here as
// well as its place in describe.
void FakeAdMob::notify(std::string_view what, std::string_view item, int number) {
    const std::string name = "admob " + std::string(what);
    if (what == "rewarded_failed")
        record_callback(what, "code=" + std::to_string(number));
    else if (what == "rewarded")
        record_callback(what, "item=" + std::string(item) + " amount=" + std::to_string(number));
    else
        record_callback(what);

    if (what == "interstitial_loaded")
        interstitial.loaded.emit(name);
    else if (what == "interstitial_failed")
        interstitial.failed_to_load.emit(name);
    else if (what == "interstitial_opened")
        interstitial.opened.emit(name);
    else if (what == "interstitial_closed")
        interstitial.closed.emit(name);
    else if (what == "rewarded_loaded")
        rewarded_video.loaded.emit(name);
    else if (what == "rewarded_failed")
        rewarded_video.failed_to_load.emit(name, number);
    else if (what == "rewarded_opened")
        rewarded_video.opened.emit(name);
    else if (what == "rewarded_closed")
        rewarded_video.closed.emit(name);
    else if (what == "rewarded")
        rewarded_video.rewarded.emit(name, item, number);
}

void FakeAdMob::request_interstitial() {
    record_call("request_interstitial");
    answer_load(
        kInterstitial, kInterstitial,
        [this] {
            // Set before notify, so a handler that shows the ad at once finds it ready.
            interstitial_loaded_ = true;
            notify("interstitial_loaded");
        },
        [this] {
            interstitial_loaded_ = false;
            notify("interstitial_failed");
        });
}

void FakeAdMob::show_interstitial() {
    record_call("show_interstitial");
    if (!interstitial_loaded_) return;
    // One load allows one show: a second call without a new load is recorded, then returns at the
    // check above.
    interstitial_loaded_ = false;
    play(
        kInterstitial, [this] { notify("interstitial_opened"); }, [this](AdEnd) { notify("interstitial_closed"); });
}

void FakeAdMob::request_rewarded_video() {
    record_call("request_rewarded_video");
    answer_load(
        kRewarded, kRewarded, [this] { notify("rewarded_loaded"); },
        [this] { notify("rewarded_failed", {}, kNoFill); });
}

bool FakeAdMob::deliver(std::string_view callback, const CallbackArgs& args) {
    const auto& known = info().callbacks;
    if (std::find(known.begin(), known.end(), callback) == known.end()) return false;
    if (callback == "interstitial_loaded") interstitial_loaded_ = true;
    if (callback == "interstitial_failed") interstitial_loaded_ = false;
    const std::string_view item_id = text_arg(args, "item", "coins");
    // The number is an amount for rewarded and a code for the rest: a bare rewarded gives coins
    // and 1, a bare rewarded_failed gives kNoFill.
    const long long number = callback == "rewarded" ? int_arg(args, "amount", 1) : int_arg(args, "code", kNoFill);
    notify(callback, item_id, static_cast<int>(number));
    return true;
}

} // namespace adrelay::sim
