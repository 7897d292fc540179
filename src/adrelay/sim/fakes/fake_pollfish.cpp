/*
 * Plays the Pollfish SDK against the simulated world: calls are recorded, and answers come back as
 * events fired by name. Each name leads to a row of the describe() table, whose handler first
 * updates survey_on_device_ and then emits the event if an active object carries the event
 * object's name. init() asks the survey policy for an answer, and show() plays only while a survey
 * is held. Fired and scripted events pass through the same rows, so both change the held survey
 * alike.
 */
#include "adrelay/sim/fakes/fake_pollfish.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/world.h"

namespace adrelay::sim {
namespace {

constexpr const char* kSurvey = "survey";
constexpr std::string_view kCompletion = "90,45,8,Pollfish ,Coins,900";

using F = FakePollfish;
using Args = const Delivery&;

} // namespace

// `of` is called at delivery, on the fake being driven, so the shared static table holds no
// reference to one instance's events.
CallbackSpec FakePollfish::plain(std::string_view name, platform::Event<>& (*of)(F&), Device device) {
    return row<F>(name, {}, "",
                  [of, device](F& f, Args a) { return f.deliver_event(device, [&] { return of(f).emit(a.what()); }); });
}

CallbackSpec FakePollfish::with_text(std::string_view name, std::string_view fallback,
                                     platform::Event<std::string_view>& (*of)(F&), Device device) {
    return row<F>(name, {text_arg("text", fallback)}, "\"{text}\"", [of, device](F& f, Args a) {
        return f.deliver_event(device, [&] { return of(f).emit(a.what(), FakeNetwork::text(a, "text")); });
    });
}

const NetworkInfo& FakePollfish::describe() {
    static const NetworkInfo info{
        "pollfish",
        {kSurvey},
        {
            with_text(
                "survey_completed", kCompletion,
                [](F& f) -> platform::Event<std::string_view>& { return f.events.survey_completed; }, Device::Loses),
            plain("survey_opened", [](F& f) -> platform::Event<>& { return f.events.survey_opened; }),
            plain("survey_closed", [](F& f) -> platform::Event<>& { return f.events.survey_closed; }),
            with_text(
                "survey_received", "",
                [](F& f) -> platform::Event<std::string_view>& { return f.events.survey_received; }, Device::Gains),
            plain(
                "survey_not_available", [](F& f) -> platform::Event<>& { return f.events.survey_not_available; },
                Device::Loses),
            plain(
                "user_not_eligible", [](F& f) -> platform::Event<>& { return f.events.user_not_eligible; },
                Device::Loses),
            plain(
                "user_rejected_survey", [](F& f) -> platform::Event<>& { return f.events.user_rejected_survey; },
                Device::Loses),
        }};
    return info;
}

FakePollfish::FakePollfish(World& world) : FakeNetwork(world, describe()) {}

// The name is looked up afresh for each event, so renaming or hiding the object between two events
// stops the second. An unnamed event object is ruled out before the search.
bool FakePollfish::reachable() const { return !event_object_.empty() && !world().find_active(event_object_).empty(); }

void FakePollfish::set_event_object(std::string_view object_name) {
    record_call("set_event_object", object_name);
    event_object_ = std::string(object_name);
}

void FakePollfish::init(std::string_view api_key, const Params& params) {
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    record_call("init", [&] {
        return "api_key=" + platform::mask_secret(api_key) + " offerwall_mode=" + flag(params.offerwall_mode) +
               " indicator_padding=" + std::to_string(params.indicator_padding) +
               " release_mode=" + flag(params.release_mode) + " reward_mode=" + flag(params.reward_mode) +
               " indicator_position=middle right request_id=" + platform::mask_secret(params.request_id);
    });
    offerwall_mode_ = params.offerwall_mode;
    // A survey held from an earlier init is dropped until the new answer arrives, so a show in
    // between is recorded with "(no survey)" and opens nothing.
    survey_on_device_ = false;
    answer_load(
        kSurvey, kSurvey,
        [this] {
            fire("survey_received", {{"text", offerwall_mode_ ? "" : std::string(kCompletion)}});
        },
        [this] { fire("survey_not_available"); });
}

void FakePollfish::show() {
    record_call("show", survey_on_device_ ? "" : "(no survey)");
    if (!survey_on_device_) return;
    play(
        kSurvey, [this] { fire("survey_opened"); },
        [this](AdEnd end) {
            // The completed and rejected rows take the survey off the device, while the closed row
            // leaves it alone. A survey closed early can therefore be shown again without another
            // init.
            if (end == AdEnd::Completed) fire("survey_completed");
            if (end == AdEnd::Skipped) fire("user_rejected_survey");
            fire("survey_closed");
        });
}

} // namespace adrelay::sim
