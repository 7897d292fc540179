/*
 * Plays the ad networks' SDKs for a simulated session: it answers loads, delivers callbacks, puts
 * ads on screen and prices them, writing what happens to the world's record. A load goes from a
 * FakeNetwork to FakeSdks, which finds the policy and draws an answer and a latency; the answer is
 * posted to the world and runs only if no newer request for its key has come. Ads share one
 * screen, so a new one ends the one before. Where the world has a seam, questions and callbacks
 * pass through it, and under replay recorded answers replace drawn ones.
 */
#include "adrelay/sim/fakes.h"

#include "adrelay/sim/fakes/fake_adcolony.h"
#include "adrelay/sim/fakes/fake_admob.h"
#include "adrelay/sim/fakes/fake_appbrain.h"
#include "adrelay/sim/fakes/fake_applovin.h"
#include "adrelay/sim/fakes/fake_facebook.h"
#include "adrelay/sim/fakes/fake_ironsource.h"
#include "adrelay/sim/fakes/fake_ogury.h"
#include "adrelay/sim/fakes/fake_pollfish.h"
#include "adrelay/sim/fakes/fake_tapjoy.h"
#include "adrelay/sim/fakes/fake_vungle.h"
#include "adrelay/sim/fakes/fake_zanth_ads.h"
#include "adrelay/sim/json_input.h"
#include "adrelay/sim/world.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <type_traits>

namespace adrelay::sim {

std::string_view to_string(AdEnd end) {
    switch (end) {
    case AdEnd::Completed: return "completed";
    case AdEnd::Skipped: return "skipped";
    case AdEnd::Closed: return "closed";
    }
    return "?";
}

// Both bounds are inclusive, as check_args tests them. The fallback is text like a given value,
// and check_args sees it only if the caller passes it in.
ArgSpec int_arg(std::string_view name, std::string_view fallback, std::int64_t min, std::int64_t max) {
    return {name, ArgSpec::Kind::Int, fallback, min, max, {}};
}
// The choices are views, so the texts they point at must outlive the spec.
ArgSpec choice_arg(std::string_view name, std::string_view fallback, std::vector<std::string_view> choices) {
    return {name, ArgSpec::Kind::Choice, fallback, 0, 0, std::move(choices)};
}
ArgSpec text_arg(std::string_view name, std::string_view fallback) {
    return {name, ArgSpec::Kind::Text, fallback, 0, 0, {}};
}

NetworkInfo::NetworkInfo(std::string name, std::vector<std::string> kinds, std::vector<CallbackSpec> callbacks)
    : name(std::move(name)), kinds(std::move(kinds)), callbacks(std::move(callbacks)) {
    // The member is named through `this` because the parameter of the same name has already been
    // moved from. fire_once uses `what` to say which callback found no receiver.
    for (CallbackSpec& c : this->callbacks)
        c.what = this->name + " " + std::string(c.name);
}

namespace {
// What a row gives for the arguments left out.
void add_fallbacks(const CallbackSpec& spec, CallbackArgs& args) {
    // try_emplace leaves a key that is already there alone, so a given value wins over the
    // fallback, even when the given value is empty.
    for (const ArgSpec& a : spec.args)
        args.try_emplace(std::string(a.name), a.fallback);
}
} // namespace

// Builds an owned map from the views, which makes it fit to outlive the delivery. If a key is
// given twice the first one stays; with code=3 given and fallbacks code=0 and ad=x, the result is
// code=3, ad=x.
CallbackArgs Delivery::args() const {
    CallbackArgs out;
    for (const Arg& a : given_)
        out.try_emplace(std::string(a.key), a.value);
    add_fallbacks(spec_, out);
    return out;
}

// Null when the table has no such name. The pointer leads into `callbacks`, so it holds only while
// that vector is left unchanged.
const CallbackSpec* NetworkInfo::callback(std::string_view name) const {
    for (const CallbackSpec& c : callbacks)
        if (c.name == name) return &c;
    return nullptr;
}

namespace {
// The whole text must be one number that fits: "12a", "", " 5" and "+5" give nothing, and so does
// a value beyond 64 bits.
std::optional<std::int64_t> parse_int(std::string_view text) {
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}
} // namespace

// Returns the first problem in the map's order, or nothing when the arguments are fine. `key`, if
// given, is set before each check, so after an error it names the offending argument; after
// success it merely holds the last one looked at. Arguments left out are no error, since the
// fallbacks cover them.
std::optional<std::string> check_args(const CallbackSpec& spec, const CallbackArgs& args, std::string* key) {
    for (const auto& [k, v] : args) {
        if (key != nullptr) *key = k;
        const ArgSpec* a = nullptr;
        for (const ArgSpec& candidate : spec.args)
            if (candidate.name == k) a = &candidate;
        if (a == nullptr) {
            std::string list;
            for (const ArgSpec& candidate : spec.args)
                list += (list.empty() ? "" : ", ") + std::string(candidate.name);
            return "unknown argument " + in_quotes(k) + " of " + std::string(spec.name) + "; expected " +
                   (list.empty() ? std::string("none") : "one of: " + list);
        }
        switch (a->kind) {
        case ArgSpec::Kind::Int: {
            const auto n = parse_int(v);
            if (!n || *n < a->min || *n > a->max)
                return "argument " + in_quotes(k) + ": expected an integer from " + std::to_string(a->min) + " to " +
                       std::to_string(a->max);
            break;
        }
        case ArgSpec::Kind::Choice:
            if (std::find(a->choices.begin(), a->choices.end(), v) == a->choices.end())
                return "argument " + in_quotes(k) + ": " + expected_one_of(a->choices);
            break;
        case ArgSpec::Kind::Text: break;
        }
    }
    return std::nullopt;
}

CallbackArgs with_fallbacks(const CallbackSpec& spec, const CallbackArgs& args) {
    CallbackArgs out = args;
    add_fallbacks(spec, out);
    return out;
}

FakeNetwork::FakeNetwork(World& world, const NetworkInfo& info) : world_(world), info_(info) {}

// Answers a question that may come every frame, and records it only when that tells something new.
// While the world is polling, the answers no, no, yes, yes leave two records: the first no and the
// first yes. The returned view points into answer_, so it holds only until this fake is asked
// again.
std::string_view FakeNetwork::record_question(std::string_view operation, std::string_view subject,
                                              std::string_view answer) const {
    // Panels ask every frame: an unchanged answer makes no string.
    question_.assign(operation);
    question_ += ' ';
    question_ += subject;
    const std::string& question = question_;
    Seam* seam = world_.seam();
    std::optional<std::string> replayed = seam == nullptr ? std::nullopt : seam->replayed_answer(info_.name, question);
    auto it = answered_.find(question);
    const bool first = it == answered_.end();
    // A first question stores its answer at once, so later ones have something to compare with. A
    // replay with no recorded answer for a first question falls through to the fake's own answer
    // below.
    if (first) it = answered_.emplace(question, replayed.value_or(std::string(answer))).first;
    // Under replay an unchanged answer is not in the recording: it is the
    // last one given.
    answer_ = replayed ? *replayed : seam != nullptr && !seam->fakes_answer() && !first ? it->second : answer;
    // answered_ must follow the answer even when it is recorded outside polling, or the next frame
    // would compare with an outdated one.
    if (!first) {
        // Only the every-frame work asks every frame; any other question is
        // recorded each time.
        if (it->second == answer_ && world_.polling()) return answer_;
        it->second = answer_;
    }
    write_call_if_read(operation, [&] { return std::string(subject) + " -> " + answer_; });
    if (seam != nullptr) seam->asked(info_.name, question, answer_);
    return answer_;
}

// The plain form of record_question: it keeps no last answer and drops no repeats, so each ask is
// recorded. It shares question_ and answer_ with that method, so the returned view lasts only
// until the next question of either kind.
std::string_view FakeNetwork::question(std::string_view operation, std::string_view subject,
                                       std::string_view own) const {
    question_.assign(operation);
    if (!subject.empty()) {
        question_ += ' ';
        question_ += subject;
    }
    Seam* seam = world_.seam();
    std::optional<std::string> replayed = seam == nullptr ? std::nullopt : seam->replayed_answer(info_.name, question_);
    answer_ = replayed ? *replayed : own;
    write_call_if_read(operation, [&] { return std::string(subject) + (subject.empty() ? "-> " : " -> ") + answer_; });
    if (seam != nullptr) seam->asked(info_.name, question_, answer_);
    return answer_;
}

// A call's text has two possible readers: the seam, which takes the line itself, and a record that
// wants "sdk" details.
bool FakeNetwork::calls_read() const { return world_.seam() != nullptr || world_.wants_details("sdk"); }

// Leaves a record that a call took place, without the cost of building its text.
void FakeNetwork::write_unread_call() const { world_.record("sdk", info_.name); }

// Hands over line_ as it stands, so it must come straight after write_call: fire_once writes into
// the same buffer.
void FakeNetwork::tell_seam_call() const {
    if (Seam* seam = world_.seam()) seam->call(info_.name, line_);
}

void FakeNetwork::write_call(std::string_view operation, std::string_view details) const {
    // One buffer for every record of this fake: it keeps its capacity.
    line_.assign(operation);
    if (!details.empty()) {
        line_ += ' ';
        line_ += details;
    }
    world_.record("sdk", info_.name, line_);
}

namespace {
// "ad {ad} code={code}" with the arguments' values put in, appended to `out`.
void fill_in(std::string_view pattern, const Delivery& args, std::string& out) {
    // A "{" with no "}" after it is copied as it is, and a key with no value adds nothing. With
    // ad=x1 and code=3, "ad {ad} code={code}" becomes "ad x1 code=3".
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string_view::npos;
        if (close == std::string_view::npos) {
            out += pattern[i];
            continue;
        }
        if (const std::string_view* value = args.find(pattern.substr(i + 1, close - i - 1))) out += *value;
        // The loop's own step then moves past the closing brace.
        i = close;
    }
}

// A map's entries as views, on the stack unless there are many.
template <class F> void viewed(const CallbackArgs& args, F&& use) {
    std::array<Arg, 8> small;
    std::vector<Arg> large;
    std::span<Arg> out(small.data(), args.size());
    if (args.size() > small.size()) {
        large.resize(args.size());
        out = large;
    }
    std::size_t n = 0;
    for (const auto& [k, v] : args)
        out[n++] = {k, v};
    // The views point at the map's strings and at a local array or vector, so `use` must not keep
    // them after it returns.
    use(std::span<const Arg>(out));
}
} // namespace

const CallbackSpec& FakeNetwork::callback(std::string_view name) const {
    const CallbackSpec* spec = info_.callback(name);
    // A fake naming a callback outside its own table is a fault of the fake,
    // never of a scenario (the reader checks those): stop loudly.
    if (spec == nullptr)
        throw std::logic_error("fake " + info_.name + ": no callback \"" + std::string(name) + "\" in its table");
    return *spec;
}

void FakeNetwork::fire_with(std::string_view callback, std::span<const Arg> args) {
    const CallbackSpec& spec = this->callback(callback);
    // The first delivery runs inside this call, so the receiver's reaction is over before the line
    // below looks at the faults.
    fire_once(spec, args);
    // The repeat is posted like any answer: a handler that reacts to the
    // first delivery by calling the SDK has returned before it comes.
    if (world_.fakes().faults().callbacks_twice)
        world_.input_after(0, [this, spec = &spec, full = Delivery(spec, args).args()] { give(*spec, full); });
}

// Goes to fire_once and not to fire_with, which would post another repeat for each repeat and
// never end.
void FakeNetwork::give(const CallbackSpec& spec, const CallbackArgs& args) {
    viewed(args, [&](std::span<const Arg> given) { fire_once(spec, given); });
}

// Delivers once, in a fixed order: the seam is asked first and may hold the callback back, leaving
// no record; then the record is written; then the receiver is called. Whatever the receiver does
// is therefore recorded after the callback that caused it.
void FakeNetwork::fire_once(const CallbackSpec& spec, std::span<const Arg> given) {
    const Delivery delivery(spec, given);
    if (Seam* seam = world_.seam(); seam != nullptr && !seam->callback(info_.name, spec, delivery.args())) return;
    if (world_.wants_details("callback")) {
        line_.assign(spec.name);
        if (!spec.trace.empty()) {
            line_ += ' ';
            fill_in(spec.trace, delivery, line_);
            // An empty pattern result leaves just the name and the space added above, hence the
            // comparison with the name's size plus one.
            if (line_.size() == spec.name.size() + 1) line_.pop_back(); // nothing filled in
        }
        world_.record("callback", info_.name, line_);
    } else {
        world_.record("callback", info_.name);
    }
    if (!spec.deliver(*this, delivery)) world_.drop("callback", spec.what + ": no receiver");
}

// Fires a callback by a name that may be unknown. The name is looked up first because fire_with
// throws for one outside the table, while here the caller just gets false. The arguments are
// completed in a copy, so the caller's stay as they were.
bool FakeNetwork::deliver(std::string_view callback, const CallbackArgs& args) {
    if (info_.callback(callback) == nullptr) return false;
    CallbackArgs full = args;
    complete(callback, full);
    viewed(full, [&](std::span<const Arg> given) { fire_with(callback, given); });
    return true;
}

// A kind the network lists goes by its index, which lets the prepared table answer without a
// search. Another kind is still searched by name and may end at a "*" row or the default.
const AdPolicy& FakeNetwork::policy(std::string_view kind) const {
    const FakeSdks& sdks = world_.fakes();
    const auto known = std::find(info_.kinds.begin(), info_.kinds.end(), kind);
    if (known == info_.kinds.end()) return sdks.policy(info_.name, kind);
    return sdks.policy(info_, static_cast<std::size_t>(known - info_.kinds.begin()));
}

// Text that is no whole number counts as 0, so a caller cannot tell it from a given "0".
std::int64_t FakeNetwork::number(const Delivery& args, std::string_view key) {
    return parse_int(text(args, key)).value_or(0);
}

void FakeNetwork::after(double seconds, WorldAction action) const { world_.after(seconds, std::move(action)); }

// Finds the entry of `key` or adds one. The reference holds only until the next new key, which may
// move the vector; entries are not removed, so an index into the list stays good, and that is what
// posted answers carry.
FakeNetwork::Requests& FakeNetwork::requests(std::string_view key) {
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
        if (it->key == key) return *it;
    if (requests_.empty()) requests_.reserve(4);
    return requests_.emplace_back(Requests{std::string(key), 0, {}, {}});
}

// Runs a posted answer unless its request has been superseded. If a key is asked twice before the
// first answer is due, `latest` is 2 and the answer carrying request 1 returns here without
// touching the second one's actions.
template <bool Filled> void FakeNetwork::answer(std::uint32_t place, std::uint32_t request) {
    Requests& r = requests_[place];
    if (r.latest != request) return;
    if (Seam* seam = world_.seam()) seam->answered(info_.name, r.key, Filled);
    // Taken out first: the layer may ask again from inside the answer, which
    // puts the new request's answers in its place (or moves the list).
    const WorldAction run = std::move(Filled ? r.on_fill : r.on_no_fill);
    // `r` must not be used from here on, since the action may add a key and move the list.
    run();
}

void FakeNetwork::answer_load(std::string_view key, std::string_view kind, WorldAction on_fill,
                              WorldAction on_no_fill) {
    Requests& r = requests(key);
    // Raising the number is what cancels an earlier request for the key: its posted answer stays
    // queued but no longer matches.
    const std::uint32_t request = ++r.latest;
    // Under replay the recording says how the network answered, and when:
    // the answer waits for it.
    if (const Seam* seam = world_.seam(); seam != nullptr && !seam->fakes_answer()) {
        // One load waits per key, so a repeated load replaces the one before it.
        waiting_[r.key] = Waiting{request, std::move(on_fill), std::move(on_no_fill)};
        return;
    }
    const FakeSdks::Outcome p = world_.fakes().draw(policy(kind), info_.name, kind);
    // What is posted is two words, kept in the function object itself.
    const auto place = static_cast<std::uint32_t>(&r - requests_.data());
    switch (p.answer) {
    case AdPolicy::Answer::Fill:
        r.on_fill = std::move(on_fill);
        world_.input_after(p.latency, [this, place, request] { answer<true>(place, request); });
        break;
    case AdPolicy::Answer::NoFill:
        r.on_no_fill = std::move(on_no_fill);
        world_.input_after(p.latency, [this, place, request] { answer<false>(place, request); });
        break;
    // Nothing is posted, yet the request number has gone up, so an older answer still on its way
    // is dropped as well.
    case AdPolicy::Answer::Never: break;
    }
}

// Gives a waiting load its recorded answer. The key may match as it is or in its masked form, and
// the first match in the map's order is taken. False means that nothing waited under the key, or
// that what waited had been superseded.
bool FakeNetwork::replay_answer(std::string_view key, bool filled,
                                const std::function<std::string(std::string_view)>& masked) {
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->first != key && masked(it->first) != key) continue;
        // Moved out and erased before it runs, because the action may load again and put a new
        // entry under the same key.
        Waiting w = std::move(it->second);
        const bool superseded = requests(it->first).latest != w.request;
        waiting_.erase(it);
        if (superseded) return false;
        const WorldAction& answer = filled ? w.on_fill : w.on_no_fill;
        if (answer) answer();
        return true;
    }
    return false;
}

void FakeNetwork::play(std::string_view kind, WorldAction on_open, AdEndAction on_end) {
    world_.fakes().show(*this, kind, std::move(on_open), std::move(on_end));
}

namespace {
// The order of the types is the order of making, and place() depends on it: both must go through
// the same list.
template <class... Fakes> struct List {
    static std::vector<const NetworkInfo*> infos() { return {&Fakes::describe()...}; }
    static void make(FakeSdks& sdks, World& world) { (sdks.add(std::make_unique<Fakes>(world)), ...); }
    static constexpr std::size_t count = sizeof...(Fakes);
    // Where T is made among them.
    template <class T> static constexpr std::size_t place() {
        // Counts the types before T; the && fold stops at the match. For the second type, the
        // first raises i to 1 and the second ends the fold, giving 1. A type not in the list gives
        // `count`, which builtin() rejects at compile time.
        std::size_t i = 0;
        static_cast<void>(((std::is_same_v<T, Fakes> ? false : (++i, true)) && ...));
        return i;
    }
};
// Every network's fake, one line each.
using Builtin = List<FakeAdMob, FakeOgury, FakeZanthAds, FakeIronSource, FakeFacebook, FakeAppBrain, FakeAdColony,
                     FakeVungle, FakeAppLovin, FakePollfish, FakeTapjoy>;
} // namespace

// Answers and prices have separate generators, both derived from the world's seed, so drawing a
// price does not shift the answers that follow.
FakeSdks::FakeSdks(World& world)
    : world_(world), draws_(world.seed() ^ 0x706f6c6963696573ULL), prices_(world.seed() ^ 0x7072696365730000ULL) {
    Builtin::make(*this, world);
}
FakeSdks::~FakeSdks() = default;

// The layer asks for its SDK on every call. The built-in networks are made
// first, in a fixed order, and a network added later goes after them: each
// is where its type's place in the list says.
template <class T> T& FakeSdks::builtin() {
    static_assert(Builtin::place<T>() < Builtin::count, "not a built-in network");
    return static_cast<T&>(*networks_[Builtin::place<T>()]);
}

platform::sdk::AdColony& FakeSdks::adcolony() { return builtin<FakeAdColony>(); }
platform::sdk::AdMob& FakeSdks::admob() { return builtin<FakeAdMob>(); }
platform::sdk::AppBrain& FakeSdks::appbrain() { return builtin<FakeAppBrain>(); }
platform::sdk::AppLovin& FakeSdks::applovin() { return builtin<FakeAppLovin>(); }
platform::sdk::Facebook& FakeSdks::facebook() { return builtin<FakeFacebook>(); }
platform::sdk::IronSource& FakeSdks::ironsource() { return builtin<FakeIronSource>(); }
platform::sdk::Vungle& FakeSdks::vungle() { return builtin<FakeVungle>(); }
platform::sdk::ZanthAds& FakeSdks::zanth_ads() { return builtin<FakeZanthAds>(); }
platform::sdk::Ogury& FakeSdks::ogury() { return builtin<FakeOgury>(); }
platform::sdk::Pollfish& FakeSdks::pollfish() { return builtin<FakePollfish>(); }
platform::sdk::Tapjoy& FakeSdks::tapjoy() { return builtin<FakeTapjoy>(); }

// Built once, on first use, and shared after that. It holds pointers to the descriptions, so
// describe() has to return something that lasts.
const std::vector<const NetworkInfo*>& FakeSdks::catalogue() {
    // The placeholders of networks still to come take no policy or callback.
    static const std::vector<const NetworkInfo*> networks = [] {
        std::vector<const NetworkInfo*> out;
        for (const NetworkInfo* n : Builtin::infos())
            if (!n->kinds.empty() || !n->callbacks.empty()) out.push_back(n);
        return out;
    }();
    return networks;
}

const NetworkInfo* FakeSdks::find(std::string_view network) {
    for (const NetworkInfo* n : catalogue())
        if (n->name == network) return n;
    return nullptr;
}

// Keeps one row per network and kind, the last one set. Here "*" is a kind like another and
// replaces only an earlier "*" row. Once a row exists, lookups by index stop using the prepared
// table.
void FakeSdks::set_policy(const std::string& network, const std::string& kind, AdPolicy policy) {
    for (PolicyEntry& row : policies_)
        if (row.network == network && row.kind == kind) {
            row.policy = policy;
            return;
        }
    policies_.push_back({network, kind, policy});
}

namespace {
// A few dozen rows at most: searched in place. A row of the kind wins over
// a "*" row, the first of the kind and the last "*".
const AdPolicy* find_policy(std::span<const PolicyEntry> rows, std::string_view network, std::string_view kind,
                            const AdPolicy*& any) {
    // `any` is complete only when the result is null: an exact match returns at once, perhaps
    // before a later "*" row is seen. Callers look at it only in that case.
    for (const PolicyEntry& row : rows)
        if (row.network == network) {
            if (row.kind == kind) return &row.policy;
            if (row.kind == "*") any = &row.policy;
        }
    return nullptr;
}
const AdPolicy kDefaultPolicy;
} // namespace

const AdPolicy& FakeSdks::policy(std::string_view network, std::string_view kind) const {
    // A row of the kind wins over a "*" row, and set_policy's over the
    // scenario's.
    const AdPolicy* any = nullptr;
    const AdPolicy* base_any = nullptr;
    // Exact rows are looked for in both lists before any "*" row counts. So a scenario's row for a
    // kind wins over a "*" row from set_policy.
    if (const AdPolicy* p = find_policy(policies_, network, kind, any)) return *p;
    if (const AdPolicy* p = find_policy(base_policies_, network, kind, base_any)) return *p;
    return any != nullptr ? *any : base_any != nullptr ? *base_any : kDefaultPolicy;
}

// Resolves the policy of each listed kind in advance. Policies lie in one flat list and a network
// keeps where its own begin: after networks with 2 and 3 kinds, the third begins at 5. The entries
// point into `rows`, which must therefore outlive the table and stay unchanged.
void PolicyTable::build(std::span<const PolicyEntry> rows) {
    rows_ = rows;
    networks_.clear();
    policies_.clear();
    for (const NetworkInfo* n : FakeSdks::catalogue()) {
        networks_.push_back({n, policies_.size()});
        for (const std::string& kind : n->kinds) {
            const AdPolicy* any = nullptr;
            const AdPolicy* exact = find_policy(rows, n->name, kind, any);
            policies_.push_back(exact != nullptr ? exact : any != nullptr ? any : &kDefaultPolicy);
        }
    }
}

// `kind` is an index into the network's kinds and must be in range. Where the table has no entry,
// the search by name decides.
const AdPolicy& FakeSdks::policy(const NetworkInfo& network, std::size_t kind) const {
    // set_policy's rows are a test's: they are searched.
    if (table_ != nullptr && policies_.empty())
        if (const AdPolicy* found = table_->find(network, kind)) return *found;
    return policy(network.name, network.kinds[kind]);
}

// Makes a generator that depends only on the seed, the stream's name and how often that stream was
// asked. The third ask of a stream uses its key plus 2, however many asks other streams had in
// between, so a change in one does not shift the rest.
Random FakeSdks::next_of(std::string stream) {
    auto it = asked_.find(stream);
    if (it == asked_.end()) it = asked_.emplace(std::move(stream), 0).first;
    std::uint64_t key = 0xcbf29ce484222325ULL; // FNV-1a of the stream's name
    // The cast keeps the hash the same whether or not plain char is signed on the platform.
    for (const char c : it->first)
        key = (key ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return Random(Random::mix(world_.seed() ^ Random::mix(key + it->second++)));
}

FakeSdks::Outcome FakeSdks::draw(const AdPolicy& policy, std::string_view network, std::string_view kind) {
    // A fixed policy takes nothing from the generators and does not advance its stream's count.
    if (!policy.drawn()) return {policy.answer, policy.latency};
    std::optional<Random> keyed;
    if (world_.keyed_draws()) keyed = next_of(std::string(network) + "/" + std::string(kind));
    Random& draws = keyed ? *keyed : draws_;
    Outcome out{policy.answer, policy.latency};
    if (policy.fill_share) {
        // One number decides among three answers, laid end to end. With a never share of 0.1 and a
        // fill share of 0.6, 0.05 is Never, 0.5 is Fill and 0.8 is NoFill.
        const double u = draws.unit();
        out.answer = u < policy.never_share                        ? AdPolicy::Answer::Never
                     : u < policy.never_share + *policy.fill_share ? AdPolicy::Answer::Fill
                                                                   : AdPolicy::Answer::NoFill;
    }
    // The latency is drawn even when the answer is Never, so the number of draws does not depend
    // on the answer.
    if (!policy.latencies.empty()) {
        std::uint64_t total = 0;
        for (const LatencyBand& b : policy.latencies)
            total += b.weight;
        // Picks a band by weight: with weights 3 and 1, picks 0 to 2 fall in the first band, while
        // 3 has 3 taken off and falls in the second as 0.
        std::uint64_t pick = draws.below(total);
        for (const LatencyBand& b : policy.latencies) {
            if (pick < b.weight) {
                // Both ends of a band can be drawn, hence the 1 added: 100 to 300 ms has 201
                // values, and a draw of 50 gives 150 ms, returned as 0.15 seconds.
                const auto span = static_cast<std::uint64_t>(b.max_ms - b.min_ms) + 1;
                out.latency = static_cast<double>(b.min_ms + static_cast<std::int64_t>(draws.below(span))) / 1000.0;
                break;
            }
            pick -= b.weight;
        }
    }
    return out;
}

// True as soon as one policy row carries prices, whether from set_policy or from the scenario, and
// whether or not an ad of that kind is ever shown.
bool FakeSdks::revenue() const {
    const auto priced = [](const PolicyEntry& r) { return !r.policy.ecpm.empty(); };
    return std::any_of(policies_.begin(), policies_.end(), priced) ||
           std::any_of(base_policies_.begin(), base_policies_.end(), priced);
}

void FakeSdks::impression(const FakeNetwork& on, std::string_view kind) {
    // An impression is a fact of the fakes, kept by a recording as a
    // question and its answer: a replay takes the recorded price.
    Seam* seam = world_.seam();
    const std::string& network = on.name();
    std::string question;
    std::optional<std::string> price;
    if (seam != nullptr) {
        question = "impression " + std::string(kind);
        price = seam->replayed_answer(network, question);
    }
    if (!price) {
        const std::vector<PriceBand>& bands = on.policy(kind).ecpm;
        // A kind without prices leaves no impression record, and returning before next_of keeps
        // its price stream's count unchanged.
        if (bands.empty()) return;
        std::uint64_t total = 0;
        for (const PriceBand& b : bands)
            total += b.weight;
        // Under keyed draws the k-th ad of a network and kind on screen
        // meets the same price in both scenarios of a comparison.
        std::optional<Random> keyed;
        if (world_.keyed_draws()) keyed = next_of("price " + network + "/" + std::string(kind));
        Random& prices = keyed ? *keyed : prices_;
        // A single band needs no draw, nor does a band of one price below, so fixed prices leave
        // the shared generator where it was.
        std::uint64_t pick = bands.size() == 1 ? 0 : prices.below(total);
        std::int64_t cents = 0;
        for (const PriceBand& b : bands) {
            if (pick < b.weight) {
                const auto span = static_cast<std::uint64_t>(b.max_cents - b.min_cents) + 1;
                cents = b.min_cents + (span == 1 ? 0 : static_cast<std::int64_t>(prices.below(span)));
                break;
            }
            pick -= b.weight;
        }
        // The field form an SDK's impression callback gives: two decimals.
        char text[32];
        // The cents are padded to two digits: 5 gives "0.05" and 12345 gives "123.45".
        std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(cents / 100),
                      static_cast<long long>(cents % 100));
        price = text;
    }
    world_.record("impression", network, std::string(kind) + " ecpm=" + *price);
    if (seam != nullptr) seam->asked(network, question, *price);
}

FakeNetwork& FakeSdks::add(std::unique_ptr<FakeNetwork> network) { return *networks_.emplace_back(std::move(network)); }

FakeNetwork* FakeSdks::network(std::string_view name) {
    for (auto& n : networks_)
        if (n->name() == name) return n.get();
    return nullptr;
}

void FakeSdks::show(const FakeNetwork& network, std::string_view kind, WorldAction on_open, AdEndAction on_end) {
    // A real phone shows one full-screen ad at a time: a new one covers the
    // old, which ends as closed.
    if (screen_) end_ad(AdEnd::Closed);
    // The token tells this ad from later ones. If a second ad covers the first, the first's timer
    // still fires, finds another token on screen and must not end the second.
    const std::uint64_t token = next_token_++;
    screen_ = OnScreen{token, &network, std::string(kind), std::move(on_end)};
    line_.assign(kind);
    line_ += " on screen";
    world_.record("ad", network.name(), line_);
    impression(network, kind);
    // Posted and not called, so the network that asked for the ad has returned from play before it
    // hears that the ad opened.
    if (on_open) world_.after(0, std::move(on_open));
    // Under replay the recording says when the viewer was done.
    if (const Seam* seam = world_.seam(); seam != nullptr && !seam->fakes_answer()) return;
    world_.input_after(viewer_.watch_seconds, [this, token] {
        if (!screen_ || screen_->token != token) return;
        if (Seam* seam = world_.seam()) seam->watched();
        end_ad(AdEnd::Completed);
    });
}

// Ends the ad on screen, if there is one; false means the screen was empty. The end is recorded at
// once, but the network hears of it through a posted action.
bool FakeSdks::end_ad(AdEnd how) {
    if (!screen_) return false;
    // The ad is moved out before the screen is cleared, because its end action and its names are
    // still needed below.
    OnScreen ad = std::move(*screen_);
    screen_.reset();
    line_.assign(ad.kind);
    line_ += ' ';
    line_ += to_string(how);
    world_.record("ad", ad.network->name(), line_);
    if (ad.on_end) world_.after(0, [end = std::move(ad.on_end), how] { end(how); });
    return true;
}

} // namespace adrelay::sim
