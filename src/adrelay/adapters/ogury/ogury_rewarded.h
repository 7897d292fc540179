#pragma once

#include "adrelay/adapters/ogury/log_lines.h"
#include "adrelay/core/kit.h"
#include "adrelay/core/timeouts.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/sdk/ogury.h"

#include <string_view>

namespace adrelay {

// Ogury's opt-in video: the middle step of slot B's fallback chain, after
// Facebook's second rewarded placement and before Zanth Ads. The interstitial
// loader starts the SDK and holds the ad unit. The loader has one indicator
// pair and one reward template, whichever slot the scene offers it for.
class OguryLoadreward : public platform::BehaviourOf<OguryLoadreward>,
                        public kit::SlotA,
                        public kit::TimesOut<OguryLoadreward> {
public:
    static platform::ClassInfo describe();
    void on_create() override;
    void on_start() override;

    void OguryLoadRewarded();
    void OguryLoadRewarded2();
    void OguryShowRewarded();
    void oguryOO();
    void oguryXX();
    void oguryRewarded();
    void oguryRewardedint2();

    // The SDK's listener for the opt-in video: each callback only forwards a
    // named message to the loader.
    class PresageOptinVideoImpl {
    public:
        static platform::sdk::Ogury::OptinVideoListener bind(OguryLoadreward& loader);
    };

private:
    // The SDK's video object; empty, with a log line, before any loader has
    // started.
    [[nodiscard]] platform::sdk::OguryOptinVideo video(std::string_view skipped) const;
};

// Slot B's show trigger, acting once when it starts: Facebook's second
// rewarded placement until it has once failed to load, then the Ogury video
// until it has once failed, then Zanth Ads for good.
class OguryShowreward : public platform::BehaviourOf<OguryShowreward> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
};

// Writes one log line per operation of the opt-in video's listener.
class OGOptinVideo : public ogury::LogLines<OGOptinVideo> {
public:
    static platform::ClassInfo describe();
    static constexpr std::string_view plain_prefix = "Video ";
    static constexpr std::string_view text_prefix = "OptinAd ";
    void OnOptinVideoRewarded(std::string_view reward);
};

} // namespace adrelay
