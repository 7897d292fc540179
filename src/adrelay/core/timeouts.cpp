#include "adrelay/core/timeouts.h"

#include "adrelay/platform/engine.h"
#include "adrelay/platform/process.h"

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace adrelay::kit {
namespace {

using Key = std::tuple<std::string, policies::AdKind, std::uint32_t>;
Key key_of(const Load& load) { return {std::string(load.network), load.kind, load.unit}; }

// The loads of one process and the time-outs waiting for them.
struct Timeouts {
    explicit Timeouts(platform::Process& p) : policies(p) {}

    enum class Phase { Waiting, Answered, TimingOut, TimedOut };
    struct State {
        std::uint64_t request = 0; // the latest request's number
        Phase phase = Phase::Answered;
    };
    // One delayed call of an asker: which request it is for, and when due.
    struct Timer {
        Key load;
        std::uint64_t request;
        std::int64_t due_ticks;
        std::uint64_t order;
        double seconds;
        std::function<void()> failure;
        std::function<bool()> unanswered;
    };
    struct AskerKey {
        std::uint32_t slot, generation;
        auto operator<=>(const AskerKey&) const = default;
    };

    policies::Policies policies;
    std::map<Key, State> loads;
    std::map<AskerKey, std::vector<Timer>> timers;
    std::uint64_t next_order = 0;
};

Timeouts& of(platform::Engine& e) { return e.process().get<Timeouts>(); }

Timeouts::AskerKey asker_key(const platform::Behaviour& b) { return {b.ref().slot, b.ref().generation}; }

} // namespace

void requested(const platform::Behaviour& asker, const Load& load, std::function<void()> failure,
               std::function<bool()> unanswered) {
    platform::Engine& e = asker.engine();
    Timeouts& t = of(e);
    const std::optional<double> seconds = t.policies.load_timeout(load.network, load.kind);
    if (!seconds) return;
    if (asker.info().method(msg::load_timeout) == nullptr) {
        // A class that asks for loads without the kit's delayed call cannot
        // time them out: said once per request, never silently.
        e.log(std::string(asker.info().name()) + ": cannot time out its " + std::string(load.network) + " " +
              std::string(policies::name_of(load.kind)) + " load");
        return;
    }
    Timeouts::State& st = t.loads[key_of(load)];
    ++st.request;
    st.phase = Timeouts::Phase::Waiting;
    // The delay is what the platform is given, so the due time is the one
    // the delayed call keeps.
    const auto delay = static_cast<float>(*seconds);
    const auto ticks = static_cast<std::int64_t>(std::llround(static_cast<double>(delay) * 1e7));
    t.timers[asker_key(asker)].push_back({key_of(load), st.request, e.utc_now_ticks() + ticks, t.next_order++, *seconds,
                                          std::move(failure), std::move(unanswered)});
    e.invoke(asker.ref(), msg::load_timeout, delay);
}

void time_out(const platform::Behaviour& asker) {
    platform::Engine& e = asker.engine();
    Timeouts& t = of(e);
    const auto it = t.timers.find(asker_key(asker));
    if (it == t.timers.end() || it->second.empty()) return;
    // Delayed calls run in order of due time, then of scheduling: this call
    // is the asker's earliest timer still to run.
    std::vector<Timeouts::Timer>& mine = it->second;
    auto first = mine.begin();
    for (auto i = mine.begin(); i != mine.end(); ++i)
        if (std::tie(i->due_ticks, i->order) < std::tie(first->due_ticks, first->order)) first = i;
    Timeouts::Timer timer = std::move(*first);
    mine.erase(first);

    Timeouts::State& st = t.loads[timer.load];
    if (st.request != timer.request || st.phase != Timeouts::Phase::Waiting) return;
    if (timer.unanswered && !timer.unanswered()) {
        st.phase = Timeouts::Phase::Answered;
        return;
    }
    e.log("timeout " + std::get<0>(timer.load) + " " + std::string(policies::name_of(std::get<1>(timer.load))) +
          " after " + policies::seconds_text(timer.seconds) + " s");
    st.phase = Timeouts::Phase::TimingOut;
    timer.failure();
    // The failure may have asked for the same load again: that request waits.
    if (st.request == timer.request) st.phase = Timeouts::Phase::TimedOut;
}

bool answered(platform::Engine& engine, const Load& load, std::string_view callback) {
    Timeouts& t = of(engine);
    if (!t.policies.load_timeouts()) return true;
    const auto it = t.loads.find(key_of(load));
    if (it == t.loads.end()) return true;
    switch (it->second.phase) {
    case Timeouts::Phase::Waiting: it->second.phase = Timeouts::Phase::Answered; return true;
    case Timeouts::Phase::TimedOut:
        engine.log("late " + std::string(load.network) + " " + std::string(callback) + ": dropped");
        return false;
    case Timeouts::Phase::Answered:
    case Timeouts::Phase::TimingOut: return true;
    }
    return true;
}

} // namespace adrelay::kit
