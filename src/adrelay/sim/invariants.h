#pragma once

#include "adrelay/layer.h"
#include "adrelay/sim/trace.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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
//   calls);
// and, with the mediation policies on (set_policies):
// - a load's time-out never fires once an answer to its request reached the
//   layer (Facebook's ad objects, Tapjoy's placements and AdMob's banners,
//   several of which may wait at once, aside);
// - no interstitial a show trigger brings on screen comes inside the pacing
//   window: less than the pacing after the previous one a trigger brought
//   on screen, or after an interstitial's end whose close callback reached
//   the layer;
// - with one reward per show, no more rewards are placed than rewarded ads
//   were asked to show (or, for AdMob, heard to open).
// Feed every record to it (a trace sink); `take()` gives the first fault
// since the last call.
class InvariantChecker {
public:
    // The world whose objects the records name; records that arrive before
    // it is set (none of which run a behaviour) are judged without it.
    void set_world(const World* world) { world_ = world; }
    // What the run's configuration switches on.
    void set_policies(const policies::Switches& on) { policies_ = on; }
    void operator()(const TraceRecord& r);
    [[nodiscard]] std::string take();

private:
    void state(const TraceRecord& r);
    void flag(const std::string& owner, const std::string& name, bool value);
    void fault(std::string text);
    void timeouts(const TraceRecord& r);
    void pacing(const TraceRecord& r);
    void rewards(const TraceRecord& r);

    const World* world_ = nullptr;
    std::string awaiting_; // a callback to the layer, until the next record
    bool left_startup_ = false;
    // Per flag: 0 not yet raised, 1 raised, 2 lowered after being raised.
    std::map<std::string, int, std::less<>> phases_;
    std::string fault_;

    policies::Switches policies_;
    std::uint64_t seq_ = 0; // records seen
    // The callback being judged: its network, and the kinds of load it answers.
    std::string heard_network_;
    std::vector<std::string> heard_answers_;
    bool heard_ = false; // it reached a behaviour
    // Per "<network> <kind>": the record number of the latest answer that reached the layer.
    std::map<std::string, std::uint64_t, std::less<>> answered_at_;
    // Per asker: the record numbers of its time-outs' schedules, by due time.
    std::map<std::string, std::multimap<std::int64_t, std::uint64_t>, std::less<>> scheduled_;
    std::uint64_t running_timeout_ = 0; // the schedule of the time-out running now
    bool in_trigger_show_ = false;
    std::int64_t window_from_us_ = -1;
    std::string ended_network_; // an interstitial of it ended at this instant: whether its close is heard
    std::int64_t ended_us_ = -1;
    bool closing_ = false; // the record before was the close callback of an ended interstitial
    std::uint64_t rewards_ = 0, rewarded_shows_ = 0;
    bool admob_opened_ = false;
};

} // namespace adrelay::sim
