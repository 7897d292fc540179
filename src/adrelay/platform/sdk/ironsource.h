#pragma once

#include "adrelay/platform/event.h"

#include <map>
#include <string>
#include <string_view>

namespace adrelay::platform::sdk {

// The IronSource SDK: rewarded videos whose availability it pushes by
// itself, interstitials loaded on request, an offerwall that credits the
// player, and one banner. Every answer arrives through the process-wide
// events below.
class IronSource {
public:
    // What an offerwall credit carries, every value as text:
    // {"credits": "10", "totalCredits": "110", "totalCreditsFlag": "false"}.
    using Credits = std::map<std::string, std::string, std::less<>>;

    struct RewardedVideoEvents {
        Event<> opened;
        Event<> closed;
        Event<bool> availability_changed;
        Event<> started;
        Event<> ended;
        Event<std::string_view> rewarded;    // the placement's name
        Event<std::string_view> show_failed; // the error
        Event<std::string_view> clicked;     // the placement's name
    };
    struct InterstitialEvents {
        Event<> ready;
        Event<std::string_view> load_failed; // the error
        Event<> show_succeeded;
        Event<std::string_view> show_failed; // the error
        Event<> clicked;
        Event<> opened;
        Event<> closed;
    };
    struct OfferwallEvents {
        Event<> closed;
        Event<> opened;
        Event<std::string_view> show_failed; // the error
        Event<const Credits&> credited;
        Event<std::string_view> credits_failed; // the error
        Event<bool> availability_changed;
    };
    struct BannerEvents {
        Event<> loaded;
        Event<std::string_view> load_failed; // the error
    };
    enum class BannerPosition { Bottom, Top };

    virtual ~IronSource() = default;

    virtual void set_client_side_callbacks(bool on) = 0;
    virtual void set_consent(bool consent) = 0;
    // By app key only; the SDK then reports availability by itself.
    virtual void initialize(std::string_view app_key) = 0;
    virtual std::string advertiser_id() = 0;
    virtual void validate_integration() = 0;
    virtual void on_pause(bool paused) = 0;

    [[nodiscard]] virtual bool is_rewarded_video_available() = 0;
    virtual void show_rewarded_video() = 0;
    virtual void load_interstitial() = 0;
    // No check that one is loaded: the SDK answers show_failed itself.
    virtual void show_interstitial() = 0;
    virtual void show_offerwall() = 0;
    // A banner of the smart size.
    virtual void load_banner(BannerPosition position) = 0;
    virtual void destroy_banner() = 0;

    RewardedVideoEvents rewarded_video;
    InterstitialEvents interstitial;
    OfferwallEvents offerwall;
    BannerEvents banner;
};

} // namespace adrelay::platform::sdk
