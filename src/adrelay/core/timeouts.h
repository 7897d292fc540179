#pragma once

// Load time-outs, for every network alike. An adapter tells the kit when it
// asks for a load and when an answer to one comes in; the kit does the rest:
//
// - with a time-out configured for the load (policies.h), the asker gets a
//   delayed call of its own; when it runs with the load still unanswered, a
//   `timeout <network> <kind> after <s> s` record is written and the
//   failure the asker gave runs: the path the SDK's failure callback takes
//   (its event emitted, or its listener's failure callback called), so
//   start-up hand-over, waterfall step, slot indicators and banner cascade
//   move on exactly as they do on a failure;
// - an answer to a load that has timed out is dropped with a `late
//   <network> <callback>: dropped` record, and changes nothing; the next
//   request of the load waits afresh;
// - a delayed call of a behaviour that is gone is dropped by the platform,
//   and one whose load was answered, or asked for again since, does nothing.
//
// Without a time-out for the load, nothing here records, schedules or drops
// anything.

#include "adrelay/core/messages.h"
#include "adrelay/core/policies.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/callback.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace adrelay::kit {

// A load the layer waits for: the network as the configuration names it, the
// kind, and which one of the network's loads of that kind, for a network
// that has several under way at once (a placement, a banner object).
struct Load {
    std::string_view network;
    policies::AdKind kind;
    std::uint32_t unit = 0;
};

// The behaviours that ask for loads can time them out with delayed calls of
// their own: a class derives from TimesOut<T> and adds `.with(kit::times_out<T>)`
// to its description.
void time_out(const platform::Behaviour& asker);
template <class T> class TimesOut {
public:
    void load_timeout() { time_out(static_cast<const T&>(*this)); }
};
template <class T> void times_out(platform::ClassBuilder<T>& b) {
    b.template method<&T::load_timeout>(msg::load_timeout);
}

// `asker` has just asked for `load`; `failure` is what its SDK does when the
// load fails. It runs inside the asker's delayed call, so it may touch the
// asker, the engine, the SDKs and weakly bound callbacks, nothing else.
// `unanswered`, for an SDK that tells nobody of a load that succeeded (an
// AdMob banner shows itself), says when the time is up whether the load is
// still waiting; without it, a load waits until an answer() call.
void requested(const platform::Behaviour& asker, const Load& load, std::function<void()> failure,
               std::function<bool()> unanswered = {});

// An answer to `load` has come in through `callback` (named as the SDK's
// callback table names it). False when it comes after the load's time-out:
// the caller drops it.
bool answered(platform::Engine& engine, const Load& load, std::string_view callback);
inline bool answered(const platform::Behaviour& self, const Load& load, std::string_view callback) {
    return answered(self.engine(), load, callback);
}

// A callback of the SDK that answers `load`, bound weakly to `owner`: `fn`
// runs on it unless the answer comes after the load's time-out.
template <class... Args, class T, class F>
platform::Callback<Args...> answer(T& owner, const Load& load, std::string_view callback, F fn) {
    return platform::Callback<Args...>::bind(owner, [load, callback, fn](T& self, Args... args) {
        if (answered(self, load, callback)) fn(self, args...);
    });
}

} // namespace adrelay::kit
