/*
 * Answers the Vungle SDK's calls from the scenario's policies and raises its events through the
 * rows of describe(). The app speaks in configured placement ids, while policies, scripts and
 * traces use the kinds "rewarded" and "interstitial"; kind_of() and id_of() translate between
 * them. Unless a script delivers the events itself, the order is initialize() and its fill,
 * load_ad() and its fill, then play_ad(), which uses up the loaded ad. The rows write initialized_
 * and playable_, which later calls check before they act.
 */
#include "adrelay/sim/fakes/fake_vungle.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/world.h"

#include <string>

namespace adrelay::sim {
namespace {

constexpr const char* kInit = "init";
constexpr const char* kRewarded = "rewarded";
constexpr const char* kInterstitial = "interstitial";

using F = FakeVungle;
using Args = const Delivery&;

ArgSpec placement_arg() { return choice_arg("placement", kRewarded, {kRewarded, kInterstitial}); }
ArgSpec flag_arg(std::string_view name) { return choice_arg(name, "true", {"true", "false"}); }
bool flag(Args a, std::string_view name) { return FakeNetwork::text(a, name) == "true"; }

} // namespace

const NetworkInfo& FakeVungle::describe() {
    static const NetworkInfo info{
        "vungle",
        {kInit, kRewarded, kInterstitial},
        {
            row<F>("initialized", {}, "",
                   [](F& f, Args a) {
                       // Set on delivery of the event, not in initialize(), and before the emit,
                       // so a listener that loads an ad at once is answered.
                       f.initialized_ = true;
                       return f.events.initialized.emit(a.what());
                   }),
            row<F>("ad_started", {placement_arg()}, "{placement}",
                   [](F& f, Args a) {
                       const std::string_view id = f.id_of(text(a, "placement"));
                       return f.events.ad_started.emit(a.what(), id);
                   }),
            row<F>("ad_finished", {placement_arg(), flag_arg("completed")}, "{placement} completed={completed}",
                   [](F& f, Args a) {
                       const std::string_view id = f.id_of(text(a, "placement"));
                       return f.events.ad_finished.emit(a.what(), id,
                                                        FinishDetails{.completed_view = flag(a, "completed")});
                   }),
            row<F>("playable", {placement_arg(), flag_arg("playable")}, "{placement} {playable}",
                   [](F& f, Args a) {
                       const std::string_view id = f.id_of(text(a, "placement"));
                       auto it = f.playable_.find(id);
                       if (it == f.playable_.end()) it = f.playable_.emplace(id, false).first;
                       // Stored before the emit, so a listener that calls play_ad() from this
                       // event already finds the new state.
                       it->second = flag(a, "playable");
                       return f.events.playable_changed.emit(a.what(), id, flag(a, "playable"));
                   }),
        }};
    return info;
}

FakeVungle::FakeVungle(World& world) : FakeNetwork(world, describe()) {}

// Finds the kind by comparing the id with each configured one; an id that matches neither gives an
// empty kind, which load_ad() and play_ad() refuse. The returned view points at a string constant,
// so callbacks may keep it.
std::string_view FakeVungle::kind_of(std::string_view placement) const {
    for (const char* kind : {kRewarded, kInterstitial})
        if (id_of(kind) == placement) return kind;
    return {};
}

std::string_view FakeVungle::id_of(std::string_view kind) const {
    // The app's placements, as the network's dashboard knows them.
    return world().configuration().get(kind == kRewarded ? "VungleID2" : "VungleID3").value_or(std::string_view{});
}

std::string FakeVungle::label(std::string_view placement) const {
    const std::string_view kind = kind_of(placement);
    return kind.empty() ? platform::mask_secret(placement) : std::string(kind);
}

void FakeVungle::initialize(std::string_view app_id) {
    record_call("initialize", [&] { return "app_id=" + platform::mask_secret(app_id); });
    // started_ blocks a second initialize() even when the first got no fill; in that case nothing
    // is fired and initialized_ is left as it was.
    if (started_) return;
    started_ = true;
    answer_load(
        kInit, kInit, [this] { fire("initialized"); }, [] {});
}

void FakeVungle::update_consent(Consent status, std::string_view message_version) {
    record_call("update_consent", [&] {
        return std::string(status == Consent::Accepted ? "accepted" : "denied") +
               " version=" + std::string(message_version);
    });
}

void FakeVungle::load_ad(std::string_view placement) {
    const std::string_view kind = kind_of(placement);
    record_call("load_ad",
                [&] { return "placement=" + label(placement) + (initialized_ ? "" : " (not initialised)"); });
    if (!initialized_ || kind.empty()) return;
    const std::string id(placement);
    const auto report = [this, kind](bool playable) {
        fire("playable", {{"placement", kind}, {"playable", playable ? "true" : "false"}});
    };
    answer_load(
        id, kind, [report] { report(true); }, [report] { report(false); });
}

void FakeVungle::play_ad(const Options& options, std::string_view placement) {
    const std::string_view kind = kind_of(placement);
    const auto it = playable_.find(placement);
    // The end check comes before it->second is read, since a placement never reported on has no
    // entry.
    const bool can_play = initialized_ && !kind.empty() && it != playable_.end() && it->second;
    std::string details = "placement=" + label(placement);
    for (const auto& [key, value] : options)
        details += " " + key + "=" + (value ? "true" : "false");
    record_call("play_ad", [&] { return details + (can_play ? "" : " (not playable)"); });
    if (!can_play) return;
    // Used up before play starts, so a second play_ad() is refused until a new "playable" true
    // arrives.
    it->second = false;
    play(
        kind,
        [this, kind] {
            fire("playable", {{"placement", kind}, {"playable", "false"}});
            fire("ad_started", {{"placement", kind}});
        },
        [this, kind](AdEnd end) {
            // A skipped ad and one closed early both report completed=false; AdEnd::Completed
            // alone gives true.
            fire("ad_finished", {{"placement", kind}, {"completed", end == AdEnd::Completed ? "true" : "false"}});
        });
}

} // namespace adrelay::sim
