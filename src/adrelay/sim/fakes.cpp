#include "adrelay/sim/fakes.h"

#include "adrelay/sim/fakes/admob.h"
#include "adrelay/sim/fakes/ogury.h"
#include "adrelay/sim/fakes/recording.h"
#include "adrelay/sim/fakes/zanth_ads.h"
#include "adrelay/sim/world.h"

#include <charconv>

namespace adrelay::sim {

std::string_view to_string(AdEnd end) {
    switch (end) {
    case AdEnd::Completed: return "completed";
    case AdEnd::Skipped: return "skipped";
    case AdEnd::Closed: return "closed";
    }
    return "?";
}

FakeNetwork::FakeNetwork(World& world, NetworkInfo info) : world_(world), info_(std::move(info)) {}

void FakeNetwork::record(std::string_view kind, std::string_view what, std::string_view details) const {
    std::string text(what);
    if (!details.empty()) {
        text += ' ';
        text += details;
    }
    world_.record(kind, info_.name, text);
}

void FakeNetwork::record_call(std::string_view operation, std::string_view details) const {
    record("sdk", operation, details);
}

void FakeNetwork::record_callback(std::string_view callback, std::string_view details) const {
    record("callback", callback, details);
}

AdPolicy FakeNetwork::policy(std::string_view kind) const { return world_.fakes().policy(info_.name, kind); }

std::string_view FakeNetwork::text_arg(const CallbackArgs& args, std::string_view key, std::string_view fallback) {
    auto it = args.find(key);
    return it == args.end() ? fallback : std::string_view(it->second);
}

long long FakeNetwork::int_arg(const CallbackArgs& args, std::string_view key, long long fallback) {
    auto it = args.find(key);
    if (it == args.end()) return fallback;
    long long value = 0;
    const char* begin = it->second.data();
    const char* end = begin + it->second.size();
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end ? value : fallback;
}

void FakeNetwork::after(double seconds, std::function<void()> action) const {
    world_.after(seconds, std::move(action));
}

void FakeNetwork::answer_load(const std::string& key, std::string_view kind, std::function<void()> on_fill,
                              std::function<void()> on_no_fill) {
    const std::uint64_t request = ++latest_[key];
    const auto latest_only = [this, key, request](std::function<void()> answer) {
        return [this, key, request, answer = std::move(answer)] {
            if (latest_[key] == request) answer();
        };
    };
    const AdPolicy p = policy(kind);
    switch (p.answer) {
    case AdPolicy::Answer::Fill: after(p.latency, latest_only(std::move(on_fill))); break;
    case AdPolicy::Answer::NoFill: after(p.latency, latest_only(std::move(on_no_fill))); break;
    case AdPolicy::Answer::Never: break;
    }
}

void FakeNetwork::play(std::string_view kind, std::function<void()> on_open, std::function<void(AdEnd)> on_end) {
    world_.fakes().show(info_.name, kind, std::move(on_open), std::move(on_end));
}

namespace {
template <class T> T* make(FakeSdks& sdks, World& world) {
    return static_cast<T*>(&sdks.add(std::make_unique<T>(world)));
}
} // namespace

FakeSdks::FakeSdks(World& world)
    : world_(world), adcolony_(make<RecordingAdColony>(*this, world)), admob_(make<FakeAdMob>(*this, world)),
      applovin_(make<RecordingAppLovin>(*this, world)), vungle_(make<RecordingVungle>(*this, world)),
      zanth_ads_(make<FakeZanthAds>(*this, world)), ogury_(make<FakeOgury>(*this, world)) {}

platform::sdk::AdColony& FakeSdks::adcolony() { return *adcolony_; }
platform::sdk::AdMob& FakeSdks::admob() { return *admob_; }
platform::sdk::AppLovin& FakeSdks::applovin() { return *applovin_; }
platform::sdk::Vungle& FakeSdks::vungle() { return *vungle_; }
platform::sdk::ZanthAds& FakeSdks::zanth_ads() { return *zanth_ads_; }
platform::sdk::Ogury& FakeSdks::ogury() { return *ogury_; }

FakeSdks::~FakeSdks() = default;

const std::vector<NetworkInfo>& FakeSdks::catalogue() {
    static const std::vector<NetworkInfo> networks = {FakeAdMob::describe(), FakeOgury::describe(),
                                                      FakeZanthAds::describe()};
    return networks;
}

void FakeSdks::set_policy(const std::string& network, const std::string& kind, AdPolicy policy) {
    policies_[network + "/" + kind] = policy;
}

AdPolicy FakeSdks::policy(std::string_view network, std::string_view kind) const {
    std::string key(network);
    key += '/';
    key += kind;
    if (auto it = policies_.find(key); it != policies_.end()) return it->second;
    if (auto it = policies_.find(std::string(network) + "/*"); it != policies_.end()) return it->second;
    return {};
}

FakeNetwork& FakeSdks::add(std::unique_ptr<FakeNetwork> network) { return *networks_.emplace_back(std::move(network)); }

FakeNetwork* FakeSdks::network(std::string_view name) {
    for (auto& n : networks_)
        if (n->name() == name) return n.get();
    return nullptr;
}

void FakeSdks::show(const std::string& network, std::string_view kind, std::function<void()> on_open,
                    std::function<void(AdEnd)> on_end) {
    // A real phone shows one full-screen ad at a time: a new one covers the
    // old, which ends as closed.
    if (screen_) end_ad(AdEnd::Closed);
    const std::uint64_t token = next_token_++;
    screen_ = OnScreen{token, network, std::string(kind), std::move(on_end)};
    world_.record("ad", network, std::string(kind) + " on screen");
    if (on_open) on_open();
    world_.after(viewer_.watch_seconds, [this, token] {
        if (screen_ && screen_->token == token) end_ad(AdEnd::Completed);
    });
}

bool FakeSdks::end_ad(AdEnd how) {
    if (!screen_) return false;
    OnScreen ad = std::move(*screen_);
    screen_.reset();
    world_.record("ad", ad.network, ad.kind + " " + std::string(to_string(how)));
    if (ad.on_end) ad.on_end(how);
    return true;
}

} // namespace adrelay::sim
