#pragma once

#include "adrelay/platform/event.h"

#include <string_view>

namespace adrelay::platform::sdk {

// The AdMob SDK wrapper; it reads its app and ad unit ids from its own
// settings. One interstitial and one rewarded video at a time; every answer
// arrives through the events below, which behaviours subscribe to.
class AdMob {
public:
    struct InterstitialEvents {
        Event<> loaded;
        Event<> closed;
        Event<> opened;
        Event<> failed_to_load;
    };
    struct RewardedEvents {
        Event<> loaded;
        Event<int> failed_to_load; // the SDK's error code
        Event<> opened;
        Event<> closed;
        Event<std::string_view, int> rewarded; // item id, amount
    };

    virtual ~AdMob() = default;
    virtual void initialize() = 0;

    // Answered by `interstitial.loaded` or `interstitial.failed_to_load`.
    virtual void request_interstitial() = 0;
    // Shows the loaded interstitial: opened, then closed when it ends. With
    // none loaded nothing happens.
    virtual void show_interstitial() = 0;
    InterstitialEvents interstitial;

    // Answered by `rewarded_video.loaded` or `rewarded_video.failed_to_load`.
    virtual void request_rewarded_video() = 0;
    RewardedEvents rewarded_video;
};

} // namespace adrelay::platform::sdk
