#pragma once

#include "adrelay/platform/sdk/tapjoy.h"
#include "adrelay/sim/fakes.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace adrelay::sim {

// Connecting is answered from the policy of the kind "connect": a fill
// reports the connection succeeded (and the SDK connected from then on), no
// fill that it failed; a connect while connected is not answered. A
// placement's content request is answered from the policy of the kind named
// like the placement ("video", "Interstitial", "wall"; any other name goes by
// "*"): a fill reports the request succeeded with content, then the content
// ready; a no fill reports it succeeded without content. A newer request of a
// placement supersedes the answer of an older one.
//
// Showing ready content reports it shown, then dismissed when the viewer is
// done; without ready content nothing is shown. The content is used up by
// the show. A placement named "video" is a rewarded video: it reports its
// start, and its completion when watched to its end. One named "wall" is the
// offerwall: watched to its end, the player earns 25 "coins", which the next
// balance request reports as earned after the balance. Any other placement
// shows plain content.
//
// Scripts name a placement by its name (the latest made of that name); a
// name the SDK has no placement of reaches nobody.
class FakeTapjoy final : public FakeNetwork, public platform::sdk::Tapjoy {
public:
    explicit FakeTapjoy(World& world);
    static const NetworkInfo& describe();

    void set_user_consent(std::string_view consent) override;
    void set_subject_to_gdpr(bool subject) override;
    bool is_connected() override;
    void connect(std::string_view sdk_key) override;
    platform::sdk::TapjoyPlacement create_placement(std::string_view name) override;
    void request_content(platform::sdk::TapjoyPlacement placement) override;
    void show_content(platform::sdk::TapjoyPlacement placement) override;
    bool is_content_available(platform::sdk::TapjoyPlacement placement) override;
    bool is_content_ready(platform::sdk::TapjoyPlacement placement) override;
    std::string placement_name(platform::sdk::TapjoyPlacement placement) override;
    void complete_action_request(platform::sdk::TapjoyActionRequest request) override;
    void get_currency_balance() override;
    void show_default_earned_currency_alert() override;

private:
    struct Placement {
        std::string name;
        bool available = false; // the latest request found content
        bool ready = false;     // and it has arrived
    };
    void complete(std::string_view callback, CallbackArgs& args) const override;
    // The placement a callback is about: the one the SDK's own answer names
    // by number, else the latest made of the scripted name; 0 when none.
    [[nodiscard]] std::uint32_t placement_of(const Delivery& args) const;
    [[nodiscard]] Placement* find(platform::sdk::TapjoyPlacement placement);
    // How the trace names a placement.
    [[nodiscard]] std::string label(platform::sdk::TapjoyPlacement placement) const;
    // One of the SDK's own answers about a placement, with what it says of
    // the content when it says anything.
    void answer(std::string_view callback, std::uint32_t id, const char* content = nullptr);

    bool connected_ = false;
    std::map<std::uint32_t, Placement> placements_;
    std::uint32_t next_placement_ = 0;
    std::uint32_t next_request_ = 0; // the latest action request made
    int balance_ = 0;
    int unreported_ = 0; // earned on the wall since the last balance report
};

} // namespace adrelay::sim
