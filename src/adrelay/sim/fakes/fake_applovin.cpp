/*
 * Simulates the AppLovin SDK, whose answers all reach the app as text messages to one named
 * object. Requests and shows fire rows of describe() by name; a row first updates the ready flag
 * if it has one to change, then send_event looks up the receiver and delivers the text to its
 * behaviours. Requests and banner shows need initialize() first, and a show of a full-screen ad
 * needs a ready flag that a load has set. Texts sent before register_event_receiver are lost, not
 * queued.
 */
#include "adrelay/sim/fakes/fake_applovin.h"

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/configuration.h"
#include "adrelay/platform/symbol.h"
#include "adrelay/sim/world.h"

#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

constexpr const char* kInterstitial = "interstitial";
constexpr const char* kRewarded = "rewarded";
constexpr const char* kBanner = "banner";

using F = FakeAppLovin;
using Args = const Delivery&;

// Any value other than Top reads as the bottom.
std::string_view position_name(platform::sdk::AppLovin::BannerPosition p) {
    return p == platform::sdk::AppLovin::BannerPosition::Top ? "centre top" : "centre bottom";
}

} // namespace

// A row named after the text it sends; `before` sets what the next show
// finds.
struct FakeAppLovinRows {
    static CallbackSpec text(std::string_view name, void (*before)(F&) = nullptr) {
        // Only a view of the name is captured, so the name must outlive the table, as the string
        // literals passed below do.
        return row<F>(name, {}, "", [name, before](F& f, Args) {
            // Runs before the text is sent, so a receiver that shows the ad from inside its
            // message finds the flag already set.
            if (before != nullptr) before(f);
            return f.send_event(std::string(name));
        });
    }
    static void interstitial_ready(F& f) { f.interstitial_ready_ = true; }
    static void interstitial_gone(F& f) { f.interstitial_ready_ = false; }
    static void rewarded_ready(F& f) { f.rewarded_ready_ = true; }
    static void rewarded_gone(F& f) { f.rewarded_ready_ = false; }
};

const NetworkInfo& FakeAppLovin::describe() {
    using R = FakeAppLovinRows;
    static const NetworkInfo info{
        "applovin",
        {kInterstitial, kRewarded, kBanner},
        {
            R::text("LOADEDINTER", &R::interstitial_ready),
            R::text("LOADINTERFAILED", &R::interstitial_gone),
            R::text("DISPLAYEDINTER"),
            R::text("HIDDENINTER"),
            R::text("LOADEDREWARDED", &R::rewarded_ready),
            R::text("LOADREWARDEDFAILED", &R::rewarded_gone),
            R::text("DISPLAYEDREWARDED"),
            R::text("VIDEOBEGAN"),
            R::text("REWARDAPPROVED"),
            row<F>("REWARDAPPROVEDINFO", {int_arg("amount", "1", 0, 2147483647), text_arg("currency", "coins")},
                   "amount={amount} currency={currency}",
                   [](F& f, Args a) {
                       // The parts are joined with bars: the defaults, amount 1 and currency
                       // "coins", send "REWARDAPPROVEDINFO|1|coins".
                       return f.send_event("REWARDAPPROVEDINFO|" + std::string(FakeNetwork::text(a, "amount")) + "|" +
                                           std::string(FakeNetwork::text(a, "currency")));
                   }),
            R::text("VIDEOSTOPPED"),
            R::text("HIDDENREWARDED"),
            R::text("LOADEDBANNER"),
            R::text("LOADBANNERFAILED"),
            R::text("DISPLAYFAILED"),
            R::text("LOADFAILED"),
            row<F>("event", {text_arg("text", "")}, "{text}",
                   [](F& f, Args a) { return f.send_event(std::string(FakeNetwork::text(a, "text"))); }),
        }};
    return info;
}

FakeAppLovin::FakeAppLovin(World& world) : FakeNetwork(world, describe()) {}

namespace {
const platform::Symbol& event_method() {
    // Made once, on first use, and then shared by the lookup and the delivery in send_event.
    static const platform::Symbol method{platform::sdk::AppLovin::event_message};
    return method;
}
} // namespace

// The engine's find by name, without its trace record: what the SDK found
// is told by the callback's own records.
platform::ObjectHandle FakeAppLovin::receiver() const {
    // With no name registered the search is skipped and the empty handle makes send_event return
    // false.
    return receiver_.empty() ? platform::ObjectHandle{} : world().find_active(receiver_);
}

// Every behaviour of the receiver's object that has the method runs it, as a
// named message would reach them, each with a record of its own.
bool FakeAppLovin::send_event(std::string text) {
    const platform::ObjectHandle target = receiver();
    if (target.empty()) return false;
    // Collected as references before anything is delivered, because a message may create or
    // destroy behaviours while the loop over them would still be running.
    std::vector<platform::BehaviourRef> receivers;
    for (const platform::Behaviour* b : world().behaviours_of(target))
        if (b->info().method(event_method()) != nullptr) receivers.push_back(b->ref());
    const std::string what = name() + " " + std::string(event_message) + " " + text;
    for (const platform::BehaviourRef ref : receivers)
        world().deliver(
            ref, what,
            [](void* t, platform::Behaviour& b) { b.info().method(event_method())(b, *static_cast<std::string*>(t)); },
            &text);
    // Decided by who had the method before delivery; what the receivers did with the text does not
    // count.
    return !receivers.empty();
}

void FakeAppLovin::set_sdk_key(std::string_view key) {
    record_call("set_sdk_key", [&] { return platform::mask_secret(key); });
}

void FakeAppLovin::initialize() {
    record_call("initialize");
    initialized_ = true;
}

void FakeAppLovin::set_user_consent(std::string_view consent) { record_call("set_user_consent", consent); }

void FakeAppLovin::set_age_restricted_user(std::string_view restricted) {
    record_call("set_age_restricted_user", restricted);
}

void FakeAppLovin::register_event_receiver(std::string_view object_name) {
    record_call("register_event_receiver", object_name);
    // Only the name is kept and it is looked up for each event, so the object may be created,
    // replaced or deactivated after registering.
    receiver_ = object_name;
}

void FakeAppLovin::request(std::string_view operation, const char* kind, const char* loaded, const char* failed) {
    // Recorded even when it is too early, with a note that tells why no answer follows.
    record_call(operation, initialized_ ? "" : "(not initialised)");
    if (!initialized_) return;
    // The kind is both load key and policy name, so each kind has one pending load at a time.
    answer_load(
        kind, kind, [this, loaded] { fire(loaded); },
        [this, failed] {
            // The general text goes first; the row of the specific one then clears the ready flag
            // for interstitials and rewarded videos.
            fire("LOADFAILED");
            fire(failed);
        });
}

void FakeAppLovin::request_rewarded() {
    request("request_rewarded", kRewarded, "LOADEDREWARDED", "LOADREWARDEDFAILED");
}

void FakeAppLovin::show(std::string_view operation, const char* kind, bool& ready, Texts opened, Texts ended) {
    record_call(operation, ready ? "" : "(none loaded)");
    if (!ready) return;
    // `ready` refers to the member flag, so this uses up the loaded ad. It happens before playing,
    // so a show made from an opening text needs a new load.
    ready = false;
    play(
        kind,
        [this, opened = std::move(opened)] {
            for (const char* text : opened)
                fire(text);
        },
        [this, ended = std::move(ended)](AdEnd) {
            // The way the ad ended is ignored: a skipped ad sends the same texts as a completed
            // one.
            for (const char* text : ended)
                fire(text);
        });
}

void FakeAppLovin::show_rewarded() {
    // "REWARDAPPROVEDINFO" is fired without arguments and so takes its row's defaults. The reward
    // belongs to the opening texts, so cutting the video short does not withhold it.
    show("show_rewarded", kRewarded, rewarded_ready_,
         {"DISPLAYEDREWARDED", "VIDEOBEGAN", "REWARDAPPROVED", "REWARDAPPROVEDINFO"},
         {"VIDEOSTOPPED", "HIDDENREWARDED"});
}

void FakeAppLovin::preload_interstitial() {
    request("preload_interstitial", kInterstitial, "LOADEDINTER", "LOADINTERFAILED");
}

void FakeAppLovin::show_interstitial() {
    show("show_interstitial", kInterstitial, interstitial_ready_, {"DISPLAYEDINTER"}, {"HIDDENINTER"});
}

void FakeAppLovin::show_banner(BannerPosition position) {
    std::string details(position_name(position));
    if (!initialized_) details += " (not initialised)";
    record_call("show_banner", details);
    if (!initialized_) return;
    // Set before the load is started, because its answer reads both fields when it arrives and not
    // when the call was made.
    banner_shown_ = true;
    banner_position_ = position;
    answer_load(
        kBanner, kBanner,
        [this] {
            // A banner hidden while loading gets no on-screen record, but its "LOADEDBANNER" is
            // still sent.
            if (banner_shown_)
                world().record("banner", name(), "banner on screen " + std::string(position_name(banner_position_)));
            fire("LOADEDBANNER");
        },
        [this] {
            fire("LOADFAILED");
            fire("LOADBANNERFAILED");
        });
}

void FakeAppLovin::hide_banner() {
    record_call("hide_banner");
    // The pending load is left running; only the flag its answer checks changes.
    banner_shown_ = false;
}

} // namespace adrelay::sim
