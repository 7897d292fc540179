/*
 * Plays the part of the ironSource SDK in a simulated world. Requests come in through the SDK
 * methods, and their outcomes go out as named callbacks, which one static table ties to the SDK's
 * events. Availability of rewarded videos and offerwalls is a flag written when its report is
 * delivered, so policy answers and scripted reports reach the next show by the same path.
 * Interstitial readiness is instead set by the answer to the load itself. The first initialize
 * asks for both availabilities, while interstitials and banners need an explicit load.
 */
#include "adrelay/sim/fakes/fake_ironsource.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/world.h"

#include <string>

namespace adrelay::sim {
namespace {

// Each kind names a policy and also serves as the key of its loads, so a call that supersedes a
// load must use the same constant as the call that started it.
constexpr const char* kRewarded = "rewarded";
constexpr const char* kInterstitial = "interstitial";
constexpr const char* kOfferwall = "offerwall";
constexpr const char* kBanner = "banner";

constexpr std::string_view kNoFill = "No Fill";

using Args = const Delivery&;
using F = FakeIronSource;

// Only the exact text "true" counts as available; the rows that use this restrict the argument to
// "true" or "false".
bool available(Args a) { return FakeNetwork::text(a, "available") == "true"; }

// Rows that emit one of the SDK's events, named by its accessor, so that each
// row names its event once.
CallbackSpec plain(std::string_view name, platform::Event<>& (*of)(F&)) {
    // The accessor finds the event on the fake handed in at delivery, so the shared static table
    // is not tied to one instance.
    return row<F>(name, {}, "", [of](F& f, Args a) { return of(f).emit(a.what()); });
}
// With a text argument: an error or a placement's name.
CallbackSpec with_text(std::string_view name, platform::Event<std::string_view>& (*of)(F&), std::string_view arg,
                       std::string_view fallback) {
    // The record's wording follows the argument's name: "error" gives "error={error}", and any
    // other name is traced as "{placement}". The row keeps `arg` as a view for as long as the
    // static table lives, so it must point to a string literal.
    return row<F>(name, {text_arg(arg, fallback)}, arg == "error" ? "error={error}" : "{placement}",
                  [of, arg](F& f, Args a) { return of(f).emit(a.what(), FakeNetwork::text(a, arg)); });
}
// With an availability flag, which the next show goes by.
CallbackSpec with_flag(std::string_view name, platform::Event<bool>& (*of)(F&), bool& (*state)(F&)) {
    return row<F>(name, {choice_arg("available", "true", {"true", "false"})}, "{available}", [of, state](F& f, Args a) {
        // The flag is stored before the event goes out, so a listener that asks for availability
        // or shows an ad from inside the event already meets the new value.
        state(f) = available(a);
        return of(f).emit(a.what(), available(a));
    });
}

} // namespace

// Built once and shared by all instances. The row names are the strings the methods below pass to
// fire(), so a rename has to be made in both places.
const NetworkInfo& FakeIronSource::describe() {
    // The events by member, so that each row names its event once.
    static const NetworkInfo info{
        "ironsource",
        {kRewarded, kInterstitial, kOfferwall, kBanner},
        {
            plain("rewarded_opened", [](F& f) -> platform::Event<>& { return f.rewarded_video.opened; }),
            plain("rewarded_closed", [](F& f) -> platform::Event<>& { return f.rewarded_video.closed; }),
            with_flag(
                "rewarded_availability",
                [](F& f) -> platform::Event<bool>& { return f.rewarded_video.availability_changed; },
                [](F& f) -> bool& { return f.rewarded_available_; }),
            plain("rewarded_started", [](F& f) -> platform::Event<>& { return f.rewarded_video.started; }),
            plain("rewarded_ended", [](F& f) -> platform::Event<>& { return f.rewarded_video.ended; }),
            with_text(
                "rewarded", [](F& f) -> platform::Event<std::string_view>& { return f.rewarded_video.rewarded; },
                "placement", "DefaultRewardedVideo"),
            with_text(
                "rewarded_show_failed",
                [](F& f) -> platform::Event<std::string_view>& { return f.rewarded_video.show_failed; }, "error",
                "No ads to show"),
            with_text(
                "rewarded_clicked", [](F& f) -> platform::Event<std::string_view>& { return f.rewarded_video.clicked; },
                "placement", "DefaultRewardedVideo"),
            plain("interstitial_ready", [](F& f) -> platform::Event<>& { return f.interstitial.ready; }),
            with_text(
                "interstitial_load_failed",
                [](F& f) -> platform::Event<std::string_view>& { return f.interstitial.load_failed; }, "error",
                kNoFill),
            plain("interstitial_show_succeeded",
                  [](F& f) -> platform::Event<>& { return f.interstitial.show_succeeded; }),
            with_text(
                "interstitial_show_failed",
                [](F& f) -> platform::Event<std::string_view>& { return f.interstitial.show_failed; }, "error",
                "No ads to show"),
            plain("interstitial_clicked", [](F& f) -> platform::Event<>& { return f.interstitial.clicked; }),
            plain("interstitial_opened", [](F& f) -> platform::Event<>& { return f.interstitial.opened; }),
            plain("interstitial_closed", [](F& f) -> platform::Event<>& { return f.interstitial.closed; }),
            plain("offerwall_closed", [](F& f) -> platform::Event<>& { return f.offerwall.closed; }),
            plain("offerwall_opened", [](F& f) -> platform::Event<>& { return f.offerwall.opened; }),
            with_text(
                "offerwall_show_failed",
                [](F& f) -> platform::Event<std::string_view>& { return f.offerwall.show_failed; }, "error",
                "No ads to show"),
            // An empty value leaves its key out of the dictionary, as a
            // faulty SDK answer would.
            row<F>("offerwall_credited",
                   {text_arg("credits", "10"), text_arg("totalCredits", "10"), text_arg("totalCreditsFlag", "false")},
                   "credits={credits} totalCredits={totalCredits} totalCreditsFlag={totalCreditsFlag}",
                   [](F& f, Args a) {
                       Credits credits;
                       // Each key is both the argument's name and the dictionary entry's name, so
                       // the two spellings must stay the same.
                       for (const char* key : {"credits", "totalCredits", "totalCreditsFlag"})
                           if (const std::string_view v = text(a, key); !v.empty()) credits[key] = std::string(v);
                       return f.offerwall.credited.emit(a.what(), credits);
                   }),
            with_text(
                "offerwall_credits_failed",
                [](F& f) -> platform::Event<std::string_view>& { return f.offerwall.credits_failed; }, "error",
                "No credits"),
            with_flag(
                "offerwall_availability",
                [](F& f) -> platform::Event<bool>& { return f.offerwall.availability_changed; },
                [](F& f) -> bool& { return f.offerwall_available_; }),
            plain("banner_loaded", [](F& f) -> platform::Event<>& { return f.banner.loaded; }),
            with_text(
                "banner_load_failed", [](F& f) -> platform::Event<std::string_view>& { return f.banner.load_failed; },
                "error", kNoFill),
        }};
    return info;
}

// describe() is static, so it can supply the table to the base class before the members of this
// object exist.
FakeIronSource::FakeIronSource(World& world) : FakeNetwork(world, describe()) {}

void FakeIronSource::set_client_side_callbacks(bool on) {
    record_call("set_client_side_callbacks", on ? "true" : "false");
}
void FakeIronSource::set_consent(bool consent) { record_call("set_consent", consent ? "true" : "false"); }

void FakeIronSource::initialize(std::string_view app_key) {
    // The key is masked before it becomes part of the record.
    record_call("initialize", [&] { return "app_key=" + platform::mask_secret(app_key); });
    // A repeated call is still recorded but starts no second round of availability reports.
    if (initialized_) return;
    initialized_ = true;
    refresh(kRewarded);
    refresh(kOfferwall);
}

std::string FakeIronSource::advertiser_id() {
    record_call("advertiser_id");
    return "00000000-0000-0000-0000-000000000000";
}
void FakeIronSource::validate_integration() { record_call("validate_integration"); }
void FakeIronSource::on_pause(bool paused) { record_call("on_pause", paused ? "true" : "false"); }

// The kind picks both the policy and the load key. For the report, whatever is not the rewarded
// kind is treated as the offerwall. The flag is not touched here: it changes when the fired report
// reaches its row in the table.
void FakeIronSource::refresh(std::string_view kind) {
    const bool rewarded = kind == kRewarded;
    // Captures the decision as a bool and not the `kind` view, because the answer can arrive after
    // this call has returned.
    const auto report = [this, rewarded](bool now) {
        fire(rewarded ? "rewarded_availability" : "offerwall_availability", {{"available", now ? "true" : "false"}});
    };
    answer_load(
        std::string(kind), kind, [report] { report(true); }, [report] { report(false); });
}

bool FakeIronSource::is_rewarded_video_available() {
    // The current flag is offered as the answer, and whatever comes back is written to the flag.
    // If the flag is false and the answer is "true", the next show_rewarded_video() therefore
    // passes its check.
    rewarded_available_ = question("is_rewarded_video_available", {}, rewarded_available_ ? "true" : "false") == "true";
    return rewarded_available_;
}

void FakeIronSource::show_rewarded_video() {
    record_call("show_rewarded_video");
    if (!rewarded_available_) {
        // The failure is handed to after() and not fired inline, in keeping with the other
        // outcomes, which arrive as callbacks. The row's default error is used.
        after(0, [this] { fire("rewarded_show_failed"); });
        return;
    }
    // One availability report is good for one show: cleared before play, so a second show fails
    // until a new report or answer says true.
    rewarded_available_ = false;
    play(
        kRewarded,
        [this] {
            fire("rewarded_opened");
            fire("rewarded_started");
            // Tells listeners that the stock is used up; delivery also writes the flag, which is
            // already false.
            fire("rewarded_availability", {{"available", "false"}});
        },
        [this](AdEnd end) {
            // A completed video fires ended, rewarded, closed in that order; one cut short fires
            // just closed and grants nothing.
            if (end == AdEnd::Completed) {
                fire("rewarded_ended");
                fire("rewarded");
            }
            fire("rewarded_closed");
            // Asked for after the close, so the new report concerns the next video and not the one
            // just shown.
            refresh(kRewarded);
        });
}

void FakeIronSource::load_interstitial() {
    record_call("load_interstitial");
    answer_load(
        kInterstitial, kInterstitial,
        [this] {
            // Set before the event, so a listener may show the ad from inside
            // "interstitial_ready". The table's row does not write this flag.
            interstitial_ready_ = true;
            fire("interstitial_ready");
        },
        [this] {
            // A failed load also withdraws the readiness left by an earlier successful one.
            interstitial_ready_ = false;
            fire("interstitial_load_failed");
        });
}

void FakeIronSource::show_interstitial() {
    record_call("show_interstitial");
    if (!interstitial_ready_) {
        after(0, [this] { fire("interstitial_show_failed"); });
        return;
    }
    // Each show uses up the loaded ad, so another load must succeed before the next one.
    interstitial_ready_ = false;
    play(
        kInterstitial,
        [this] {
            fire("interstitial_opened");
            fire("interstitial_show_succeeded");
        },
        [this](AdEnd) { fire("interstitial_closed"); });
}

void FakeIronSource::show_offerwall() {
    record_call("show_offerwall");
    if (!offerwall_available_) {
        after(0, [this] { fire("offerwall_show_failed"); });
        return;
    }
    play(
        kOfferwall, [this] { fire("offerwall_opened"); },
        [this](AdEnd end) {
            // Credits are granted only for a completed offerwall, and before the close.
            if (end == AdEnd::Completed) {
                // The total runs on over the life of the object while the single grant stays 10:
                // the first completed offerwall reports credits 10 and totalCredits 10, the second
                // 10 and 20. totalCreditsFlag is left to its default in the table.
                total_credits_ += 10;
                fire("offerwall_credited", {{"credits", "10"}, {"totalCredits", std::to_string(total_credits_)}});
            }
            fire("offerwall_closed");
        });
}

void FakeIronSource::load_banner(BannerPosition position) {
    // The position appears in the record but has no influence on the answer.
    record_call("load_banner", position == BannerPosition::Top ? "smart top" : "smart bottom");
    answer_load(
        kBanner, kBanner, [this] { fire("banner_loaded"); }, [this] { fire("banner_load_failed"); });
}

void FakeIronSource::destroy_banner() {
    record_call("destroy_banner");
    // Uses the key of load_banner(), so an answer still pending for the destroyed banner is
    // superseded.
    supersede(kBanner);
}

} // namespace adrelay::sim
