/*
 * Simulates an ads SDK behind two interfaces, the plain one and the placement-content one, which
 * share a single record of readiness, no fills and shows. A load files a placement as ready or as
 * no fill; a show uses up the readiness, plays, answers and loads again. Answers to shows and
 * banner loads are sent by callback name through fire and applied by the rows of describe(), the
 * same rows a script addresses. Initialisation through either interface comes first: it starts the
 * loads of the two video placements.
 */
#include "adrelay/sim/fakes/fake_zanth_ads.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/world.h"

#include <algorithm>

namespace adrelay::sim {
namespace {

using ShowResult = platform::sdk::ZanthAds::ShowResult;
using FinishState = platform::sdk::ZanthAdsContent::FinishState;
using PlacementState = platform::sdk::ZanthAds::PlacementState;

// These names are both the keys of ready_ and the policy kinds handed to answer_load.
constexpr const char* kVideo = "video";
constexpr const char* kRewardedVideo = "rewardedVideo";
constexpr const char* kBanner = "banner";
constexpr std::string_view kShowResult = "show_result";
constexpr std::string_view kContent = "content_"; // the placement-content interface's calls

// The words have to stay those of the "show_result" row: answer() sends them and the row turns
// them back into a result, reading whatever is neither "finished" nor "skipped" as a failure.
std::string_view result_name(ShowResult r) {
    switch (r) {
    case ShowResult::Failed: return "failed";
    case ShowResult::Skipped: return "skipped";
    case ShowResult::Finished: return "finished";
    }
    return "failed";
}

// Gives the name a call is recorded under: "content_" and "show" make "content_show", while an
// empty prefix leaves "show".
std::string op(std::string_view prefix, std::string_view name) { return std::string(prefix) + std::string(name); }

} // namespace

// The table is built once, on the first call. Its lambdas capture nothing and get the instance as
// f, so one table serves every instance.
const NetworkInfo& FakeZanthAds::describe() {
    using F = FakeZanthAds;
    using Args = const Delivery&;
    static const NetworkInfo info{
        "zanth_ads",
        {kVideo, kRewardedVideo, kBanner},
        {
            // Readiness is asked for, never called back: the row only changes
            // what the next question hears, so it always has its effect.
            sdk_state_only(row<F>("ready",
                                  {choice_arg("placement", kVideo, {kVideo, kRewardedVideo}),
                                   choice_arg("ready", "true", {"true", "false"})},
                                  "{placement} {ready}",
                                  [](F& f, Args a) {
                                      const std::string placement(text(a, "placement"));
                                      f.supersede(placement);
                                      f.ready_[placement] = text(a, "ready") == "true";
                                      // Without this, a placement scripted as not ready after a no
                                      // fill would still read NoFill instead of Waiting.
                                      f.no_fill_.erase(placement);
                                      return true;
                                  })),
            row<F>(kShowResult, {choice_arg("result", "failed", {"failed", "skipped", "finished"})}, "{result}",
                   [](F& f, Args a) {
                       // By default the latest show is answered. The SDK's own answer adds a
                       // number, which matters when shows overlap: with show=1 it reaches show 1
                       // even though latest_show_ is already show 2. shows_ keeps every show, so
                       // the raw pointer outlives a callback that starts another one.
                       Show* show = f.latest_show_.get();
                       if (const auto number = text(a, "show"); !number.empty()) {
                           const auto it = f.shows_.find(static_cast<std::uint32_t>(FakeNetwork::number(a, "show")));
                           // An unknown number answers nothing; falling back to the latest show
                           // would give it another show's result.
                           show = it == f.shows_.end() ? nullptr : it->second.get();
                       }
                       if (show == nullptr || show->answered) return false;
                       // Marked before the callback runs, so an answer to the same show made from
                       // inside it is turned away.
                       show->answered = true;
                       const std::string_view r = text(a, "result");
                       // Which callback is set tells the interface the show came from. The content
                       // interface has its own enum, where "finished" becomes Completed and
                       // "failed" becomes Error.
                       if (!show->on_finish.empty())
                           return show->on_finish("zanth_ads show finish", r == "finished"  ? FinishState::Completed
                                                                           : r == "skipped" ? FinishState::Skipped
                                                                                            : FinishState::Error);
                       return show->on_result("zanth_ads show result", r == "finished"  ? ShowResult::Finished
                                                                       : r == "skipped" ? ShowResult::Skipped
                                                                                        : ShowResult::Failed);
                   }),
            row<F>("banner_loaded", {}, "",
                   [](F& f, Args) {
                       f.supersede(kBanner);
                       // Set before the callback, so that a listener calling show_banner at once
                       // finds the banner loaded.
                       f.banner_loaded_ = true;
                       return f.banner_.loaded("zanth_ads banner loaded");
                   }),
            row<F>("banner_error", {text_arg("message", "No fill for placement banner")}, "{message}",
                   [](F& f, Args a) {
                       f.supersede(kBanner);
                       f.banner_loaded_ = false;
                       return f.banner_.error("zanth_ads banner error", text(a, "message"));
                   }),
        }};
    return info;
}

FakeZanthAds::FakeZanthAds(World& world) : FakeNetwork(world, describe()) {}

// Flattens the entries into one text: category "a" with x=1 and y=2 is recorded as "a x=1 y=2".
// The map is sorted by key, so the text doesn't depend on the order of insertion.
void FakeZanthAds::metadata(std::string_view prefix, std::string_view category,
                            const std::map<std::string, std::string>& entries) {
    std::string text(category);
    for (const auto& [k, v] : entries)
        text += " " + k + "=" + v;
    record_call(op(prefix, "set_metadata"), text);
}

void FakeZanthAds::set_metadata(std::string_view category, const std::map<std::string, std::string>& entries) {
    metadata({}, category, entries);
}

void FakeZanthAds::start(std::string_view prefix, std::string_view game_id, bool test_mode) {
    record_call(op(prefix, "initialize"), [&] {
        return "game_id=" + platform::mask_secret(game_id) + " test_mode=" + (test_mode ? "true" : "false");
    });
    // A repeated call, from either interface, is recorded but goes no further: loading again would
    // take readiness away from placements that are already filled.
    if (initialized_) return;
    initialized_ = true;
    for (const char* placement : {kVideo, kRewardedVideo})
        load(placement);
}

void FakeZanthAds::initialize(std::string_view game_id, bool test_mode) { start({}, game_id, test_mode); }

// Both records are cleared first, so the placement reads as Waiting until one of the lambdas files
// it. They hold their own copy of the name because the answer can come after the caller's string
// is gone.
void FakeZanthAds::load(const std::string& placement) {
    ready_[placement] = false;
    no_fill_.erase(placement);
    answer_load(
        placement, placement, [this, placement] { ready_[placement] = true; },
        [this, placement] { no_fill_.insert(placement); });
}

bool FakeZanthAds::ready(std::string_view prefix, std::string_view placement) {
    auto it = ready_.find(placement);
    const bool own = it != ready_.end() && it->second;
    // The fake's own answer is only a proposal, and the one returned counts. If ready_ says false
    // and "true" comes back, ready_ is corrected below, so a following show plays instead of
    // failing.
    const bool ready = record_question(op(prefix, "is_ready"), placement, own ? "true" : "false") == "true";
    // A replayed answer is what the SDK holds from now on.
    if (ready != own) ready_[std::string(placement)] = ready;
    return ready;
}

bool FakeZanthAds::is_ready(std::string_view placement) { return ready({}, placement); }

FakeZanthAds::PlacementState FakeZanthAds::placement_state(std::string_view placement) {
    auto it = ready_.find(placement);
    // The order of the tests matters: nothing counts before initialisation, and readiness wins
    // over an earlier no fill, which ready() leaves in place when it corrects ready_.
    const PlacementState state = !initialized_                                ? PlacementState::NotAvailable
                                 : it != ready_.end() && it->second           ? PlacementState::Ready
                                 : no_fill_.find(placement) != no_fill_.end() ? PlacementState::NoFill
                                                                              : PlacementState::Waiting;
    // The names are indexed by the enum's value, so their order must be that of PlacementState.
    const std::string_view answer =
        record_question("placement_state", placement, kPlacementStateNames[static_cast<std::size_t>(state)]);
    const auto named = std::find(kPlacementStateNames.begin(), kPlacementStateNames.end(), answer);
    // An unknown word is treated like an unchanged answer: the fake's own state stands and the
    // records stay as they are.
    if (named == kPlacementStateNames.end() || named == kPlacementStateNames.begin() + static_cast<int>(state))
        return state;
    // A replayed answer is what the SDK holds from now on.
    const auto replayed = static_cast<PlacementState>(named - kPlacementStateNames.begin());
    // Only Ready and NoFill have a record of their own. Waiting and NotAvailable clear both, and
    // initialized_ is left alone.
    ready_[std::string(placement)] = replayed == PlacementState::Ready;
    if (replayed == PlacementState::NoFill)
        no_fill_.insert(std::string(placement));
    else
        no_fill_.erase(std::string(placement));
    return replayed;
}

// Sends the result as a "show_result" callback, for example result=finished show=2. It doesn't set
// answered itself; the row does so when it applies the callback.
void FakeZanthAds::answer(const std::shared_ptr<Show>& show, ShowResult result) {
    if (show->answered) return;
    fire(kShowResult, {{"result", std::string(result_name(result))}, {"show", std::to_string(show->number)}});
}

void FakeZanthAds::present(std::string_view prefix, std::string_view placement, Show show) {
    record_call(op(prefix, "show"), placement);
    // latest_show_, shows_ and the lambdas below share this one object, so an answer given through
    // one of them is seen by the others.
    auto shown = std::make_shared<Show>(std::move(show));
    latest_show_ = shown;
    // Nothing is erased from shows_, so its size plus one gives unique numbers starting at 1.
    shown->number = static_cast<std::uint32_t>(shows_.size() + 1);
    shows_.emplace(shown->number, shown);
    auto it = ready_.find(placement);
    if (it == ready_.end() || !it->second) {
        after(0, [this, shown] { answer(shown, ShowResult::Failed); });
        return;
    }
    // Used up before playing: another show of this placement fails until a reload has filled it.
    it->second = false;
    const std::string name(placement);
    play(name, {}, [this, name, shown](AdEnd end) {
        // Any end but Completed counts as skipped. When a script has answered already this does
        // nothing, but the reload still follows.
        answer(shown, end == AdEnd::Completed ? ShowResult::Finished : ShowResult::Skipped);
        load(name); // the SDK fetches the next ad by itself
    });
}

void FakeZanthAds::show(std::string_view placement, platform::Callback<ShowResult> on_result) {
    present({}, placement, Show{std::move(on_result), {}, false});
}

void FakeZanthAds::load_banner(std::string_view placement, platform::Callback<> loaded,
                               platform::Callback<std::string_view> error) {
    record_call("load_banner", placement);
    // Replaces the callbacks of an earlier load, so later banner reports go to the newest caller.
    banner_ = Banner{std::move(loaded), std::move(error)};
    if (!initialized_) {
        // This message takes the place of the row's default no-fill text, which the plain
        // "banner_error" below relies on.
        after(0, [this] { fire("banner_error", {{"message", "Zanth Ads is not initialised"}}); });
        return;
    }
    answer_load(
        kBanner, kBanner, [this] { fire("banner_loaded"); }, [this] { fire("banner_error"); });
}

void FakeZanthAds::show_banner(std::string_view placement) {
    record_call("show_banner", placement);
    // The call is recorded either way, but the banner only comes on screen when loaded.
    if (banner_loaded_) world().record("banner", name(), std::string(placement) + " on screen");
}

void FakeZanthAds::Content::set_metadata(std::string_view category, const std::map<std::string, std::string>& entries) {
    sdk_.metadata(kContent, category, entries);
}

void FakeZanthAds::Content::initialize(std::string_view game_id, bool test_mode) {
    sdk_.start(kContent, game_id, test_mode);
}

bool FakeZanthAds::Content::is_ready(std::string_view placement) { return sdk_.ready(kContent, placement); }

// Each call hands out a new id, counted from 1, even for a placement asked about before; show()
// uses it to find the placement again.
platform::sdk::ZanthContent FakeZanthAds::Content::content(std::string_view placement) {
    const auto it = sdk_.ready_.find(placement);
    const bool showable = it != sdk_.ready_.end() && it->second;
    const auto id = static_cast<std::uint32_t>(placements_.size() + 1);
    placements_[id] = std::string(placement);
    const std::string_view answer = sdk_.question(
        "content_of", placement, "content " + std::to_string(id) + (showable ? " showable" : " not showable"));
    // The flag follows the recorded answer, not showable itself: "content 1 not showable" gives
    // false, "content 1 showable" true.
    return {id, !answer.ends_with(" not showable")};
}

// Only the id is looked up. Whether the ad can play is decided by present() from the readiness at
// that moment, not from the flag content() returned earlier.
void FakeZanthAds::Content::show(platform::sdk::ZanthContent content, platform::Callback<FinishState> on_finish) {
    const auto it = placements_.find(content.id);
    if (it == placements_.end()) {
        sdk_.record_call("content_show", [&] { return "content " + std::to_string(content.id) + " (unknown)"; });
        return;
    }
    sdk_.present(kContent, it->second, Show{{}, std::move(on_finish), false});
}

} // namespace adrelay::sim
