#pragma once

namespace adrelay::platform::sdk {

// The AdMob SDK wrapper; it reads its ad unit ids from its own settings.
class AdMob {
public:
    virtual ~AdMob() = default;
    virtual void show_interstitial() = 0;
};

} // namespace adrelay::platform::sdk
