#pragma once

namespace adrelay::platform::sdk {

class AppLovin {
public:
    // Where the banner shows, centred horizontally.
    enum class BannerPosition { Bottom, Top };

    virtual ~AppLovin() = default;
    // Preloads an interstitial for the default zone; the answer arrives as an
    // SDK event.
    virtual void preload_interstitial() = 0;
    virtual void show_interstitial() = 0;
    virtual void show_banner(BannerPosition position) = 0;
    virtual void hide_banner() = 0;
};

} // namespace adrelay::platform::sdk
