#pragma once

#include "adrelay/platform/sdk/pollfish.h"
#include "adrelay/sim/fakes.h"

#include <string>
#include <string_view>

namespace adrelay::sim {

// Each initialisation looks for a survey, from the policy of "survey": a fill
// receives one (its text empty in offerwall mode), a no fill reports none
// available. A show with a survey on the device opens it; watched to its end
// it is completed ("90,45,8,Pollfish ,Coins,900") and closes, skipped the
// player rejects it and it closes, closed it only closes; a completed or
// rejected survey is gone from the device. A show with none does nothing.
//
// Every event goes to the scene object named as the event object, by name:
// with no active object of that name (none named yet, or it was renamed,
// hidden or destroyed) nobody receives it.
class FakePollfish final : public FakeNetwork, public platform::sdk::Pollfish {
public:
    explicit FakePollfish(World& world);
    static const NetworkInfo& describe();

    void set_event_object(std::string_view object_name) override;
    void init(std::string_view api_key, const Params& params) override;
    void show() override;

private:
    // What an event says of the survey on the device.
    enum class Device { Keeps, Gains, Loses };
    // The rows of the SDK's events, each naming its event by its accessor.
    static CallbackSpec plain(std::string_view name, platform::Event<>& (*of)(FakePollfish&),
                              Device device = Device::Keeps);
    static CallbackSpec with_text(std::string_view name, std::string_view fallback,
                                  platform::Event<std::string_view>& (*of)(FakePollfish&), Device device);
    // Changes what is on the device, then raises the event on the event
    // object, when it can be reached.
    template <class Emit> bool deliver_event(Device device, const Emit& emit) {
        if (device != Device::Keeps) survey_on_device_ = device == Device::Gains;
        return reachable() && emit();
    }
    // Whether an active object answers to the event object's name.
    [[nodiscard]] bool reachable() const;

    std::string event_object_;
    bool offerwall_mode_ = false;
    bool survey_on_device_ = false;
};

} // namespace adrelay::sim
