#pragma once

#include "adrelay/platform/sdk/zanth_ads.h"
#include "adrelay/sim/fakes.h"

#include <map>
#include <memory>
#include <string>

namespace adrelay::sim {

// Loads each placement by itself once started: ready after the policy's
// latency (never for no fill or never), not ready again once shown until it
// has reloaded. A show of a placement that is not ready fails. Each show is
// answered once.
//
// Callbacks a script may deliver: "ready" {placement: "video" or
// "rewardedVideo", default "video"; ready: "true" or "false", default
// "true"}; "show_result" {result: "failed", "skipped" or "finished", default
// "failed"}, the answer to the latest show when it has not been answered yet.
class FakeZanthAds final : public FakeNetwork, public platform::sdk::ZanthAds {
public:
    explicit FakeZanthAds(World& world);
    static const NetworkInfo& describe();

    void set_metadata(std::string_view category, const std::map<std::string, std::string>& entries) override;
    void initialize(std::string_view game_id, bool test_mode) override;
    bool is_ready(std::string_view placement) override;
    void show(std::string_view placement, platform::Callback<ShowResult> on_result) override;

private:
    struct Show {
        platform::Callback<ShowResult> on_result;
        bool answered = false;
    };
    void load(const std::string& placement);
    // The SDK's own answer to a show; nothing when the script answered it.
    void answer(const std::shared_ptr<Show>& show, ShowResult result);

    bool initialized_ = false;
    std::map<std::string, bool, std::less<>> ready_;
    std::shared_ptr<Show> latest_show_;
    Show* answering_ = nullptr; // the show the SDK is answering right now
};

} // namespace adrelay::sim
