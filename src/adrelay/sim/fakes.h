#pragma once

#include "adrelay/platform/sdk/sdks.h"
#include "adrelay/sim/frame_sequence.h"
#include "adrelay/sim/random.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace adrelay::sim {

class World;
class FakeNetwork;

// A range of answer times, in whole milliseconds, taken with a weight.
struct LatencyBand {
    std::uint32_t weight = 1;
    std::int64_t min_ms = 0, max_ms = 0; // inclusive
};

// A range of prices per thousand impressions, in hundredths of the
// currency, taken with a weight.
struct PriceBand {
    std::uint32_t weight = 1;
    std::int64_t min_cents = 0, max_cents = 0; // inclusive
};

// How a fake network answers requests for one kind of ad. The fixed form
// (`answer`, `latency`) draws nothing; a share or latency bands make each
// request a draw from the world's policy generator.
struct AdPolicy {
    enum class Answer { Fill, NoFill, Never };
    AdPolicy() = default;
    AdPolicy(Answer a, double seconds) : answer(a), latency(seconds) {}
    Answer answer = Answer::Fill;
    double latency = 1.0; // seconds from request to answer
    // Shares of requests filled and never answered; the rest is no fill.
    std::optional<double> fill_share;
    double never_share = 0;
    std::vector<LatencyBand> latencies; // empty: `latency`
    [[nodiscard]] bool drawn() const { return fill_share.has_value() || !latencies.empty(); }
    // What each ad of this kind that comes on screen earns per thousand
    // impressions, drawn per impression; empty: no revenue is told.
    std::vector<PriceBand> ecpm;
};

// How a network answers requests of one kind.
struct PolicyEntry {
    std::string network;
    std::string kind; // "*" for every kind
    AdPolicy policy;
};

// The person in front of the phone.
struct Viewer {
    double watch_seconds = 15.0; // how long an ad plays before it ends by itself
};

// Faults every network shows now and then, switched on for a whole run.
struct Faults {
    // Each callback reaches the layer a second time, from the main loop, as
    // soon as the first delivery has returned.
    bool callbacks_twice = false;
};

enum class AdEnd { Completed, Skipped, Closed };
std::string_view to_string(AdEnd end);
// What a fake does when an ad it shows has ended, and how.
using AdEndAction = platform::SmallFunction<void(AdEnd)>;

using CallbackArgs = std::map<std::string, std::string, std::less<>>;

// One argument of a callback as a fake gives it: views of the giver's texts.
struct Arg {
    std::string_view key, value;
};

struct CallbackSpec;
class Delivery;

// One argument a callback takes, as a script gives it (always as text).
struct ArgSpec {
    enum class Kind { Int, Choice, Text };
    std::string_view name;
    Kind kind = Kind::Text;
    std::string_view fallback;             // the value when the script leaves it out
    std::int64_t min = 0, max = 0;         // Int
    std::vector<std::string_view> choices; // Choice
};
ArgSpec int_arg(std::string_view name, std::string_view fallback, std::int64_t min, std::int64_t max);
ArgSpec choice_arg(std::string_view name, std::string_view fallback, std::vector<std::string_view> choices);
ArgSpec text_arg(std::string_view name, std::string_view fallback);

// One callback of a fake SDK, in one row: its name, the arguments it takes,
// how its trace record reads ("{key}" stands for an argument's value), and how
// it reaches the layer. The scenario reader, the trace and the delivery all
// read this row, so a callback cannot be known to one and missing in another.
struct CallbackSpec {
    std::string_view name;
    std::vector<ArgSpec> args;
    std::string_view trace;
    // Gives the callback to the layer; false when nobody was there to receive
    // it (no subscriber, no pending request).
    std::function<bool(FakeNetwork&, const Delivery&)> deliver;
    // False for a callback that only changes what the SDK answers when next
    // asked (a readiness report, say): nothing in the layer is called.
    bool to_layer = true;
    // "<network> <name>", what the SDK's event is delivered under; written
    // once, by the network's table.
    std::string what;
};

// One delivery of a callback: its row, and the arguments given, read with
// the row's fallbacks for those left out, as `with_fallbacks` completes them,
// without a map being made. Views only: valid while the delivery runs.
class Delivery {
public:
    Delivery(const CallbackSpec& spec, std::span<const Arg> given) : spec_(spec), given_(given) {}
    [[nodiscard]] const CallbackSpec& spec() const { return spec_; }
    // The value of an argument, given or its fallback; null for an argument
    // neither given nor in the row.
    [[nodiscard]] const std::string_view* find(std::string_view key) const {
        for (const Arg& a : given_)
            if (a.key == key) return &a.value;
        for (const ArgSpec& a : spec_.args)
            if (a.name == key) return &a.fallback;
        return nullptr;
    }
    // "<network> <callback>": what the SDK's event is delivered under.
    [[nodiscard]] std::string_view what() const { return spec_.what; }
    // The arguments complete, in a map of their own.
    [[nodiscard]] CallbackArgs args() const;

private:
    const CallbackSpec& spec_;
    std::span<const Arg> given_;
};

// Marks a row as changing the SDK's own state only.
inline CallbackSpec sdk_state_only(CallbackSpec spec) {
    spec.to_layer = false;
    return spec;
}

// Typed rows: `row<FakeAdMob>("loaded", {}, "", [](FakeAdMob& f, const Delivery&) {...})`.
template <class Fake, class F>
CallbackSpec row(std::string_view name, std::vector<ArgSpec> args, std::string_view trace, F&& deliver) {
    return {name,
            std::move(args),
            trace,
            [d = std::forward<F>(deliver)](FakeNetwork& n, const Delivery& a) -> bool {
                return d(static_cast<Fake&>(n), a);
            },
            true,
            {}};
}

// A row that reaches one callback of the listener of an ad object the fake
// keeps, the object named by the row's one argument: `find` gives it, or null
// when the fake has no such object (the row then reaches nobody); `before`
// changes the object's own state first. The object's callbacks are in its
// member `listener`.
template <class Fake, class Ad, class Listener>
CallbackSpec listener_row(std::string_view name, ArgSpec object, std::string_view trace,
                          Ad* (Fake::*find)(const Delivery&), platform::Callback<> Listener::*member,
                          std::type_identity_t<void (*)(Ad&)> before = nullptr) {
    return row<Fake>(name, {std::move(object)}, trace, [find, member, before](Fake& f, const Delivery& a) {
        Ad* ad = (f.*find)(a);
        if (ad == nullptr) return false;
        if (before != nullptr) before(*ad);
        return (ad->listener.*member)(a.what());
    });
}

// What a scenario may name for one network: its ad kinds and callbacks.
struct NetworkInfo {
    NetworkInfo(std::string name, std::vector<std::string> kinds, std::vector<CallbackSpec> callbacks);
    std::string name;
    std::vector<std::string> kinds;
    std::vector<CallbackSpec> callbacks;
    [[nodiscard]] const CallbackSpec* callback(std::string_view name) const;
};

// "<noun> <n>": how records, arguments and load keys name an ad object.
inline std::string numbered(std::string_view noun, std::uint64_t n) {
    std::string out(noun);
    out += ' ';
    out += std::to_string(n);
    return out;
}

// The problem with a script's arguments for a callback, or nothing. `key` is
// set to the offending argument.
std::optional<std::string> check_args(const CallbackSpec& spec, const CallbackArgs& args, std::string* key);
// The arguments with every one the script left out at its fallback.
CallbackArgs with_fallbacks(const CallbackSpec& spec, const CallbackArgs& args);

// Base of every network's fake: records each call, answers from the policy
// for the ad kind, plays shown ads for the viewer's watch time, and takes
// callbacks that the script delivers at a given time.
//
// Every answer reaches the layer from the main loop, after the call into the
// SDK that caused it has returned (as a real SDK posts to the main thread):
// nothing here calls into the layer from inside a layer call.
class FakeNetwork {
public:
    FakeNetwork(World& world, const NetworkInfo& info);
    virtual ~FakeNetwork() = default;
    FakeNetwork(const FakeNetwork&) = delete;
    FakeNetwork& operator=(const FakeNetwork&) = delete;

    [[nodiscard]] const NetworkInfo& info() const { return info_; }
    [[nodiscard]] const std::string& name() const { return info_.name; }
    // A callback delivered by the script, its arguments already checked.
    // False when the network has no such callback.
    bool deliver(std::string_view callback, const CallbackArgs& args);
    // Under replay: the network's answer to the request waiting under `key`
    // (as the recording writes it, `masked`), run as its own answer would
    // have. False when no request waits there.
    bool replay_answer(std::string_view key, bool filled, const std::function<std::string(std::string_view)>& masked);
    // A recorded callback, given as it was recorded: its arguments complete.
    void give(const CallbackSpec& spec, const CallbackArgs& args);
    // An argument of a delivery, as text or as a number.
    static std::string_view text(const Delivery& args, std::string_view key) {
        const std::string_view* value = args.find(key);
        return value == nullptr ? std::string_view{} : *value;
    }
    static std::int64_t number(const Delivery& args, std::string_view key);

protected:
    // Fills in the arguments of a scripted callback whose fallback depends on
    // the fake's state (the latest ad object, say).
    virtual void complete(std::string_view /*callback*/, CallbackArgs& /*args*/) const {}
    [[nodiscard]] World& world() const { return world_; }
    // "sdk <network> <operation> <details>"
    void record_call(std::string_view operation, std::string_view details = {}) const {
        record_call(operation, [details] { return details; });
    }
    // The same with details that cost a string to build: `details()` gives
    // them, and is not called when nobody reads them (a sweep).
    template <class Details>
    requires std::invocable<Details&>
    void record_call(std::string_view operation, Details&& details) const {
        if (write_call_if_read(operation, details)) tell_seam_call();
    }
    // Whether the details of those records are read (by the trace's reader
    // or a recording): when not, a fake need not build them.
    [[nodiscard]] bool calls_read() const;
    // "sdk <network> <operation> <subject> -> <answer>" for a question a
    // frame's every-frame hooks or GUI passes may ask every frame: asked from
    // them, written only when the answer differs from the one this question
    // got last, so polling does not drown the trace; asked by anything else,
    // always written.
    // The answer the layer gets: `answer`, or under replay the recorded one
    // (valid until the next question).
    std::string_view record_question(std::string_view operation, std::string_view subject,
                                     std::string_view answer) const;
    // A question asked once, always written: "sdk <network> <operation>
    // [<subject>] -> <answer>". Returns the answer the layer gets, as above.
    std::string_view question(std::string_view operation, std::string_view subject, std::string_view own) const;
    // Records a callback of the table and gives it to the layer; a callback
    // nobody receives is followed by a `drop` record.
    void fire(std::string_view callback, std::initializer_list<Arg> args = {}) {
        fire_with(callback, {args.begin(), args.size()});
    }
    void fire_with(std::string_view callback, std::span<const Arg> args);
    [[nodiscard]] const AdPolicy& policy(std::string_view kind) const;
    // Answers a load request of `kind` after the policy's latency; a network
    // that never answers calls neither. A newer request under the same `key`
    // (an ad unit, a placement) supersedes the answer of an older one.
    void answer_load(std::string_view key, std::string_view kind, WorldAction on_fill, WorldAction on_no_fill);
    // Drops the outstanding answer under `key`, as when the script decides
    // the outcome itself.
    void supersede(std::string_view key) { ++requests(key).latest; }
    // Puts an ad of `kind` on screen: `on_open` is posted at once, `on_end`
    // when the viewer has watched it, or when the script closes or skips it,
    // or when another ad covers it.
    void play(std::string_view kind, WorldAction on_open, AdEndAction on_end);
    // Runs `action` from the main loop `seconds` from now (0: as soon as the
    // current call into the layer has returned).
    void after(double seconds, WorldAction action) const;

private:
    friend class FakeSdks;
    void fire_once(const CallbackSpec& spec, std::span<const Arg> given);
    [[nodiscard]] const CallbackSpec& callback(std::string_view name) const;

    World& world_;
    const NetworkInfo& info_;
    void write_call(std::string_view operation, std::string_view details) const;
    // The record without its details, for a reader that reads none.
    void write_unread_call() const;
    // The record with the details `make()` gives when they are read, else
    // without them; whether they were written.
    template <class Make> bool write_call_if_read(std::string_view operation, Make&& make) const {
        if (!calls_read()) {
            write_unread_call();
            return false;
        }
        write_call(operation, make());
        return true;
    }
    // A recording hears the call just written.
    void tell_seam_call() const;

    mutable std::string line_;     // the text of the record being written
    mutable std::string question_; // the question being answered, and its answer
    mutable std::string answer_;
    // The requests under one key: how many so far, and the answers of the
    // latest, which its posted answer runs (an older one finds it is no
    // longer the latest and does nothing). A network loads under a handful
    // of keys: searched in place, newest first, and never erased, so that a
    // posted answer finds its key by its place.
    struct Requests {
        std::string key;
        std::uint32_t latest = 0;
        WorldAction on_fill, on_no_fill;
    };
    std::vector<Requests> requests_;
    Requests& requests(std::string_view key);
    template <bool Filled> void answer(std::uint32_t place, std::uint32_t request);
    // Under replay, the latest request under each key, until its answer.
    struct Waiting {
        std::uint64_t request = 0;
        WorldAction on_fill, on_no_fill;
    };
    std::map<std::string, Waiting, std::less<>> waiting_;
    mutable std::map<std::string, std::string, std::less<>> answered_; // question -> its last answer
};

// The policy of every kind of every network of the catalogue under a
// scenario's rows, looked up once for all the worlds made from them (a
// session asks a policy of most kinds it loads only once or twice). Points
// into the rows, so it is built where they stay, and never copied.
class PolicyTable {
public:
    PolicyTable() = default;
    PolicyTable(const PolicyTable&) = delete;
    PolicyTable& operator=(const PolicyTable&) = delete;
    void build(std::span<const PolicyEntry> rows);
    [[nodiscard]] std::span<const PolicyEntry> rows() const { return rows_; }
    // The policy of one of the network's kinds, by its place in the
    // network's list; null for a network outside the catalogue.
    [[nodiscard]] const AdPolicy* find(const NetworkInfo& network, std::size_t kind) const {
        for (const Entry& e : networks_)
            if (e.network == &network) return policies_[e.first + kind];
        return nullptr;
    }

private:
    struct Entry {
        const NetworkInfo* network;
        std::size_t first; // of its kinds in policies_
    };
    std::span<const PolicyEntry> rows_;
    std::vector<Entry> networks_;
    std::vector<const AdPolicy*> policies_;
};

class FakeAdMob;
class FakeAppBrain;
class FakeFacebook;
class FakeOgury;
class FakeZanthAds;
class FakeAdColony;
class FakeAppLovin;
class FakeIronSource;
class FakeVungle;
class FakePollfish;
class FakeTapjoy;

// All fake SDKs of one world, and the scenario's policies for them.
class FakeSdks : public platform::Sdks {
public:
    explicit FakeSdks(World& world);
    ~FakeSdks() override;

    // Every network a scenario may name, whether or not a world exists.
    static const std::vector<const NetworkInfo*>& catalogue();
    static const NetworkInfo* find(std::string_view network);

    // A scenario's rows, read in place (they outlive the world, which holds
    // its prepared scenario): a session copies none of them.
    void set_policies(std::span<const PolicyEntry> rows) {
        base_policies_ = rows;
        table_ = nullptr;
    }
    // The same, with every network's kinds already looked up in them.
    void set_policies(const PolicyTable& table) {
        base_policies_ = table.rows();
        table_ = &table;
    }
    // Over the scenario's rows.
    void set_policy(const std::string& network, const std::string& kind, AdPolicy policy);
    // Valid until the next set_policy.
    [[nodiscard]] const AdPolicy& policy(std::string_view network, std::string_view kind) const;
    // The policy of `kind` of `network`'s list of kinds, by its place there.
    [[nodiscard]] const AdPolicy& policy(const NetworkInfo& network, std::size_t kind) const;
    // What one request meets under a policy: its answer and its latency.
    struct Outcome {
        AdPolicy::Answer answer;
        double latency;
    };
    // `network` and `kind` name the request's stream under keyed draws.
    Outcome draw(const AdPolicy& policy, std::string_view network, std::string_view kind);
    // Whether any policy has an eCPM: then shown ads tell their revenue.
    [[nodiscard]] bool revenue() const;
    void set_viewer(Viewer viewer) { viewer_ = viewer; }
    [[nodiscard]] const Viewer& viewer() const { return viewer_; }
    void set_faults(Faults faults) { faults_ = faults; }
    [[nodiscard]] const Faults& faults() const { return faults_; }

    FakeNetwork& add(std::unique_ptr<FakeNetwork> network);
    [[nodiscard]] FakeNetwork* network(std::string_view name);

    platform::sdk::AdColony& adcolony() override;
    platform::sdk::AdMob& admob() override;
    platform::sdk::AppBrain& appbrain() override;
    platform::sdk::AppLovin& applovin() override;
    platform::sdk::Facebook& facebook() override;
    platform::sdk::IronSource& ironsource() override;
    platform::sdk::Ogury& ogury() override;
    platform::sdk::Pollfish& pollfish() override;
    platform::sdk::Tapjoy& tapjoy() override;
    platform::sdk::Vungle& vungle() override;
    platform::sdk::ZanthAds& zanth_ads() override;

    // The ad on screen, if any.
    [[nodiscard]] bool ad_on_screen() const { return screen_.has_value(); }
    // Ends the ad on screen now (its end is posted); false when none is shown.
    bool end_ad(AdEnd how);

private:
    friend class FakeNetwork;
    struct OnScreen {
        std::uint64_t token;
        const FakeNetwork* network;
        std::string kind;
        AdEndAction on_end;
    };
    void show(const FakeNetwork& network, std::string_view kind, WorldAction on_open, AdEndAction on_end);
    // The `impression` record of an ad of the kind on screen, when its
    // policy has an eCPM.
    void impression(const FakeNetwork& network, std::string_view kind);
    std::string line_; // the text of the record being written

    World& world_;
    // Apart from the platform's generator, so a drawn policy does not move
    // the layer's own random draws (the waterfall's order).
    Random draws_;
    // Under keyed draws: draws so far per stream ("<network>/<kind>").
    std::map<std::string, std::uint64_t, std::less<>> asked_;
    // The generator of the next draw of `stream` under keyed draws, seeded by
    // the session, the stream's name and how many draws it had before.
    Random next_of(std::string stream);
    // Apart again, so that prices move no answer: a scenario with and one
    // without eCPMs meet the same fills and latencies.
    Random prices_;
    std::span<const PolicyEntry> base_policies_;
    std::vector<PolicyEntry> policies_;  // set_policy's, asked first
    const PolicyTable* table_ = nullptr; // of base_policies_, if any
    Viewer viewer_;
    Faults faults_;
    std::vector<std::unique_ptr<FakeNetwork>> networks_; // the built-in ones first, in catalogue order
    // The built-in network of that type, at its place in networks_.
    template <class T> T& builtin();
    std::optional<OnScreen> screen_;
    std::uint64_t next_token_ = 1;
};

} // namespace adrelay::sim
