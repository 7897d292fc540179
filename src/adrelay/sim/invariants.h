#pragma once

#include "adrelay/sim/trace.h"

#include <map>
#include <string>

namespace adrelay::sim {

class World;

// What must hold at every step of any run, read from the trace as it is
// written, so a scenario test, the random-order test and the structured
// fuzzer all judge a run the same way:
// - the interstitial state stays in range (fill 0 to 10, fillfirst 0 to 2,
//   fillmore 0 to 1) and fillfirst never returns to the start-up mode 0;
// - a failure, fallback or banner-source flag rises at most once and falls
//   at most once after that: the chains and cascades only move forward;
// - a callback that reaches the layer reaches a behaviour or leaves a drop
//   record;
// - nothing runs for a behaviour of a destroyed object (callbacks, delayed
//   calls).
// Feed every record to it (a trace sink); `take()` gives the first fault
// since the last call.
class InvariantChecker {
public:
    // The world whose objects the records name; records that arrive before
    // it is set (none of which run a behaviour) are judged without it.
    void set_world(const World* world) { world_ = world; }
    void operator()(const TraceRecord& r);
    [[nodiscard]] std::string take();

private:
    void state(const TraceRecord& r);
    void flag(const std::string& owner, const std::string& name, bool value);
    void fault(std::string text);

    const World* world_ = nullptr;
    std::string awaiting_; // a callback to the layer, until the next record
    bool left_startup_ = false;
    // Per flag: 0 not yet raised, 1 raised, 2 lowered after being raised.
    std::map<std::string, int, std::less<>> phases_;
    std::string fault_;
};

} // namespace adrelay::sim
