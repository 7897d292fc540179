#pragma once

#include "adrelay/platform/sdk/adcolony.h"
#include "adrelay/sim/fakes.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace adrelay::sim {

// Once configured, each zone's request is answered from the policy of its
// kind: the zone configured as "InterstitialZoneID" is the kind
// "interstitial", "CurrencyZoneID" the kind "rewarded". A fill hands over a
// new ad object of that zone, no fill reports the request failed with the
// zone; a newer request of a zone supersedes the answer of an older one. A
// request before the SDK is configured, or for a zone it does not know, is
// never answered. Configuring reports the zone list as soon as the call has
// returned.
//
// Showing a filled ad reports it opened, then closed when it ends; a rewarded
// ad watched to its end first grants its reward (success, "coins", 1).
// Showing an empty ad, one already shown or one the SDK never filled shows
// nothing and reports nothing.
//
// A script names a zone by its kind, and an ad object by its number ("ad",
// default the latest made).
class FakeAdColony final : public FakeNetwork, public platform::sdk::AdColony {
public:
    explicit FakeAdColony(World& world);
    static const NetworkInfo& describe();

    void configure(std::string_view app_id, const AppOptions& options,
                   const std::vector<std::string>& zone_ids) override;
    void request(std::string_view zone_id, const std::optional<AdOptions>& options) override;
    void show(const platform::sdk::AdColonyAd& ad) override;

private:
    struct Ad {
        std::string kind;
        bool shown = false;
    };
    void complete(std::string_view callback, CallbackArgs& args) const override;
    // The zone id the app was given for a kind, and the kind of a zone id
    // (empty for a zone the app was not given).
    [[nodiscard]] std::string_view zone_of(std::string_view kind) const;
    [[nodiscard]] std::string_view kind_of(std::string_view zone_id) const;
    // The ad object a callback names, or null.
    [[nodiscard]] const Ad* ad(const Delivery& args) const;
    [[nodiscard]] platform::sdk::AdColonyAd handle(const Delivery& args) const;
    void notify(std::string_view callback, std::uint64_t id);

    bool configured_ = false;
    std::vector<std::string> zones_;
    std::map<std::uint64_t, Ad> ads_;
    std::uint64_t next_ = 0; // the latest ad object made
};

} // namespace adrelay::sim
