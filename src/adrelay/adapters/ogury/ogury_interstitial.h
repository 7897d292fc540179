#pragma once

#include "adrelay/adapters/ogury/log_lines.h"
#include "adrelay/core/timeouts.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/registry.h"
#include "adrelay/platform/sdk/ogury.h"

#include <string_view>

namespace adrelay {

// Ogury interstitials: the first network of the start-up chain, the first
// step of every waterfall run and code 8 of the dispatcher. The first Ogury
// ad of the process is shown the moment it loads; the second completes the
// start-up; from then on loaded ads are reported like any network's.
class Ogury_Interstitial : public platform::BehaviourOf<Ogury_Interstitial>, public kit::TimesOut<Ogury_Interstitial> {
public:
    static platform::ClassInfo describe();
    void on_create() override;
    void on_start() override;

    void OguryLoadInterstitial();
    void OguryLoadInterstitial2();
    void OguryShowInterstitial();
    void CloseZ();
    void oguryhaveload();
    void AdMob_InterstitialLoad();
    void oguryFirst2();
    void oguryFirst3();

    platform::ObjectHandle aaa; // the loading cover, just before it is destroyed
    platform::ObjectHandle fsm; // the object whose state machine heard "haveload"

    // The SDK's listener for the interstitial: every decision of the loader
    // is taken in its callbacks.
    class PresageInterstitialImpl {
    public:
        static platform::sdk::Ogury::InterstitialListener bind(Ogury_Interstitial& loader);
        static void onAdAvailable(Ogury_Interstitial& loader);
        static void onAdLoaded(Ogury_Interstitial& loader);
        static void onAdDisplayed(Ogury_Interstitial& loader);
        static void onAdClosed(Ogury_Interstitial& loader);
        // Not available, error and not loaded behave alike.
        static void onAdFailed(Ogury_Interstitial& loader);
    };
};

// Writes one log line per operation of the interstitial's listener.
class OGInterstitial : public ogury::LogLines<OGInterstitial> {
public:
    static platform::ClassInfo describe();
    static constexpr std::string_view plain_prefix = "";
    static constexpr std::string_view text_prefix = "";
};

// Makes the network's behaviours known by name.
void register_ogury(platform::ClassRegistry& registry);

} // namespace adrelay
