#pragma once

#include "adrelay/platform/callback.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace adrelay::platform::sdk {

// What a placement holds, from the placement-content interface; empty when
// the placement is unknown.
struct ZanthContent {
    std::uint32_t id = 0;
    bool showable_ad = false; // ad content that can be shown now
    [[nodiscard]] constexpr bool empty() const { return id == 0; }
};

// The SDK's second interface: a placement is asked for its content, which is
// shown when it is an ad ready to play.
class ZanthAdsContent {
public:
    enum class FinishState { Error, Skipped, Completed };

    virtual ~ZanthAdsContent() = default;
    virtual void set_metadata(std::string_view category, const std::map<std::string, std::string>& entries) = 0;
    virtual void initialize(std::string_view game_id, bool test_mode) = 0;
    [[nodiscard]] virtual bool is_ready(std::string_view placement) = 0;
    [[nodiscard]] virtual ZanthContent content(std::string_view placement) = 0;
    // Shows showable ad content; the end arrives through `on_finish`, which
    // may be empty.
    virtual void show(ZanthContent content, Callback<FinishState> on_finish) = 0;
};

// Zanth Ads loads ads by itself once started; the app only asks whether a
// placement is ready and asks it to show one.
class ZanthAds {
public:
    enum class ShowResult { Failed, Skipped, Finished };
    // A placement's state, as the SDK names it.
    enum class PlacementState { Ready, NotAvailable, Disabled, Waiting, NoFill };
    static constexpr std::array<std::string_view, 5> kPlacementStateNames{"Ready", "NotAvailable", "Disabled",
                                                                          "Waiting", "NoFill"};

    virtual ~ZanthAds() = default;
    // Hands the SDK a metadata object of a category, e.g. "gdpr" with
    // "consent" = "true".
    virtual void set_metadata(std::string_view category, const std::map<std::string, std::string>& entries) = 0;
    virtual void initialize(std::string_view game_id, bool test_mode) = 0;
    [[nodiscard]] virtual bool is_ready(std::string_view placement) = 0;
    // Shows a placement; the result arrives through `on_result`, which may be
    // empty.
    virtual void show(std::string_view placement, Callback<ShowResult> on_result) = 0;
    [[nodiscard]] virtual PlacementState placement_state(std::string_view placement) = 0;
    // Loads a banner placement: `loaded` when it has one, `error` with the
    // SDK's message when it has none.
    virtual void load_banner(std::string_view placement, Callback<> loaded, Callback<std::string_view> error) = 0;
    // Puts the loaded banner on screen; nothing without one.
    virtual void show_banner(std::string_view placement) = 0;
    // The placement-content interface of the same SDK.
    virtual ZanthAdsContent& content_interface() = 0;
};

} // namespace adrelay::platform::sdk
