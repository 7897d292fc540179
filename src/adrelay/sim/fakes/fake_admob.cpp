#include "adrelay/sim/fakes/fake_admob.h"

#include "adrelay/sim/world.h"

#include <limits>
#include <string>

namespace adrelay::sim {
namespace {

constexpr const char* kInterstitial = "interstitial";
constexpr const char* kRewarded = "rewarded";

constexpr std::string_view kInterstitialLoaded = "interstitial_loaded";
constexpr std::string_view kInterstitialFailed = "interstitial_failed";
constexpr std::string_view kInterstitialOpened = "interstitial_opened";
constexpr std::string_view kInterstitialClosed = "interstitial_closed";
constexpr std::string_view kRewardedLoaded = "rewarded_loaded";
constexpr std::string_view kRewardedFailed = "rewarded_failed";

constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

// The SDK event a row delivers, with the name it is dropped under.
template <class... A> bool emit(platform::Event<A...>& event, std::string_view name, A... args) {
    return event.emit("admob " + std::string(name), args...);
}

} // namespace

const NetworkInfo& FakeAdMob::describe() {
    using A = FakeAdMob;
    using Args = const CallbackArgs&;
    static const NetworkInfo info{
        "admob",
        {kInterstitial, kRewarded},
        {
            row<A>(kInterstitialLoaded, {}, "",
                   [](A& f, Args) {
                       f.interstitial_loaded_ = true;
                       return emit(f.interstitial.loaded, kInterstitialLoaded);
                   }),
            row<A>(kInterstitialFailed, {}, "",
                   [](A& f, Args) {
                       f.interstitial_loaded_ = false;
                       return emit(f.interstitial.failed_to_load, kInterstitialFailed);
                   }),
            row<A>(kInterstitialOpened, {}, "",
                   [](A& f, Args) { return emit(f.interstitial.opened, kInterstitialOpened); }),
            row<A>(kInterstitialClosed, {}, "",
                   [](A& f, Args) { return emit(f.interstitial.closed, kInterstitialClosed); }),
            row<A>(kRewardedLoaded, {}, "", [](A& f, Args) { return emit(f.rewarded_video.loaded, kRewardedLoaded); }),
            row<A>(kRewardedFailed, {int_arg("code", "3", kIntMin, kIntMax)}, "code={code}",
                   [](A& f, Args a) {
                       return emit(f.rewarded_video.failed_to_load, kRewardedFailed,
                                   static_cast<int>(number(a, "code")));
                   }),
            row<A>("rewarded_opened", {}, "",
                   [](A& f, Args) { return emit(f.rewarded_video.opened, "rewarded_opened"); }),
            row<A>("rewarded_closed", {}, "",
                   [](A& f, Args) { return emit(f.rewarded_video.closed, "rewarded_closed"); }),
            row<A>("rewarded", {text_arg("item", "coins"), int_arg("amount", "1", kIntMin, kIntMax)},
                   "item={item} amount={amount}",
                   [](A& f, Args a) {
                       return emit(f.rewarded_video.rewarded, "rewarded", text(a, "item"),
                                   static_cast<int>(number(a, "amount")));
                   }),
        }};
    return info;
}

FakeAdMob::FakeAdMob(World& world) : FakeNetwork(world, describe()) {}

void FakeAdMob::initialize() { record_call("initialize"); }

void FakeAdMob::request_interstitial() {
    record_call("request_interstitial");
    answer_load(
        kInterstitial, kInterstitial, [this] { fire(kInterstitialLoaded); }, [this] { fire(kInterstitialFailed); });
}

void FakeAdMob::show_interstitial() {
    record_call("show_interstitial");
    if (!interstitial_loaded_) return;
    interstitial_loaded_ = false;
    play(
        kInterstitial, [this] { fire(kInterstitialOpened); }, [this](AdEnd) { fire(kInterstitialClosed); });
}

void FakeAdMob::request_rewarded_video() {
    record_call("request_rewarded_video");
    answer_load(
        kRewarded, kRewarded, [this] { fire(kRewardedLoaded); },
        [this] {
            fire(kRewardedFailed, {{"code", std::to_string(kNoFill)}});
        });
}

} // namespace adrelay::sim
