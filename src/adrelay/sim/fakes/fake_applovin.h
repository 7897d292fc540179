#pragma once

#include "adrelay/platform/sdk/applovin.h"
#include "adrelay/sim/fakes.h"

#include <string>
#include <string_view>
#include <vector>

namespace adrelay::sim {

// Every answer is an event text, sent as the named message
// "onAppLovinEventReceived" to the object registered as the receiver, found
// by its name as the engine finds objects (active ones only). Before a
// receiver is registered, or while no object of its name has a behaviour
// that takes the message, an event reaches nobody.
//
// Once initialised, a request is answered from the policy of its kind
// ("interstitial", "rewarded", "banner"): a fill sends "LOADEDINTER",
// "LOADEDREWARDED" or "LOADEDBANNER" (the banner comes on screen first, unless
// it was hidden meanwhile); no fill sends "LOADFAILED", then
// "LOADINTERFAILED", "LOADREWARDEDFAILED" or "LOADBANNERFAILED". A newer
// request of a kind supersedes the answer of an older one; a request before
// the SDK is initialised is not answered.
//
// Showing a loaded interstitial sends "DISPLAYEDINTER", and "HIDDENINTER"
// when it ends. Showing a loaded rewarded video sends "DISPLAYEDREWARDED",
// "VIDEOBEGAN", "REWARDAPPROVED" and "REWARDAPPROVEDINFO|1|coins" as it
// opens (the reward is approved when the video begins, watched or not), and
// "VIDEOSTOPPED", "HIDDENREWARDED" when it ends. Showing with none loaded
// does nothing.
//
// A script delivers any of these texts by its name (the loaded and failed
// ones also set what the next show finds), "DISPLAYFAILED", or any other
// text through "event".
class FakeAppLovin final : public FakeNetwork, public platform::sdk::AppLovin {
public:
    explicit FakeAppLovin(World& world);
    static const NetworkInfo& describe();

    void set_sdk_key(std::string_view key) override;
    void initialize() override;
    void set_user_consent(std::string_view consent) override;
    void set_age_restricted_user(std::string_view restricted) override;
    void register_event_receiver(std::string_view object_name) override;
    void request_rewarded() override;
    void show_rewarded() override;
    void preload_interstitial() override;
    void show_interstitial() override;
    void show_banner(BannerPosition position) override;
    void hide_banner() override;

private:
    friend struct FakeAppLovinRows;
    // Sends an event text to the receiver; false when nobody takes it.
    bool send_event(std::string text);
    // The live, active object of the registered name made earliest; empty
    // when there is none.
    [[nodiscard]] platform::ObjectHandle receiver() const;
    // Records a request and answers it, once initialised, from its kind's
    // policy: `loaded` on a fill, "LOADFAILED" then `failed` on no fill.
    void request(std::string_view operation, const char* kind, const char* loaded, const char* failed);
    using Texts = std::vector<const char*>;
    // Records a show and, when `ready`, plays the ad, which uses it up:
    // `opened` is sent as it comes on screen, `ended` when it ends.
    void show(std::string_view operation, const char* kind, bool& ready, Texts opened, Texts ended);

    bool initialized_ = false;
    std::string receiver_; // the registered object name; empty before
    bool interstitial_ready_ = false;
    bool rewarded_ready_ = false;
    bool banner_shown_ = false; // shown and not hidden since
    BannerPosition banner_position_ = BannerPosition::Bottom;
};

} // namespace adrelay::sim
