#pragma once

#include <cstdint>
#include <string_view>

namespace adrelay::platform::sdk {

// An ad object the AdColony SDK handed over; empty when none.
struct AdColonyAd {
    std::uint64_t id = 0;
    [[nodiscard]] constexpr bool empty() const { return id == 0; }
    friend constexpr bool operator==(AdColonyAd, AdColonyAd) = default;
};

class AdColony {
public:
    virtual ~AdColony() = default;
    // Asks for an interstitial ad of a zone, with no ad options.
    virtual void request_interstitial(std::string_view zone_id) = 0;
    // Shows a received ad.
    virtual void show(AdColonyAd ad) = 0;
};

} // namespace adrelay::platform::sdk
