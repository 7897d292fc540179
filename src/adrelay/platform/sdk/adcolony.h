#pragma once

#include "adrelay/platform/event.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adrelay::platform::sdk {

// An ad object the AdColony SDK handed over, with the zone it was filled
// for; empty when none.
struct AdColonyAd {
    std::uint64_t id = 0;
    std::string zone_id;
    [[nodiscard]] bool empty() const { return id == 0; }
    friend bool operator==(const AdColonyAd&, const AdColonyAd&) = default;
};

// The AdColony SDK: configured once with the app's zones, it fills requests
// per zone. Every answer arrives through the process-wide events below.
class AdColony {
public:
    enum class Orientation { Portrait, Landscape, All };
    struct AppOptions {
        bool gdpr_required = false;
        std::string gdpr_consent;
        Orientation orientation = Orientation::All;
    };
    // The popups the SDK can put before and after a rewarded ad.
    struct AdOptions {
        bool pre_popup = false;
        bool post_popup = false;
    };

    virtual ~AdColony() = default;
    // Answered by `configured` with the zone list.
    virtual void configure(std::string_view app_id, const AppOptions& options,
                           const std::vector<std::string>& zone_ids) = 0;
    // Answered by `filled` or `request_failed`.
    virtual void request(std::string_view zone_id, const std::optional<AdOptions>& options) = 0;
    // Shows a filled ad: opened, then closed when it ends. An empty ad shows
    // nothing.
    virtual void show(const AdColonyAd& ad) = 0;

    Event<const std::vector<std::string>&> configured; // the zones
    Event<const AdColonyAd&> filled;
    Event<std::string_view> request_failed; // the zone
    Event<const AdColonyAd&> opened;
    Event<const AdColonyAd&> closed;
    Event<const AdColonyAd&> expiring;
    // Zone, success, reward name and amount.
    Event<std::string_view, bool, std::string_view, int> rewarded;
};

} // namespace adrelay::platform::sdk
