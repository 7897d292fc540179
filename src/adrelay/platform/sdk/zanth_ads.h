#pragma once

#include "adrelay/platform/callback.h"

#include <map>
#include <string>
#include <string_view>

namespace adrelay::platform::sdk {

// Zanth Ads loads ads by itself once started; the app only asks whether a
// placement is ready and asks it to show one.
class ZanthAds {
public:
    enum class ShowResult { Failed, Skipped, Finished };

    virtual ~ZanthAds() = default;
    // Hands the SDK a metadata object of a category, e.g. "gdpr" with
    // "consent" = "true".
    virtual void set_metadata(std::string_view category, const std::map<std::string, std::string>& entries) = 0;
    virtual void initialize(std::string_view game_id, bool test_mode) = 0;
    [[nodiscard]] virtual bool is_ready(std::string_view placement) = 0;
    // Shows a placement; the result arrives through `on_result`.
    virtual void show(std::string_view placement, Callback<ShowResult> on_result) = 0;
};

} // namespace adrelay::platform::sdk
