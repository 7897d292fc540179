#pragma once

#include <string_view>

namespace adrelay::platform::sdk {

// The AppLovin SDK. It reports everything as event texts ("LOADEDINTER",
// "HIDDENREWARDED", "REWARDAPPROVEDINFO|10|coins", ...), which it delivers to
// the scene object registered as its event receiver, by name, as the named
// message `event_message` carrying the text. Nothing else in the layer sends
// that message.
class AppLovin {
public:
    // Where the banner shows, centred horizontally.
    enum class BannerPosition { Bottom, Top };

    // The method every behaviour of the receiver's object is asked to run.
    static constexpr std::string_view event_message = "onAppLovinEventReceived";

    virtual ~AppLovin() = default;
    virtual void set_sdk_key(std::string_view key) = 0;
    virtual void initialize() = 0;
    // Both take their value as the text "true" or "false".
    virtual void set_user_consent(std::string_view consent) = 0;
    virtual void set_age_restricted_user(std::string_view restricted) = 0;
    // The events go to the scene object of this name from now on.
    virtual void register_event_receiver(std::string_view object_name) = 0;

    // For the default zone; the answer arrives as an event.
    virtual void request_rewarded() = 0;
    // No check that one is loaded: the SDK decides.
    virtual void show_rewarded() = 0;
    // Preloads an interstitial for the default zone; the answer arrives as an
    // event.
    virtual void preload_interstitial() = 0;
    virtual void show_interstitial() = 0;
    // Loads the banner and shows it when it has loaded.
    virtual void show_banner(BannerPosition position) = 0;
    virtual void hide_banner() = 0;
};

} // namespace adrelay::platform::sdk
