#pragma once

namespace adrelay::platform::sdk {

// AppBrain has no load step and no callbacks: once initialised it fetches
// interstitials by itself, and a show answers at once whether one was shown.
class AppBrain {
public:
    virtual ~AppBrain() = default;
    virtual void initialize() = 0;
    // Shows an interstitial if the SDK has one; true when it was shown.
    [[nodiscard]] virtual bool show_interstitial() = 0;
};

} // namespace adrelay::platform::sdk
