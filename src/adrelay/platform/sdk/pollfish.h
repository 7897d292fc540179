#pragma once

#include "adrelay/platform/event.h"

#include <string>
#include <string_view>

namespace adrelay::platform::sdk {

// The Pollfish survey SDK. It reaches the app through one scene object, named
// to it, and raises the survey events below there; once initialised it looks
// for a survey by itself and says whether it found one.
class Pollfish {
public:
    enum class IndicatorPosition { MiddleRight };

    // What initialisation takes besides the API key.
    struct Params {
        bool offerwall_mode = false;
        int indicator_padding = 0;
        bool release_mode = false;
        bool reward_mode = false;
        IndicatorPosition indicator_position = IndicatorPosition::MiddleRight;
        std::string request_id;
    };

    struct Events {
        // "CPA,IR,LOI,SurveyClass ,RewardName,RewardValue", as the SDK
        // writes it.
        Event<std::string_view> survey_completed;
        Event<> survey_opened;
        Event<> survey_closed;
        Event<std::string_view> survey_received; // may be empty in offerwall mode
        Event<> survey_not_available;
        Event<> user_not_eligible;
        Event<> user_rejected_survey;
    };

    virtual ~Pollfish() = default;
    // The scene object, by name, that the SDK's events go to.
    virtual void set_event_object(std::string_view object_name) = 0;
    virtual void init(std::string_view api_key, const Params& params) = 0;
    // The survey panel, when the SDK has something to show.
    virtual void show() = 0;

    Events events;
};

} // namespace adrelay::platform::sdk
