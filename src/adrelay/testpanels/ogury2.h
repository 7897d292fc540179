#pragma once

#include "adrelay/core/reported.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/sdk/ogury.h"

#include <string>

namespace adrelay {

namespace shared {
// The Ogury test panel's fields live for the process, so a second panel in
// a later scene shows what the last one left.
struct ogury2 : Reporter {
    explicit ogury2(platform::Process& process) : Reporter(process, "ogury2") {}
    platform::sdk::OguryInterstitial presageInterstitial;
    platform::sdk::OguryOptinVideo presageOptinVideo;
    Reported<bool> hasInterstitial{*this, "hasInterstitial", false};
    Reported<bool> hasRewardedAd{*this, "hasRewardedAd", false};
    Reported<std::string> test{*this, "test", "zz"};
    Reported<std::string> test22{*this, "test22", "zz"};
    Reported<std::string> test2{*this, "test2", "zz"};
};
} // namespace shared

// A test panel of Ogury's interstitial and opt-in video, with its own API
// key and ad units; every callback's name lands in a status text.
class ogury2 : public platform::BehaviourOf<ogury2> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
    void on_gui() override;
};

// A test panel of AppBrain's interstitial: the SDK sets itself up, so the
// panel does nothing until a button is pressed.
class appbraintest : public platform::BehaviourOf<appbraintest> {
public:
    static platform::ClassInfo describe();
    void on_gui() override;

    bool hasInterstitial = false;
    bool hasRewardedAd = false;
};

} // namespace adrelay
