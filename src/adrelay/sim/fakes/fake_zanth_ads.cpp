#include "adrelay/sim/fakes/fake_zanth_ads.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/world.h"

namespace adrelay::sim {
namespace {

using ShowResult = platform::sdk::ZanthAds::ShowResult;

constexpr const char* kVideo = "video";
constexpr const char* kRewardedVideo = "rewardedVideo";
constexpr std::string_view kShowResult = "show_result";

std::string_view result_name(ShowResult r) {
    switch (r) {
    case ShowResult::Failed: return "failed";
    case ShowResult::Skipped: return "skipped";
    case ShowResult::Finished: return "finished";
    }
    return "failed";
}

} // namespace

const NetworkInfo& FakeZanthAds::describe() {
    using F = FakeZanthAds;
    using Args = const CallbackArgs&;
    static const NetworkInfo info{
        "zanth_ads",
        {kVideo, kRewardedVideo},
        {
            // Readiness is asked for, never called back: the row only changes
            // what the next question hears, so it always has its effect.
            sdk_state_only(row<F>("ready",
                                  {choice_arg("placement", kVideo, {kVideo, kRewardedVideo}),
                                   choice_arg("ready", "true", {"true", "false"})},
                                  "{placement} {ready}",
                                  [](F& f, Args a) {
                                      const std::string placement(text(a, "placement"));
                                      f.supersede(placement);
                                      f.ready_[placement] = text(a, "ready") == "true";
                                      return true;
                                  })),
            row<F>(kShowResult, {choice_arg("result", "failed", {"failed", "skipped", "finished"})}, "{result}",
                   [](F& f, Args a) {
                       Show* show = f.answering_ != nullptr ? f.answering_ : f.latest_show_.get();
                       f.answering_ = nullptr;
                       if (show == nullptr || show->answered) return false;
                       show->answered = true;
                       const std::string_view r = text(a, "result");
                       const ShowResult result = r == "finished"  ? ShowResult::Finished
                                                 : r == "skipped" ? ShowResult::Skipped
                                                                  : ShowResult::Failed;
                       return show->on_result("zanth_ads show result", result);
                   }),
        }};
    return info;
}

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
    if (initialized_) return;
    initialized_ = true;
    for (const std::string& placement : info().kinds)
        load(placement);
}

void FakeZanthAds::load(const std::string& placement) {
    ready_[placement] = false;
    answer_load(
        placement, placement, [this, placement] { ready_[placement] = true; }, [] {});
}

bool FakeZanthAds::is_ready(std::string_view placement) {
    auto it = ready_.find(placement);
    const bool ready = it != ready_.end() && it->second;
    record_call("is_ready", std::string(placement) + (ready ? " -> true" : " -> false"));
    return ready;
}

void FakeZanthAds::answer(const std::shared_ptr<Show>& show, ShowResult result) {
    if (show->answered) return;
    answering_ = show.get();
    fire(kShowResult, {{"result", std::string(result_name(result))}});
    answering_ = nullptr;
}

void FakeZanthAds::show(std::string_view placement, platform::Callback<ShowResult> on_result) {
    record_call("show", placement);
    auto shown = std::make_shared<Show>(Show{std::move(on_result), false});
    latest_show_ = shown;
    auto it = ready_.find(placement);
    if (it == ready_.end() || !it->second) {
        after(0, [this, shown] { answer(shown, ShowResult::Failed); });
        return;
    }
    it->second = false;
    const std::string name(placement);
    play(name, {}, [this, name, shown](AdEnd end) {
        answer(shown, end == AdEnd::Completed ? ShowResult::Finished : ShowResult::Skipped);
        load(name); // the SDK fetches the next ad by itself
    });
}

} // namespace adrelay::sim
