/*
 * Simulates an ads SDK with a readiness flag per placement and the callback of the latest show.
 * initialize loads the placements, a filled load sets the flag, and a show clears it, plays,
 * answers and loads again. Results of played, failed and scripted shows all pass through answer,
 * which records them before calling back.
 */
#include "adrelay/sim/fakes/zanth_ads.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/world.h"

namespace adrelay::sim {
namespace {

std::string_view result_name(platform::sdk::ZanthAds::ShowResult r) {
    switch (r) {
    case platform::sdk::ZanthAds::ShowResult::Failed: return "failed";
    case platform::sdk::ZanthAds::ShowResult::Skipped: return "skipped";
    case platform::sdk::ZanthAds::ShowResult::Finished: return "finished";
    }
    return "?";
}

} // namespace

// The kinds are also the list of placements initialize loads, so one added here is loaded too.
NetworkInfo FakeZanthAds::describe() { return {"zanth", {"video", "rewardedVideo"}, {"ready", "show_result"}}; }

FakeZanthAds::FakeZanthAds(World& world) : FakeNetwork(world, describe()) {}

void FakeZanthAds::set_metadata(std::string_view category, const std::map<std::string, std::string>& entries) {
    std::string text(category);
    for (const auto& [k, v] : entries)
        text += " " + k + "=" + v;
    record_call("set_metadata", text);
}

void FakeZanthAds::initialize(std::string_view game_id, bool test_mode) {
    record_call("initialize",
                "game_id=" + platform::mask_secret(game_id) + " test_mode=" + (test_mode ? "true" : "false"));
    // Loading again would reset the flags of placements that are already filled.
    if (initialized_) return;
    initialized_ = true;
    for (const std::string& placement : info().kinds)
        load(placement);
}

void FakeZanthAds::load(const std::string& placement) {
    ready_[placement] = false;
    // A no fill changes nothing, so the placement stays not ready. As a failed show starts no
    // load, only a scripted "ready" can bring it back.
    answer_load(
        placement, placement, [this, placement] { ready_[placement] = true; }, [] {});
}

bool FakeZanthAds::is_ready(std::string_view placement) {
    auto it = ready_.find(placement);
    const bool ready = it != ready_.end() && it->second;
    record_call("is_ready", std::string(placement) + (ready ? " -> true" : " -> false"));
    return ready;
}

void FakeZanthAds::answer(const platform::Callback<ShowResult>& cb, ShowResult result) {
    record_callback("show_result", result_name(result));
    cb("zanth show result", result);
}

void FakeZanthAds::show(std::string_view placement, platform::Callback<ShowResult> on_result) {
    record_call("show", placement);
    // Kept for a scripted "show_result". The lambdas below hold their own copies, so a later show
    // doesn't take over this one's answer.
    last_show_ = on_result;
    auto it = ready_.find(placement);
    if (it == ready_.end() || !it->second) {
        after(0, [this, on_result] { answer(on_result, ShowResult::Failed); });
        return;
    }
    // Cleared before playing, so a show made before the reload has filled fails.
    it->second = false;
    const std::string name(placement);
    play(name, {}, [this, name, on_result](AdEnd end) {
        answer(on_result, end == AdEnd::Completed ? ShowResult::Finished : ShowResult::Skipped);
        load(name); // the SDK fetches the next ad by itself
    });
}

bool FakeZanthAds::deliver(std::string_view callback, const CallbackArgs& args) {
    if (callback == "ready") {
        const std::string placement(text_arg(args, "placement"));
        supersede(placement);
        // Any word but "false" counts as ready.
        ready_[placement] = text_arg(args, "ready") != "false";
        record_callback("ready", placement + (ready_[placement] ? " true" : " false"));
        return true;
    }
    if (callback == "show_result") {
        const std::string_view r = text_arg(args, "result");
        // Any word other than "finished" or "skipped" is delivered as a failure.
        const ShowResult result =
            r == "finished" ? ShowResult::Finished : (r == "skipped" ? ShowResult::Skipped : ShowResult::Failed);
        answer(last_show_, result);
        return true;
    }
    return false;
}

} // namespace adrelay::sim
