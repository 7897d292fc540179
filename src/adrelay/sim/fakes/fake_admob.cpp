/*
 * Simulates the AdMob calls an app makes and answers them with SDK events. A request or a new
 * banner goes to answer_load, whose outcome fires a named row of describe(); the row changes the
 * loaded state and emits the event, so a scripted callback and a simulated answer take the same
 * path. Interstitials share one loaded flag, set by a load and used up by a show, while each
 * banner has its own numbered entry in banners_. Except when a handler is added, banners are
 * looked up through live_banner, so a destroyed one behaves like an unknown one.
 */
#include "adrelay/sim/fakes/fake_admob.h"

#include "adrelay/sim/world.h"

#include <charconv>
#include <limits>
#include <span>
#include <string>

namespace adrelay::sim {
namespace {

// Each kind names the policy that answers its loads. The first two also serve as load keys; a
// banner's key carries its number instead, and kBanner is besides the argument name of the banner
// rows and the prefix complete() tests for.
constexpr const char* kInterstitial = "interstitial";
constexpr const char* kRewarded = "rewarded";
constexpr const char* kBanner = "banner";

// Names this code fires by itself, so each must match a row in describe(). The rewarded rows
// written there as plain literals are left to scripts.
constexpr std::string_view kInterstitialLoaded = "interstitial_loaded";
constexpr std::string_view kInterstitialFailed = "interstitial_failed";
constexpr std::string_view kInterstitialOpened = "interstitial_opened";
constexpr std::string_view kInterstitialClosed = "interstitial_closed";
constexpr std::string_view kRewardedLoaded = "rewarded_loaded";
constexpr std::string_view kRewardedFailed = "rewarded_failed";
constexpr std::string_view kBannerLoaded = "banner_loaded";
constexpr std::string_view kBannerFailed = "banner_failed";

// Bounds for the arguments that rows cast to int: within them the cast keeps the value.
constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

// The SDK event a row delivers, under the row's name.
template <class... A> bool emit(platform::Event<A...>& event, const Delivery& row, A... args) {
    // A is deduced from the event and from the arguments, and the two must agree exactly, which is
    // why the rows cast their numbers to int before calling.
    return event.emit(row.what(), args...);
}

// "banner <n>", the name of a banner in records, arguments and load keys.
std::string named(platform::sdk::AdMobBannerView banner) { return numbered("banner", banner.id); }

template <class E> std::string_view name_of(E value, std::span<const std::string_view> names) {
    // A value beyond the name table gives "?" instead of reading past its end.
    const auto i = static_cast<std::size_t>(value);
    return i < names.size() ? names[i] : "?";
}

} // namespace

// The table is built once and shared by every FakeAdMob, so its lambdas capture nothing and get
// the instance to act on as their first parameter.
const NetworkInfo& FakeAdMob::describe() {
    using A = FakeAdMob;
    using Args = const Delivery&;
    // Banner numbers start at 1. There is no fixed default, because complete() fills in the latest
    // banner at the time of the call.
    const ArgSpec banner_arg = int_arg("banner", "", 1, std::numeric_limits<std::uint32_t>::max());
    static const NetworkInfo info{
        "admob",
        {kInterstitial, kRewarded, kBanner},
        {
            row<A>(kInterstitialLoaded, {}, "",
                   [](A& f, Args a) {
                       // Set before the event goes out, so that a handler which shows the ad at
                       // once finds it loaded.
                       f.interstitial_loaded_ = true;
                       return emit(f.interstitial.loaded, a);
                   }),
            row<A>(kInterstitialFailed, {}, "",
                   [](A& f, Args a) {
                       // A failure also takes away an ad loaded earlier: the next show then does
                       // nothing.
                       f.interstitial_loaded_ = false;
                       return emit(f.interstitial.failed_to_load, a);
                   }),
            row<A>(kInterstitialOpened, {}, "", [](A& f, Args a) { return emit(f.interstitial.opened, a); }),
            row<A>(kInterstitialClosed, {}, "", [](A& f, Args a) { return emit(f.interstitial.closed, a); }),
            row<A>(kRewardedLoaded, {}, "", [](A& f, Args a) { return emit(f.rewarded_video.loaded, a); }),
            row<A>(kRewardedFailed, {int_arg("code", "3", kIntMin, kIntMax)}, "code={code}",
                   [](A& f, Args a) {
                       return emit(f.rewarded_video.failed_to_load, a, static_cast<int>(number(a, "code")));
                   }),
            row<A>("rewarded_opened", {}, "", [](A& f, Args a) { return emit(f.rewarded_video.opened, a); }),
            row<A>("rewarded_closed", {}, "", [](A& f, Args a) { return emit(f.rewarded_video.closed, a); }),
            row<A>("rewarded", {text_arg("item", "coins"), int_arg("amount", "1", kIntMin, kIntMax)},
                   "item={item} amount={amount}",
                   [](A& f, Args a) {
                       return emit(f.rewarded_video.rewarded, a, text(a, "item"),
                                   static_cast<int>(number(a, "amount")));
                   }),
            // Nothing in the layer hears a banner load: it changes what the
            // SDK answers, and shows the banner while show-on-load is on.
            sdk_state_only(row<A>(kBannerLoaded, {banner_arg}, "banner {banner}",
                                  [](A& f, Args a) {
                                      const auto id = static_cast<std::uint32_t>(number(a, "banner"));
                                      Banner* b = f.live_banner(id);
                                      // Returning false here leaves a late or scripted load of a
                                      // destroyed banner without effect.
                                      if (b == nullptr) return false;
                                      b->loaded = true;
                                      // The on_screen test keeps a repeated load from recording
                                      // the same appearance twice.
                                      if (b->show_on_load && !b->on_screen) {
                                          b->on_screen = true;
                                          f.world().record("banner", f.name(), named({id}) + " on screen");
                                      }
                                      return true;
                                  })),
            row<A>(kBannerFailed, {banner_arg}, "banner {banner}",
                   [](A& f, Args a) {
                       const auto id = static_cast<std::uint32_t>(number(a, "banner"));
                       Banner* b = f.live_banner(id);
                       if (b == nullptr) return false;
                       // State is cleared before the handlers run, so one that asks about the
                       // banner starts from "not loaded, not on screen".
                       b->loaded = false;
                       b->on_screen = false;
                       return emit(b->failed_to_load, a, platform::sdk::AdMobBannerView{id});
                   }),
        }};
    return info;
}

FakeAdMob::FakeAdMob(World& world) : FakeNetwork(world, describe()) {}

void FakeAdMob::initialize() { record_call("initialize"); }

void FakeAdMob::complete(std::string_view callback, CallbackArgs& args) const {
    // try_emplace keeps a number the script gave. Before the first banner is made the default is
    // 0, which no banner has, so the row finds nothing.
    if (callback.starts_with(kBanner)) args.try_emplace(kBanner, std::to_string(next_banner_));
}

// Destroyed entries stay in the map, so finding the number is not enough: the flag has to be
// tested too.
FakeAdMob::Banner* FakeAdMob::live_banner(std::uint32_t id) {
    auto it = banners_.find(id);
    return it == banners_.end() || it->second.destroyed ? nullptr : &it->second;
}

void FakeAdMob::request_interstitial() {
    record_call("request_interstitial");
    // Neither function touches interstitial_loaded_ itself; the fired row does, as it would for a
    // script.
    answer_load(
        kInterstitial, kInterstitial, [this] { fire(kInterstitialLoaded); }, [this] { fire(kInterstitialFailed); });
}

void FakeAdMob::show_interstitial() {
    record_call("show_interstitial");
    if (!interstitial_loaded_) return;
    // Used up before the ad plays, so a second show needs another load, even one made from the
    // opened handler.
    interstitial_loaded_ = false;
    play(
        kInterstitial, [this] { fire(kInterstitialOpened); }, [this](AdEnd) { fire(kInterstitialClosed); });
}

void FakeAdMob::request_rewarded_video() {
    record_call("request_rewarded_video");
    answer_load(
        kRewarded, kRewarded, [this] { fire(kRewardedLoaded); },
        [this] {
            // Passed explicitly to tie the answer to kNoFill; the row's own default serves scripts
            // that leave the code out.
            fire(kRewardedFailed, {{"code", std::to_string(kNoFill)}});
        });
}

} // namespace adrelay::sim

namespace adrelay::sim {

// --- banners -----------------------------------------------------------------------

platform::sdk::AdMobBannerView FakeAdMob::create_banner(Anchor anchor, BannerSize size) {
    // Incremented first, so the first banner is 1 and 0 can stand for none made yet.
    const platform::sdk::AdMobBannerView made{++next_banner_};
    // The entry has to exist before the load starts, since the answering row looks the banner up
    // by number.
    banners_.try_emplace(made.id);
    record_call("create_banner", [&] {
        return named(made) + " at " + std::string(name_of(anchor, anchor_names)) + ", " +
               std::string(name_of(size, banner_size_names));
    });
    const std::string id = std::to_string(made.id);
    // Keyed by the banner's own name, such as "banner 2", so loads of different banners do not
    // supersede each other, though all follow the policy of one kind.
    answer_load(
        named(made), kBanner,
        [this, id] {
            fire(kBannerLoaded, {{kBanner, id}});
        },
        [this, id] {
            fire(kBannerFailed, {{kBanner, id}});
        });
    return made;
}

bool FakeAdMob::answer(std::string_view query, platform::sdk::AdMobBannerView banner, bool (*of)(const Banner&)) {
    const Banner* b = live_banner(banner.id);
    // The state only proposes an answer: what question() returns is what the app gets. A destroyed
    // or unknown banner proposes "false".
    return question(query, named(banner), b != nullptr && of(*b) ? "true" : "false") == "true";
}

bool FakeAdMob::is_banner_loaded(platform::sdk::AdMobBannerView banner) {
    return answer("is_banner_loaded", banner, [](const Banner& b) { return b.loaded; });
}

bool FakeAdMob::is_banner_on_screen(platform::sdk::AdMobBannerView banner) {
    return answer("is_banner_on_screen", banner, [](const Banner& b) { return b.on_screen; });
}

void FakeAdMob::show_banner(platform::sdk::AdMobBannerView banner) {
    record_call("show_banner", [&] { return named(banner); });
    // Showing an unloaded banner is not remembered; whether it appears once loaded depends on
    // show_on_load alone.
    if (Banner* b = live_banner(banner.id); b != nullptr && b->loaded) b->on_screen = true;
}

void FakeAdMob::hide_banner(platform::sdk::AdMobBannerView banner) {
    record_call("hide_banner", [&] { return named(banner); });
    // Leaves show_on_load as it is, so a banner hidden before its load arrives still comes on
    // screen with it unless clear_show_on_load was called.
    if (Banner* b = live_banner(banner.id)) b->on_screen = false;
}

void FakeAdMob::clear_show_on_load(platform::sdk::AdMobBannerView banner) {
    record_call("clear_show_on_load", [&] { return named(banner); });
    if (Banner* b = live_banner(banner.id)) b->show_on_load = false;
}

std::string FakeAdMob::banner_id(platform::sdk::AdMobBannerView banner) {
    // The number in decimal, the form destroy_banner parses back: banner 7 gives "7".
    return std::string(question("banner_id", named(banner), std::to_string(banner.id)));
}

platform::Connection FakeAdMob::add_banner_failed_handler(platform::sdk::AdMobBannerView banner,
                                                          platform::Callback<platform::sdk::AdMobBannerView> handler) {
    // Looks in the map directly, so a destroyed banner still accepts a handler; its failure row
    // returns before emitting, so the handler stays silent.
    auto it = banners_.find(banner.id);
    if (it == banners_.end()) {
        record_call("add_banner_failed_handler", [&] { return named(banner) + " (no such banner)"; });
        return {};
    }
    // Subscribed before recording, so the count in the record includes the new handler.
    platform::Connection c = it->second.failed_to_load.subscribe(std::move(handler));
    record_call("add_banner_failed_handler", [&] {
        return named(banner) + " -> " + std::to_string(it->second.failed_to_load.size()) + " handlers";
    });
    return c;
}

void FakeAdMob::destroy_banner(std::string_view id) {
    record_call("destroy_banner", [&] { return "id=" + std::string(id); });
    std::uint32_t n = 0;
    const auto [ptr, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
    // The whole text must be a number: "12" finds banner 12, while "12x" stops before the end and
    // "" fails to parse, and both leave every banner alone.
    Banner* b = ec == std::errc() && ptr == id.data() + id.size() ? live_banner(n) : nullptr;
    if (b == nullptr) return;
    b->destroyed = true;
    b->loaded = false;
    b->on_screen = false;
    // The same key create_banner loaded under, so an answer still pending for this banner is
    // dropped.
    supersede(named({n}));
}

} // namespace adrelay::sim
