#pragma once

#include "adrelay/platform/sdk/sdks.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adrelay::sim {

class World;
class FakeZanthAds;
class FakeOgury;
class FakeAdMob;
class RecordingAdColony;
class RecordingAppLovin;
class RecordingVungle;

// How a fake network answers requests for one kind of ad.
struct AdPolicy {
    enum class Answer { Fill, NoFill, Never };
    Answer answer = Answer::Fill;
    double latency = 1.0; // seconds from request to answer
};

// The person in front of the phone.
struct Viewer {
    double watch_seconds = 15.0; // how long an ad plays before it ends by itself
};

enum class AdEnd { Completed, Skipped, Closed };
std::string_view to_string(AdEnd end);

using CallbackArgs = std::map<std::string, std::string, std::less<>>;

// What a scenario may name for one network: its ad kinds and the callbacks
// the script can deliver.
struct NetworkInfo {
    std::string name;
    std::vector<std::string> kinds;
    std::vector<std::string> callbacks;
};

// Base of every network's fake: records each call, answers from the policy
// for the ad kind, plays shown ads for the viewer's watch time, and takes
// callbacks that the script delivers at a given time.
class FakeNetwork {
public:
    FakeNetwork(World& world, NetworkInfo info);
    virtual ~FakeNetwork() = default;
    FakeNetwork(const FakeNetwork&) = delete;
    FakeNetwork& operator=(const FakeNetwork&) = delete;

    [[nodiscard]] const NetworkInfo& info() const { return info_; }
    [[nodiscard]] const std::string& name() const { return info_.name; }
    // A callback delivered by the script. False when the network has no such
    // callback.
    virtual bool deliver(std::string_view callback, const CallbackArgs& args) = 0;

protected:
    [[nodiscard]] World& world() const { return world_; }
    // "sdk <network> <operation> <details>"
    void record_call(std::string_view operation, std::string_view details = {}) const;
    // "callback <network> <callback> <details>"
    void record_callback(std::string_view callback, std::string_view details = {}) const;
    [[nodiscard]] AdPolicy policy(std::string_view kind) const;
    // Answers a load request of `kind` after the policy's latency; a network
    // that never answers calls neither. A newer request under the same `key`
    // (an ad unit, a placement) supersedes the answer of an older one.
    void answer_load(const std::string& key, std::string_view kind, std::function<void()> on_fill,
                     std::function<void()> on_no_fill);
    // Drops the outstanding answer under `key`, as when the script decides
    // the outcome itself.
    void supersede(const std::string& key) { ++latest_[key]; }
    // Puts an ad of `kind` on screen: `on_open` at once, then `on_end` when
    // the viewer has watched it, or when the script closes or skips it.
    void play(std::string_view kind, std::function<void()> on_open, std::function<void(AdEnd)> on_end);
    void after(double seconds, std::function<void()> action) const;
    // An integer argument of a delivered callback; the fallback when it is
    // absent or not a number.
    static long long int_arg(const CallbackArgs& args, std::string_view key, long long fallback);
    // A text argument; the fallback when it is absent.
    static std::string_view text_arg(const CallbackArgs& args, std::string_view key, std::string_view fallback = {});

private:
    void record(std::string_view kind, std::string_view what, std::string_view details) const;

    World& world_;
    NetworkInfo info_;
    std::map<std::string, std::uint64_t, std::less<>> latest_;
};

// All fake SDKs of one world, and the scenario's policies for them.
class FakeSdks : public platform::Sdks {
public:
    explicit FakeSdks(World& world);
    ~FakeSdks() override;

    // Every network a scenario may name, whether or not a world exists.
    static const std::vector<NetworkInfo>& catalogue();

    void set_policy(const std::string& network, const std::string& kind, AdPolicy policy);
    [[nodiscard]] AdPolicy policy(std::string_view network, std::string_view kind) const;
    void set_viewer(Viewer viewer) { viewer_ = viewer; }
    [[nodiscard]] const Viewer& viewer() const { return viewer_; }

    FakeNetwork& add(std::unique_ptr<FakeNetwork> network);
    [[nodiscard]] FakeNetwork* network(std::string_view name);

    platform::sdk::AdColony& adcolony() override;
    platform::sdk::AdMob& admob() override;
    platform::sdk::AppLovin& applovin() override;
    platform::sdk::Ogury& ogury() override;
    platform::sdk::Vungle& vungle() override;
    platform::sdk::ZanthAds& zanth_ads() override;

    // The ad on screen, if any.
    [[nodiscard]] bool ad_on_screen() const { return screen_.has_value(); }
    // Ends the ad on screen now; false when none is shown.
    bool end_ad(AdEnd how);

private:
    friend class FakeNetwork;
    struct OnScreen {
        std::uint64_t token;
        std::string network;
        std::string kind;
        std::function<void(AdEnd)> on_end;
    };
    void show(const std::string& network, std::string_view kind, std::function<void()> on_open,
              std::function<void(AdEnd)> on_end);

    World& world_;
    std::map<std::string, AdPolicy, std::less<>> policies_; // "network/kind"
    Viewer viewer_;
    std::vector<std::unique_ptr<FakeNetwork>> networks_;
    RecordingAdColony* adcolony_;
    FakeAdMob* admob_;
    RecordingAppLovin* applovin_;
    RecordingVungle* vungle_;
    FakeZanthAds* zanth_ads_;
    FakeOgury* ogury_;
    std::optional<OnScreen> screen_;
    std::uint64_t next_token_ = 1;
};

} // namespace adrelay::sim
