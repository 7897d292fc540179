/*
 * Keeps a Pollfish survey on offer, covers and mutes the game while one is open, and pays the
 * amount found in the completion text. Enabling copies the key, starts the SDK and subscribes to
 * its events, which drive the rest; disabling drops the subscriptions. Completion and close work
 * together through oldGridInt: a completed survey makes the next close start the SDK again. The
 * status and the grid numbers are process-wide shared state, while the cover, the sound and the
 * pause flag belong to the loader.
 */
#include "adrelay/adapters/pollfish/pollfish.h"

#include "adrelay/core/config.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/core/show_policies.h"
#include "adrelay/core/slots.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

#include <charconv>

namespace adrelay {
namespace {

platform::sdk::Pollfish& sdk(const platform::Behaviour& b) { return b.engine().sdks().pollfish(); }
shared::PollfishLoad& fields(const platform::Behaviour& b) { return b.process().get<shared::PollfishLoad>(); }

// Fixed for this game, whatever the scene says.
platform::sdk::Pollfish::Params params() {
    return {.offerwall_mode = true,
            .indicator_padding = 10,
            .release_mode = true,
            .reward_mode = true,
            .indicator_position = platform::sdk::Pollfish::IndicatorPosition::MiddleRight,
            .request_id = "my_id"};
}

} // namespace

// For "1,2,3,4,5, +30 ,x" the loop strips five fields and leaves " +30 ,x"; the cut at the next
// comma gives " +30 ", trimming gives "+30", and without its sign it parses as 30. With fewer than
// five commas the result is empty.
std::optional<std::int32_t> survey_reward(std::string_view text) {
    std::string_view field = text;
    for (int skipped = 0; skipped < 5; ++skipped) {
        const std::size_t comma = field.find(',');
        if (comma == std::string_view::npos) return std::nullopt;
        field.remove_prefix(comma + 1);
    }
    // When the sixth field is the last one, find returns npos and substr keeps the whole rest.
    field = field.substr(0, field.find(','));
    constexpr std::string_view space = " \t\n\v\f\r";
    const std::size_t first = field.find_first_not_of(space);
    if (first == std::string_view::npos) return std::nullopt;
    // In " 30 " the first character kept is at 1 and the last at 2, so 2 - 1 + 1 = 2 characters
    // remain. The test above keeps npos out of this sum.
    field = field.substr(first, field.find_last_not_of(space) - first + 1);
    // The parser takes a minus sign only; a plus must not let one in after it.
    if (field.starts_with('+')) {
        field.remove_prefix(1);
        if (field.starts_with('-')) return std::nullopt;
    }
    std::int32_t value = 0;
    const char* end = field.data() + field.size();
    // Parsing stops at the first character that does not fit: "30x" gives 30 with ptr at the x,
    // which the comparison with end refuses. An empty field, left by a lone plus, comes back as an
    // error.
    const auto [ptr, ec] = std::from_chars(field.data(), end, value);
    // Out of range is refused too: a wrapped number would pay a made-up amount.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

platform::ClassInfo PollfishLoad::describe() {
    using L = PollfishLoad;
    return platform::ClassBuilder<L>("PollfishLoad")
        .field<&L::O>("O")
        .field<&L::X>("X")
        .field<&L::Pollfish_Pause>("Pollfish_Pause")
        .field<&L::sound>("sound")
        .field<&L::Pollfish_Pause2>("Pollfish_Pause2")
        .build();
}

void PollfishLoad::on_create() {
    // The name is kept so that on_start can tell whether it has changed since.
    event_object_ = engine().name(self());
    sdk(*this).set_event_object(event_object_);
}

void PollfishLoad::on_start() {
    // The bootstrap names a loader only after making it, so the name given at
    // creation may be the template's, which nothing answers to any more.
    if (const std::string_view now = engine().name(self()); now != event_object_) {
        event_object_ = now;
        sdk(*this).set_event_object(event_object_);
    }
}

void PollfishLoad::on_enable() {
    auto& f = fields(*this);
    // initializePollfish hands this key to the SDK, so it has to be copied first.
    f.apiKey = process().get<Ads_ALL>().apiKey;
    initializePollfish();
    f.oldGridInt = 0;
    using L = PollfishLoad;
    using platform::bind;
    auto& events = sdk(*this).events;
    subscriptions_ += events.survey_completed.subscribe(bind<&L::surveyCompleted>(*this));
    subscriptions_ += events.survey_opened.subscribe(bind<&L::surveyOpened>(*this));
    subscriptions_ += events.survey_closed.subscribe(bind<&L::surveyClosed>(*this));
    subscriptions_ += events.survey_received.subscribe(bind<&L::surveyReceived>(*this));
    subscriptions_ += events.survey_not_available.subscribe(bind<&L::surveyNotAvailable>(*this));
    subscriptions_ += events.user_not_eligible.subscribe(bind<&L::userNotEligible>(*this));
    subscriptions_ += events.user_rejected_survey.subscribe(bind<&L::userRejectedSurvey>(*this));
}

// Without this, enabling again would add a second set of subscriptions and one completed survey
// would be paid twice.
void PollfishLoad::on_disable() { subscriptions_.reset(); }

void PollfishLoad::initializePollfish() {
    auto& f = fields(*this);
    // The status is cleared before init, so that an event raised by the new start is not wiped.
    f.resetStatus();
    sdk(*this).init(f.apiKey, params());
}

void PollfishLoad::surveyReceived(std::string_view /*text*/) {
    fields(*this).set_status(true, false, false);
    slots::show(*this, O, X, true);
}

void PollfishLoad::no_survey() {
    slots::show(*this, O, X, false);
    fields(*this).resetStatus();
}

void PollfishLoad::surveyNotAvailable() { no_survey(); }

void PollfishLoad::userNotEligible() { no_survey(); }

void PollfishLoad::userRejectedSurvey() {
    // The indicators end up as in no_survey, but the rejection stays in the status instead of
    // being cleared.
    slots::show(*this, O, X, false);
    fields(*this).set_status(false, false, true);
}

void PollfishLoad::surveyOpened() {
    // surveyClosed undoes these three settings, so a change here needs its counterpart there.
    ispaused = true;
    engine().set_active(Pollfish_Pause, true);
    engine().set_active(sound, false);
}

void PollfishLoad::surveyCompleted(std::string_view text) {
    auto& f = fields(*this);
    // The status and oldGridInt are set before the text is parsed, so a survey with an unusable
    // text still counts as completed. The optional tells a missing reward from a zero one: a field
    // of 0 goes on to pay_out.
    f.surveyCompl = true;
    f.surveyOnDevice = false;
    f.surveyRejected = false;
    f.oldGridInt = -1; // the close re-initialises the SDK
    const std::optional<std::int32_t> reward = survey_reward(text);
    if (!reward) {
        // The text comes from outside; paying a guessed amount would be worse
        // than paying nothing.
        engine().log("PollfishLoad: survey completed without a usable reward in its sixth field; nothing paid");
        return;
    }
    Reward3int = *reward;
    fsm = kit::pay_out(*this, "pollfish", names::Reward7, Reward3int);
    Reward3int = 0;
}

void PollfishLoad::surveyClosed() {
    auto& f = fields(*this);
    // With curGridInt at 0, a completion leaves oldGridInt at -1, so the close starts the SDK
    // again and sets it to 0. A later close without a completion finds them equal and leaves the
    // SDK alone.
    if (f.curGridInt != f.oldGridInt) {
        f.oldGridInt = f.curGridInt;
        initializePollfish();
    }
    ispaused = false;
    engine().set_active(Pollfish_Pause, false);
    engine().set_active(sound, true);
    slots::place(*this, Pollfish_Pause2);
}

platform::ClassInfo PollfishShow::describe() { return platform::ClassBuilder<PollfishShow>("PollfishShow").build(); }

void PollfishShow::on_start() {
    kit::payout_shown(*this, "pollfish");
    sdk(*this).show();
}

void register_pollfish(platform::ClassRegistry& registry) {
    registry.add<PollfishLoad>();
    registry.add<PollfishShow>();
}

} // namespace adrelay
