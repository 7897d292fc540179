#pragma once

#include "adrelay/platform/event.h"

#include <map>
#include <string>
#include <string_view>

namespace adrelay::platform::sdk {

// The Vungle SDK: placements requested and played by their reference ids.
// Every answer arrives through the process-wide events below; a request is
// answered by a playable report for its placement.
class Vungle {
public:
    using Options = std::map<std::string, bool, std::less<>>;

    // How an ad ended; the layer reads whether the view was completed.
    struct FinishDetails {
        bool completed_view = false;
    };
    enum class Consent { Accepted, Denied };

    struct Events {
        Event<> initialized;
        Event<std::string_view> ad_started; // the placement id
        Event<std::string_view, const FinishDetails&> ad_finished;
        Event<std::string_view, bool> playable_changed; // the placement id, whether it can play now
    };

    virtual ~Vungle() = default;
    // Starts the SDK; it reports initialised when it is ready.
    virtual void initialize(std::string_view app_id) = 0;
    virtual void update_consent(Consent status, std::string_view message_version) = 0;
    virtual void load_ad(std::string_view placement) = 0;
    // No check that the placement can play: the SDK decides.
    virtual void play_ad(const Options& options, std::string_view placement) = 0;

    Events events;
};

} // namespace adrelay::platform::sdk
