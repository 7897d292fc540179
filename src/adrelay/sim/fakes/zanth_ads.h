#pragma once

#include "adrelay/platform/sdk/zanth_ads.h"
#include "adrelay/sim/fakes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace adrelay::sim {

// Loads each placement by itself once started: ready after the policy's
// latency (never for no fill or never), not ready again once shown until it
// has reloaded. A show of a placement that is not ready fails.
class FakeZanthAds final : public FakeNetwork, public platform::sdk::ZanthAds {
public:
    explicit FakeZanthAds(World& world);
    static NetworkInfo describe();

    void set_metadata(std::string_view category, const std::map<std::string, std::string>& entries) override;
    void initialize(std::string_view game_id, bool test_mode) override;
    bool is_ready(std::string_view placement) override;
    void show(std::string_view placement, platform::Callback<ShowResult> on_result) override;

    // "ready" {placement, ready: "true"|"false"}; "show_result" {result:
    // "failed"|"skipped"|"finished"} to the latest show's callback.
    bool deliver(std::string_view callback, const CallbackArgs& args) override;

private:
    void load(const std::string& placement);
    void answer(const platform::Callback<ShowResult>& cb, ShowResult result);

    bool initialized_ = false;
    std::map<std::string, bool, std::less<>> ready_;
    platform::Callback<ShowResult> last_show_;
};

} // namespace adrelay::sim
