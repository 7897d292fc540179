#pragma once

namespace adrelay::platform::sdk {

class AppLovin {
public:
    virtual ~AppLovin() = default;
    // Preloads an interstitial for the default zone; the answer arrives as an
    // SDK event.
    virtual void preload_interstitial() = 0;
    virtual void show_interstitial() = 0;
};

} // namespace adrelay::platform::sdk
