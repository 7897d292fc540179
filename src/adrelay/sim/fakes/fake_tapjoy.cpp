/*
 * Simulates Tapjoy's connection, placements and currency. A call from the app is recorded, and
 * those that get an answer fire a named callback whose row in describe() updates the fake's state
 * and emits the event; scripted callbacks take the same rows. For a placement the path is
 * create_placement(), request_content(), show_content(): the request's answers set `available` and
 * `ready`, and the show clears both. Watching the wall to its end raises balance_ and unreported_,
 * which get_currency_balance() reports once the SDK is connected. Placement numbers start at 1,
 * and 0 stands for no placement.
 */
#include "adrelay/sim/fakes/fake_tapjoy.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/world.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace adrelay::sim {
namespace {

constexpr const char* kConnect = "connect";
constexpr const char* kVideo = "video";
constexpr const char* kInterstitial = "Interstitial";
constexpr const char* kWall = "wall";
constexpr const char* kCurrency = "coins";
constexpr int kEarnedOnTheWall = 25;

// These names are shared by the rows of describe() and the code that fires or compares them; a
// name spelled differently in one place alone would no longer match.
constexpr std::string_view kRequestSucceeded = "request_succeeded";
constexpr std::string_view kContentReady = "content_ready";
constexpr std::string_view kContentShown = "content_shown";
constexpr std::string_view kContentDismissed = "content_dismissed";
constexpr std::string_view kPurchaseRequest = "purchase_request";
constexpr std::string_view kRewardRequest = "reward_request";
constexpr std::string_view kVideoStarted = "video_started";
constexpr std::string_view kVideoCompleted = "video_completed";

// The key under which the SDK's own answers name their placement by number;
// a script cannot give it, so it names placements by name only.
constexpr const char* kId = "id";

using F = FakeTapjoy;
using Args = const Delivery&;
using platform::sdk::TapjoyActionRequest;
using platform::sdk::TapjoyPlacement;

// The bounds are those of int, the type int32() narrows the number to.
ArgSpec int32_arg(std::string_view name, std::string_view fallback) {
    return int_arg(name, fallback, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}
int int32(Args a, std::string_view name) { return static_cast<int>(FakeNetwork::number(a, name)); }

} // namespace

const NetworkInfo& FakeTapjoy::describe() {
    // Starts at 1 and ends at the largest std::uint32_t, the type the request rows cast it to. A
    // delivery without a number gets one from complete().
    const ArgSpec request_arg = int_arg("request", "", 1, std::numeric_limits<std::uint32_t>::max());
    // A row about one placement, named by the argument "placement": `deliver`
    // gets its state and its handle.
    const auto about = [](std::string_view name, std::vector<ArgSpec> more, std::string_view trace, auto deliver) {
        std::vector<ArgSpec> args{text_arg("placement", kVideo)};
        args.insert(args.end(), more.begin(), more.end());
        return row<F>(name, std::move(args), trace, [deliver](F& f, Args a) {
            const std::uint32_t id = f.placement_of(a);
            // With no such placement the row returns false before reaching at(), which would throw
            // on a missing key.
            if (id == 0) return false;
            return deliver(f, a, f.placements_.at(id), TapjoyPlacement{id}, a.what());
        });
    };
    const auto plain = [&](std::string_view name, platform::Event<TapjoyPlacement>& (*of)(F&)) {
        return about(name, {}, "{placement}", [of](F& f, Args, Placement&, TapjoyPlacement p, std::string_view what) {
            return of(f).emit(what, p);
        });
    };
    // A currency response: its name and a number, or an error.
    const auto amount = [](std::string_view name, std::string_view number, std::string_view fallback,
                           platform::Event<std::string_view, int>& (*of)(F&)) {
        // The handler copies `number` as a view, so callers must pass text that lives as long as
        // the static table, as the literals below do.
        return row<F>(
            name, {text_arg("currency", kCurrency), int32_arg(number, fallback)},
            number == "amount" ? "{currency} amount={amount}" : "{currency} balance={balance}",
            [number, of](F& f, Args a) { return of(f).emit(a.what(), text(a, "currency"), int32(a, number)); });
    };
    const auto failure = [](std::string_view name, platform::Event<std::string_view>& (*of)(F&)) {
        return row<F>(name, {text_arg("error", "Network error")}, "error={error}",
                      [of](F& f, Args a) { return of(f).emit(a.what(), text(a, "error")); });
    };
    using Ev = platform::Event<TapjoyPlacement>;
    using Currency = platform::Event<std::string_view, int>;
    using Failure = platform::Event<std::string_view>;
    static const NetworkInfo info{
        "tapjoy",
        {kConnect, kVideo, kInterstitial, kWall},
        {
            row<F>("connect_succeeded", {}, "",
                   [](F& f, Args a) {
                       // Set before the emit, so a listener that acts at once finds the SDK
                       // connected. A failed connect leaves the flag alone.
                       f.connected_ = true;
                       return f.connection.succeeded.emit(a.what());
                   }),
            row<F>("connect_failed", {}, "", [](F& f, Args a) { return f.connection.failed.emit(a.what()); }),
            about(kRequestSucceeded, {choice_arg("content", "true", {"true", "false"})},
                  "{placement} content={content}",
                  [](F& f, Args a, Placement& p, TapjoyPlacement h, std::string_view what) {
                      // Having content and having it ready are separate steps: after content=true
                      // the placement is available but not ready, and show_content() still refuses
                      // until content_ready arrives. A new request's success also drops readiness
                      // left by an earlier one.
                      p.available = text(a, "content") == "true";
                      p.ready = false;
                      return f.placements.request_succeeded.emit(what, h);
                  }),
            about("request_failed", {text_arg("error", "Network error")}, "{placement} error={error}",
                  [](F& f, Args a, Placement& p, TapjoyPlacement h, std::string_view what) {
                      p.available = p.ready = false;
                      return f.placements.request_failed.emit(what, h, text(a, "error"));
                  }),
            about(kContentReady, {}, "{placement}",
                  [](F& f, Args, Placement& p, TapjoyPlacement h, std::string_view what) {
                      // Sets both flags, so a script may deliver this without a request_succeeded
                      // first.
                      p.available = p.ready = true;
                      return f.placements.content_ready.emit(what, h);
                  }),
            plain(kContentShown, [](F& f) -> Ev& { return f.placements.content_shown; }),
            plain(kContentDismissed, [](F& f) -> Ev& { return f.placements.content_dismissed; }),
            about(kPurchaseRequest, {request_arg, text_arg("product", "gems")},
                  "{placement} request {request} product={product}",
                  [](F& f, Args a, Placement&, TapjoyPlacement h, std::string_view what) {
                      const auto id = static_cast<std::uint32_t>(number(a, "request"));
                      // Keeps the counter at the highest number seen. After request 2, a scripted
                      // 7 moves it to 7 and the next default is 8; a later scripted 3 leaves it at
                      // 7.
                      f.next_request_ = std::max(f.next_request_, id);
                      return f.placements.purchase_request.emit(what, h, TapjoyActionRequest{id}, text(a, "product"));
                  }),
            about(kRewardRequest, {request_arg, text_arg("item", kCurrency), int32_arg("quantity", "1")},
                  "{placement} request {request} item={item} quantity={quantity}",
                  [](F& f, Args a, Placement&, TapjoyPlacement h, std::string_view what) {
                      const auto id = static_cast<std::uint32_t>(number(a, "request"));
                      f.next_request_ = std::max(f.next_request_, id);
                      return f.placements.reward_request.emit(what, h, TapjoyActionRequest{id}, text(a, "item"),
                                                              int32(a, "quantity"));
                  }),
            plain(kVideoStarted, [](F& f) -> Ev& { return f.placements.video_started; }),
            about("video_error", {text_arg("message", "Playback error")}, "{placement} message={message}",
                  [](F& f, Args a, Placement&, TapjoyPlacement h, std::string_view what) {
                      return f.placements.video_error.emit(what, h, text(a, "message"));
                  }),
            plain(kVideoCompleted, [](F& f) -> Ev& { return f.placements.video_completed; }),
            amount("award_response", "balance", "0", [](F& f) -> Currency& { return f.currency.award_response; }),
            failure("award_failed", [](F& f) -> Failure& { return f.currency.award_failed; }),
            amount("spend_response", "balance", "0", [](F& f) -> Currency& { return f.currency.spend_response; }),
            failure("spend_failed", [](F& f) -> Failure& { return f.currency.spend_failed; }),
            amount("balance_response", "balance", "0", [](F& f) -> Currency& { return f.currency.balance_response; }),
            failure("balance_failed", [](F& f) -> Failure& { return f.currency.balance_failed; }),
            amount("earned", "amount", "25", [](F& f) -> Currency& { return f.currency.earned; }),
        }};
    return info;
}

FakeTapjoy::FakeTapjoy(World& world) : FakeNetwork(world, describe()) {}

// Gives a purchase or reward request the number after the highest seen unless the delivery names
// one, so the first is 1. The counter is not advanced here, as the method is const: the row does
// that once a placement is found, and a request that reaches no placement uses up no number.
void FakeTapjoy::complete(std::string_view callback, CallbackArgs& args) const {
    if ((callback == kPurchaseRequest || callback == kRewardRequest) && args.find("request") == args.end())
        args["request"] = std::to_string(next_request_ + 1);
}

// A number wins over a name because names can repeat. With placements 1 and 2 both called "video",
// an answer carrying id 1 reaches 1, while a script naming "video" reaches 2.
std::uint32_t FakeTapjoy::placement_of(const Delivery& args) const {
    if (args.find(kId) != nullptr) {
        const auto id = static_cast<std::uint32_t>(number(args, kId));
        return placements_.find(id) != placements_.end() ? id : 0;
    }
    const std::string_view name = text(args, "placement");
    std::uint32_t latest = 0;
    // The map runs in ascending number order, so the last match is the latest made.
    for (const auto& [id, p] : placements_)
        if (p.name == name) latest = id;
    return latest;
}

FakeTapjoy::Placement* FakeTapjoy::find(TapjoyPlacement placement) {
    const auto it = placements_.find(placement.id);
    return it == placements_.end() ? nullptr : &it->second;
}

std::string FakeTapjoy::label(TapjoyPlacement placement) const {
    const auto it = placements_.find(placement.id);
    return it == placements_.end() ? "(no placement)" : it->second.name;
}

// Sends both name and number: the name is what the trace prints, the number picks the placement.
// `n` counts the filled slots, two or, with `content`, three. The id must exist, or at() throws;
// callers pass ids they have already found, and no method erases a placement.
void FakeTapjoy::answer(std::string_view callback, std::uint32_t id, const char* content) {
    const std::string number = std::to_string(id);
    Arg args[3] = {{"placement", placements_.at(id).name}, {kId, number}, {}};
    std::size_t n = 2;
    if (content != nullptr) args[n++] = {"content", content};
    fire_with(callback, {args, n});
}

void FakeTapjoy::set_user_consent(std::string_view consent) {
    record_call("set_user_consent", [&] { return platform::mask_secret(consent); });
}

void FakeTapjoy::set_subject_to_gdpr(bool subject) { record_call("set_subject_to_gdpr", subject ? "true" : "false"); }

bool FakeTapjoy::is_connected() { return question("is_connected", {}, connected_ ? "true" : "false") == "true"; }

void FakeTapjoy::connect(std::string_view sdk_key) {
    record_call("connect", [&] {
        return "sdk_key=" + platform::mask_secret(sdk_key) + (connected_ ? " (already connected)" : "");
    });
    if (connected_) return;
    answer_load(
        kConnect, kConnect, [this] { fire("connect_succeeded"); }, [this] { fire("connect_failed"); });
}

TapjoyPlacement FakeTapjoy::create_placement(std::string_view name) {
    // The increment comes first, so the first number is 1. A repeated name makes a further
    // placement and leaves the older one working under its own handle.
    placements_[++next_placement_] = Placement{std::string(name)};
    record_call("create_placement", name);
    return {next_placement_};
}

void FakeTapjoy::request_content(TapjoyPlacement placement) {
    record_call("request_content", [&] { return label(placement); });
    Placement* p = find(placement);
    if (p == nullptr) return;
    const std::uint32_t id = placement.id;
    // The first argument tells requests of different placements apart, while the second picks the
    // policy: two placements named "video" are answered separately from the same policy.
    answer_load(
        numbered("placement", id), p->name,
        [this, id] {
            // The order matters: request_succeeded clears `ready`, so sent second it would undo
            // content_ready.
            answer(kRequestSucceeded, id, "true");
            answer(kContentReady, id);
        },
        [this, id] { answer(kRequestSucceeded, id, "false"); });
}

void FakeTapjoy::show_content(TapjoyPlacement placement) {
    Placement* p = find(placement);
    const bool can_show = p != nullptr && p->ready;
    record_call("show_content", [&] { return label(placement) + (p == nullptr || can_show ? "" : " (no content)"); });
    if (!can_show) return;
    // Used up before play starts, so a second show is refused until content is ready again.
    p->available = p->ready = false;
    const std::uint32_t id = placement.id;
    const bool video = p->name == kVideo;
    const bool wall = p->name == kWall;
    play(
        p->name,
        [this, id, video] {
            answer(kContentShown, id);
            if (video) answer(kVideoStarted, id);
        },
        [this, id, video, wall](AdEnd end) {
            if (end == AdEnd::Completed && video) answer(kVideoCompleted, id);
            if (end == AdEnd::Completed && wall) {
                // Added before the dismissal is reported, so a listener that asks for the balance
                // there already finds the coins.
                balance_ += kEarnedOnTheWall;
                unreported_ += kEarnedOnTheWall;
            }
            answer(kContentDismissed, id);
        });
}

bool FakeTapjoy::is_content_available(TapjoyPlacement placement) {
    const Placement* p = find(placement);
    return question("is_content_available", label(placement), p != nullptr && p->available ? "true" : "false") ==
           "true";
}

bool FakeTapjoy::is_content_ready(TapjoyPlacement placement) {
    const Placement* p = find(placement);
    return question("is_content_ready", label(placement), p != nullptr && p->ready ? "true" : "false") == "true";
}

std::string FakeTapjoy::placement_name(TapjoyPlacement placement) {
    const Placement* p = find(placement);
    // Without a placement the record names what was asked about.
    const std::string_view name = question("placement_name", {}, p != nullptr ? p->name : label(placement));
    // An unknown handle gives the app an empty string, though the record shows "(no placement)".
    return p != nullptr ? std::string(name) : std::string();
}

void FakeTapjoy::complete_action_request(TapjoyActionRequest request) {
    record_call("complete_action_request", [&] { return "request " + std::to_string(request.id); });
}

void FakeTapjoy::get_currency_balance() {
    record_call("get_currency_balance", connected_ ? "" : "(not connected)");
    if (!connected_) return;
    after(0, [this] {
        fire("balance_response", {{"currency", kCurrency}, {"balance", std::to_string(balance_)}});
        if (unreported_ == 0) return;
        // Zeroed before "earned" fires, so a balance request made by its listener does not report
        // the same coins again. Starting from 0, two walls watched to the end give balance 50 and
        // earned 50; the next request gives balance 50 alone.
        const int earned = std::exchange(unreported_, 0);
        fire("earned", {{"currency", kCurrency}, {"amount", std::to_string(earned)}});
    });
}

void FakeTapjoy::show_default_earned_currency_alert() { record_call("show_default_earned_currency_alert"); }

} // namespace adrelay::sim
