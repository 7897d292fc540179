#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/event.h"
#include "adrelay/platform/registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace adrelay {

// Pollfish surveys: an availability indicator, the survey status, the pause
// cover and the sound around an open survey, and the reward of a completed
// survey paid into the state machine on "Reward7". No part of the
// interstitial state, the waterfall or the reward slots.
class PollfishLoad : public platform::BehaviourOf<PollfishLoad> {
public:
    static platform::ClassInfo describe();
    void on_create() override;
    void on_start() override;
    void on_enable() override;
    void on_disable() override;

    // Clears the survey status and starts the SDK with the fixed parameters.
    void initializePollfish();

    // The SDK's events.
    void surveyCompleted(std::string_view text);
    void surveyOpened();
    void surveyClosed();
    void surveyReceived(std::string_view text);
    void surveyNotAvailable();
    void userNotEligible();
    void userRejectedSurvey();

    platform::ObjectHandle O, X;           // a survey is available / none is
    platform::ObjectHandle Pollfish_Pause; // on while a survey is open
    platform::ObjectHandle sound;          // off while a survey is open
    platform::TemplateHandle Pollfish_Pause2;
    std::int32_t Reward3int = 0;
    platform::ObjectHandle fsm; // the object whose state machine received the last reward
    bool ispaused = false;

private:
    void no_survey();

    platform::ScopedConnections subscriptions_; // live while enabled
    std::string event_object_;                  // the name the SDK was last given
};

// The reward of a survey completion text: its sixth comma-separated field as
// a decimal 32-bit integer, white space around it and a sign allowed; nothing
// when there is no such field or it is not such a number.
std::optional<std::int32_t> survey_reward(std::string_view text);

// The survey button: when it starts, it asks the SDK to show its panel.
class PollfishShow : public platform::BehaviourOf<PollfishShow> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
};

// Makes the network's behaviours known by name.
void register_pollfish(platform::ClassRegistry& registry);

} // namespace adrelay
