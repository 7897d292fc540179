#pragma once

#include "adrelay/platform/sdk/ironsource.h"
#include "adrelay/sim/fakes.h"

#include <string_view>

namespace adrelay::sim {

// Once initialised, reports rewarded-video and offerwall availability by
// itself, from the policies of the kinds "rewarded" and "offerwall" (a fill
// reports available, no fill not available), and again after each show. An
// interstitial load is answered from the policy of "interstitial" (ready or
// load failed); a show with none ready fails. A shown rewarded video opens
// and starts; watched to its end it ends, rewards and closes, otherwise it
// only closes. A shown offerwall opens; when the viewer is done it credits
// {"credits": "10", "totalCredits": <running total>, "totalCreditsFlag":
// "false"} and closes. A banner load is answered from the policy of
// "banner".
//
// A scripted availability report is what the next show goes by.
class FakeIronSource final : public FakeNetwork, public platform::sdk::IronSource {
public:
    explicit FakeIronSource(World& world);
    static const NetworkInfo& describe();

    void set_client_side_callbacks(bool on) override;
    void set_consent(bool consent) override;
    void initialize(std::string_view app_key) override;
    std::string advertiser_id() override;
    void validate_integration() override;
    void on_pause(bool paused) override;
    bool is_rewarded_video_available() override;
    void show_rewarded_video() override;
    void load_interstitial() override;
    void show_interstitial() override;
    void show_offerwall() override;
    void load_banner(BannerPosition position) override;
    void destroy_banner() override;

private:
    // Availability of a kind, from its policy after its latency.
    void refresh(std::string_view kind);

    bool initialized_ = false;
    bool rewarded_available_ = false;
    bool offerwall_available_ = false;
    bool interstitial_ready_ = false;
    int total_credits_ = 0;
};

} // namespace adrelay::sim
