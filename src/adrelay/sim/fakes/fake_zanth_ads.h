#pragma once

#include "adrelay/platform/sdk/zanth_ads.h"
#include "adrelay/sim/fakes.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace adrelay::sim {

// Loads each placement by itself once started: ready after the policy's
// latency (never for no fill or never), not ready again once shown until it
// has reloaded. A show of a placement that is not ready fails. Each show is
// answered once. A placement's state is Ready while it is ready, NoFill after
// a load answered with no fill, NotAvailable before the SDK is initialised
// and Waiting otherwise. Readiness questions are recorded only when their
// answer changes (a test panel asks every frame).
//
// The banner placement loads when asked, from the policy of "banner": a fill
// calls its loaded callback, no fill its error callback with a message. A
// loaded banner shown is on screen.
//
// The placement-content interface reads the same placements: a placement's
// content is showable while it is ready, and showing it plays the placement.
//
// Callbacks a script may deliver: "ready" {placement: "video" or
// "rewardedVideo", default "video"; ready: "true" or "false", default
// "true"}; "show_result" {result: "failed", "skipped" or "finished", default
// "failed"}, the answer to the latest show (of either interface) when it has
// not been answered yet; "banner_loaded" and "banner_error" {message, default
// "No fill for placement banner"}, to the latest banner load.
class FakeZanthAds final : public FakeNetwork, public platform::sdk::ZanthAds {
public:
    explicit FakeZanthAds(World& world);
    static const NetworkInfo& describe();

    void set_metadata(std::string_view category, const std::map<std::string, std::string>& entries) override;
    void initialize(std::string_view game_id, bool test_mode) override;
    bool is_ready(std::string_view placement) override;
    void show(std::string_view placement, platform::Callback<ShowResult> on_result) override;
    PlacementState placement_state(std::string_view placement) override;
    void load_banner(std::string_view placement, platform::Callback<> loaded,
                     platform::Callback<std::string_view> error) override;
    void show_banner(std::string_view placement) override;
    platform::sdk::ZanthAdsContent& content_interface() override { return content_; }

private:
    using FinishState = platform::sdk::ZanthAdsContent::FinishState;
    // A show of either interface: one of the two callbacks is set.
    struct Show {
        platform::Callback<ShowResult> on_result;
        platform::Callback<FinishState> on_finish;
        bool answered = false;
        std::uint32_t number = 0; // the n-th show of the process
    };
    struct Banner {
        platform::Callback<> loaded;
        platform::Callback<std::string_view> error;
    };
    class Content final : public platform::sdk::ZanthAdsContent {
    public:
        explicit Content(FakeZanthAds& sdk) : sdk_(sdk) {}
        void set_metadata(std::string_view category, const std::map<std::string, std::string>& entries) override;
        void initialize(std::string_view game_id, bool test_mode) override;
        bool is_ready(std::string_view placement) override;
        platform::sdk::ZanthContent content(std::string_view placement) override;
        void show(platform::sdk::ZanthContent content, platform::Callback<FinishState> on_finish) override;

    private:
        FakeZanthAds& sdk_;
        std::map<std::uint32_t, std::string> placements_; // content id -> placement
    };

    void start(std::string_view prefix, std::string_view game_id, bool test_mode);
    void metadata(std::string_view prefix, std::string_view category,
                  const std::map<std::string, std::string>& entries);
    bool ready(std::string_view prefix, std::string_view placement);
    void present(std::string_view prefix, std::string_view placement, Show show);
    void load(const std::string& placement);
    // The SDK's own answer to a show; nothing when the script answered it.
    void answer(const std::shared_ptr<Show>& show, ShowResult result);

    bool initialized_ = false;
    std::map<std::string, bool, std::less<>> ready_;
    std::set<std::string, std::less<>> no_fill_;
    std::shared_ptr<Show> latest_show_;
    // Every show by its number: the SDK's own answer names the show it
    // answers (an argument no script gives), so a replayed answer reaches
    // the same one.
    std::map<std::uint32_t, std::shared_ptr<Show>> shows_;
    Banner banner_;
    bool banner_loaded_ = false;
    Content content_{*this};
};

} // namespace adrelay::sim
