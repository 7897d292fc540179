// The costs of the platform's own machinery: dispatch, delayed calls, frames
// and whole sessions, each with the heap allocations it makes.
#include "alloc_count.h"
#include "cores.h"

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/callback.h"
#include "adrelay/platform/event.h"
#include "adrelay/platform/recorder.h"
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/scheduler.h"
#include "adrelay/sim/world.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace adrelay::bench {
namespace {

using platform::ObjectHandle;
using platform::Symbol;
using sim::World;

const Symbol kPing{"bench ping"};
const Symbol kTick{"bench tick"};

class Pinger : public platform::BehaviourOf<Pinger> {
public:
    static platform::ClassInfo describe() {
        return platform::ClassBuilder<Pinger>("Pinger")
            .method<&Pinger::ping>(kPing)
            .method<&Pinger::tick>(kTick)
            .build();
    }
    void on_pause(bool) override { ++count; }
    void ping() { ++count; }
    void tick() { ++count; }
    int count = 0;
};

// A behaviour with methods of other names, as most of an object's are for
// any one message.
class Bystander : public platform::BehaviourOf<Bystander> {
public:
    static platform::ClassInfo describe() {
        return platform::ClassBuilder<Bystander>("Bystander").method<&Bystander::tick>(kTick).build();
    }
    void tick() { ++count; }
    int count = 0;
};

const platform::ClassRegistry& classes() {
    static const platform::ClassRegistry registry = [] {
        platform::ClassRegistry r;
        r.add<Pinger>();
        r.add<Bystander>();
        return r;
    }();
    return registry;
}

// --- dispatch ----------------------------------------------------------------

void VirtualCall(benchmark::State& state) {
    Pinger pinger;
    platform::Behaviour* b = &pinger;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b);
        b->on_pause(false);
    }
    benchmark::DoNotOptimize(pinger.count);
}
BENCHMARK(VirtualCall);

// What a named message to five behaviours cannot beat: a virtual call to each.
void FiveVirtualCalls(benchmark::State& state) {
    Pinger pingers[5];
    platform::Behaviour* b[5] = {&pingers[0], &pingers[1], &pingers[2], &pingers[3], &pingers[4]};
    for (auto _ : state) {
        benchmark::DoNotOptimize(b);
        for (platform::Behaviour* p : b)
            p->on_pause(false);
    }
}
BENCHMARK(FiveVirtualCalls);

// A named message to an object with five behaviours, one of which has a
// method of that name.
struct FiveBehaviours {
    World world{classes(), {}};
    ObjectHandle target = world.spawn(
        sim::object("five", {sim::behaviour("Bystander"), sim::behaviour("Bystander"), sim::behaviour("Pinger"),
                             sim::behaviour("Bystander"), sim::behaviour("Bystander")}));
};

void MessageById(benchmark::State& state) {
    FiveBehaviours f;
    f.world.send(f.target, kPing); // the object's first message reserves its route
    const AllocationCounter allocs;
    for (auto _ : state)
        f.world.send(f.target, kPing);
    allocs.report(state);
}
BENCHMARK(MessageById);

void MessageByName(benchmark::State& state) {
    FiveBehaviours f;
    f.world.send(f.target, kPing);
    const std::string name(kPing.text()); // as a scene trigger or state machine holds it
    const AllocationCounter allocs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(name.data());
        f.world.send(f.target, Symbol::find(name));
    }
    allocs.report(state);
}
BENCHMARK(MessageByName);

// Every one of the five has the method: compare with FiveVirtualCalls.
void MessageToFiveById(benchmark::State& state) {
    World world{classes(), {}};
    const ObjectHandle target =
        world.spawn(sim::object("five", {sim::behaviour("Pinger"), sim::behaviour("Pinger"), sim::behaviour("Pinger"),
                                         sim::behaviour("Pinger"), sim::behaviour("Pinger")}));
    world.send(target, kPing);
    const AllocationCounter allocs;
    for (auto _ : state)
        world.send(target, kPing);
    allocs.report(state);
}
BENCHMARK(MessageToFiveById);

// Two names in turn to the same object: the route is drawn again each time.
void MessageAlternating(benchmark::State& state) {
    FiveBehaviours f;
    f.world.send(f.target, kPing);
    const AllocationCounter allocs;
    for (auto _ : state) {
        f.world.send(f.target, kPing);
        f.world.send(f.target, kTick);
    }
    allocs.report(state);
}
BENCHMARK(MessageAlternating);

// An SDK event emitted to a behaviour's handler, as a fake SDK's answer
// reaches the layer: delivered through the engine, which checks the
// behaviour is still there.
void SdkCallbackEmitted(benchmark::State& state) {
    FiveBehaviours f;
    auto* pinger = f.world.find_behaviour<Pinger>(f.target);
    platform::Event<> event;
    platform::ScopedConnections held;
    held += event.subscribe(platform::bind<&Pinger::ping>(*pinger));
    event.emit("bench event");
    const AllocationCounter allocs;
    for (auto _ : state)
        event.emit("bench event");
    allocs.report(state);
}
BENCHMARK(SdkCallbackEmitted);

// --- delayed calls -------------------------------------------------------------

// Delays spread over the minute most game timers fall within, in µs.
std::vector<std::int64_t> delays() {
    std::mt19937_64 random(42);
    std::vector<std::int64_t> out(1 << 16);
    for (auto& d : out)
        d = static_cast<std::int64_t>(random() % 60'000'000);
    return out;
}

// The payload the world queues.
struct Call {
    platform::BehaviourRef owner{};
    Symbol name{};
    std::function<void()> action;
};

// One call scheduled and the earliest fired, with `range(0)` pending.
void QueueTimingWheel(benchmark::State& state) {
    const auto d = delays();
    sim::Scheduler<Call> q;
    std::int64_t now = 0;
    std::size_t i = 0;
    for (std::int64_t n = 0; n < state.range(0); ++n)
        q.push(d[i++ & 0xffff], Call{{1, 1}, kTick, {}});
    for (auto _ : state) {
        q.push(now + d[i++ & 0xffff], Call{{1, 1}, kTick, {}});
        now = q.next_due();
        benchmark::DoNotOptimize(q.pop());
    }
}
BENCHMARK(QueueTimingWheel)->Arg(1000)->Arg(100000);

void QueueBinaryHeap(benchmark::State& state) {
    struct Due {
        std::int64_t due;
        std::uint64_t seq;
        Call call;
    };
    struct Later {
        bool operator()(const Due& a, const Due& b) const { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }
    };
    const auto d = delays();
    std::priority_queue<Due, std::vector<Due>, Later> q;
    std::int64_t now = 0;
    std::uint64_t seq = 0;
    std::size_t i = 0;
    for (std::int64_t n = 0; n < state.range(0); ++n)
        q.push(Due{d[i++ & 0xffff], seq++, Call{{1, 1}, kTick, {}}});
    for (auto _ : state) {
        q.push(Due{now + d[i++ & 0xffff], seq++, Call{{1, 1}, kTick, {}}});
        now = q.top().due;
        Due top = q.top();
        q.pop();
        benchmark::DoNotOptimize(top);
    }
}
BENCHMARK(QueueBinaryHeap)->Arg(1000)->Arg(100000);

// The same through the world: a behaviour schedules its own method and the
// world runs to it, with `range(0)` pending.
void DelayedCall(benchmark::State& state) {
    World world(classes(), {});
    const ObjectHandle o = world.spawn(sim::object("timer", {sim::behaviour("Pinger")}));
    auto* pinger = world.find_behaviour<Pinger>(o);
    // `range(0)` pending, spread so that about one falls due per millisecond.
    const auto pending = static_cast<std::uint64_t>(state.range(0));
    std::mt19937_64 random(7);
    auto delay = [&] { return static_cast<float>(random() % (2 * pending)) * 1e-3f; };
    for (std::uint64_t n = 0; n < pending; ++n)
        pinger->invoke(kTick, delay());
    world.run_for(1);
    const AllocationCounter allocs;
    const int before = pinger->count;
    for (auto _ : state) {
        pinger->invoke(kTick, delay());
        world.run_for(0.001);
    }
    allocs.report(state);
    state.counters["fired"] =
        benchmark::Counter(static_cast<double>(pinger->count - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(DelayedCall)->Arg(1000)->Arg(100000);

// Destroying a behaviour with `range(0)` calls pending costs the same
// whatever their number: they are cancelled by its generation, not found.
void DestroyWithPendingCalls(benchmark::State& state) {
    World world(classes(), {});
    world.trace().set_keep(false); // the drops would pile up
    for (auto _ : state) {
        state.PauseTiming();
        const ObjectHandle o = world.spawn(sim::object("doomed", {sim::behaviour("Pinger")}));
        auto* pinger = world.find_behaviour<Pinger>(o);
        for (std::int64_t n = 0; n < state.range(0); ++n)
            pinger->invoke(kTick, 0.0005f);
        state.ResumeTiming();
        world.destroy(o);
        state.PauseTiming();
        world.run_for(0.001); // the stale calls fall due and are dropped
        state.ResumeTiming();
    }
}
// Fixed counts: the set-up of each, untimed, costs far more than what is timed.
BENCHMARK(DestroyWithPendingCalls)->Arg(1)->Iterations(20000);
BENCHMARK(DestroyWithPendingCalls)->Arg(1000)->Iterations(2000);

// --- frames and sessions -------------------------------------------------------------

const sim::Scenario& default_scenario() {
    static const sim::Scenario s =
        sim::parse_scenario(sim::default_scenario_text(), "<default scenario>", sim::all_classes());
    return s;
}

// As `adrelay sessions` runs it: read and prepared once, then world after
// world.
const std::shared_ptr<const sim::PreparedScenario>& default_prepared() {
    static const std::shared_ptr<const sim::PreparedScenario> p = sim::prepare(default_scenario());
    return p;
}

// The reference game with no network ever answering: once the start-up
// chain has made every loader, they wait.
sim::Scenario idle_scenario() {
    std::string never;
    for (const char* n : {"admob", "ogury", "zanth_ads", "ironsource", "facebook", "appbrain", "adcolony", "vungle"})
        never += std::string(never.empty() ? "" : ",") + "\"" + n + "\": {\"*\": {\"answer\": \"never\"}}";
    return sim::parse_scenario("{\"networks\": {" + never + "}}", "<idle>", sim::all_classes());
}

// A frame of that game; stepped, so the frame really runs.
void IdleFrame(benchmark::State& state) {
    sim::Scenario s = idle_scenario();
    s.options.step_every_frame = true;
    sim::RunOptions options;
    options.keep_records = false;
    auto world = sim::make_world(s, sim::all_classes(), options);
    world->run_for(10);
    const AllocationCounter allocs;
    for (auto _ : state)
        world->run_for(1.0 / 60);
    allocs.report(state);
    state.counters["objects"] = static_cast<double>(world->objects().size());
}
BENCHMARK(IdleFrame);

// A behaviour with an every-frame hook.
class Spinner : public platform::BehaviourOf<Spinner> {
public:
    static platform::ClassInfo describe() { return platform::ClassBuilder<Spinner>("Spinner").build(); }
    void on_frame() override { ++count; }
    int count = 0;
};

const platform::ClassRegistry& spinner_classes() {
    static const platform::ClassRegistry registry = [] {
        platform::ClassRegistry r;
        r.add<Spinner>();
        return r;
    }();
    return registry;
}

// One frame of `range(0)` objects with an every-frame hook each: compare
// with VirtualCallLoop of the same size.
void FrameHooks(benchmark::State& state) {
    sim::WorldOptions options;
    options.step_every_frame = true;
    World world(spinner_classes(), {}, options);
    for (std::int64_t i = 0; i < state.range(0); ++i)
        world.spawn(sim::object("spinner", {sim::behaviour("Spinner")}));
    world.run_for(0.1);
    const AllocationCounter allocs;
    for (auto _ : state)
        world.run_for(1.0 / 60);
    allocs.report(state);
}
BENCHMARK(FrameHooks)->Arg(1000);

// What a frame's hooks cannot beat: a loop of virtual calls to as many.
void VirtualCallLoop(benchmark::State& state) {
    std::vector<std::unique_ptr<Spinner>> spinners;
    std::vector<platform::Behaviour*> hooks;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        hooks.push_back(spinners.emplace_back(std::make_unique<Spinner>()).get());
    for (auto _ : state) {
        benchmark::DoNotOptimize(hooks.data());
        for (platform::Behaviour* b : hooks)
            b->on_frame();
    }
}
BENCHMARK(VirtualCallLoop)->Arg(1000);

// One whole session: world creation, the default scenario's script, and
// `range(0)` simulated seconds, trace kept in memory.
void Session(benchmark::State& state) {
    sim::RunOptions options;
    options.until = static_cast<double>(state.range(0));
    const AllocationCounter allocs;
    std::size_t records = 0;
    for (auto _ : state)
        records = sim::run_scenario(default_prepared(), sim::all_classes(), options)->trace().records().size();
    allocs.report(state);
    state.counters["records"] = static_cast<double>(records);
}
// `range(0)` simulated seconds of that game, a minute against an hour:
// with no every-frame hook the world goes from one due event to the next,
// so the hour costs about what the minute does, and allocates no more.
void IdleSession(benchmark::State& state) {
    static const std::shared_ptr<const sim::PreparedScenario> prepared = sim::prepare(idle_scenario());
    sim::RunOptions options;
    options.until = static_cast<double>(state.range(0));
    const AllocationCounter allocs;
    std::size_t records = 0;
    for (auto _ : state)
        records = sim::run_scenario(prepared, sim::all_classes(), options)->trace().records().size();
    allocs.report(state);
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(IdleSession)->Arg(60)->Arg(3600)->Unit(benchmark::kMicrosecond);

// The part of a session before its first simulated instant has passed:
// the world made from the prepared scenario and booted, then destroyed.
void WorldCreation(benchmark::State& state) {
    const AllocationCounter allocs;
    for (auto _ : state)
        benchmark::DoNotOptimize(sim::make_world(default_prepared(), sim::all_classes()));
    allocs.report(state);
}
BENCHMARK(WorldCreation)->Unit(benchmark::kMicrosecond);

BENCHMARK(Session)->Arg(60)->Arg(300)->Arg(3600)->Unit(benchmark::kMicrosecond);

// Independent 300-second sessions side by side, one per thread; each must
// give the trace a lone session gives.
void SessionsPerSecond(benchmark::State& state) {
    static const std::size_t expected = [] {
        sim::RunOptions options;
        options.until = 300;
        return sim::run_scenario(default_prepared(), sim::all_classes(), options)->trace().records().size();
    }();
    sim::RunOptions options;
    options.until = 300;
    for (auto _ : state) {
        const auto world = sim::run_scenario(default_prepared(), sim::all_classes(), options);
        if (world->trace().records().size() != expected) state.SkipWithError("a session's trace differed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SessionsPerSecond)
    ->Threads(1)
    ->Threads(static_cast<int>(usable_cores()))
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// --- trace records -------------------------------------------------------------------

// Texts past the small-string size, as most records' are.
constexpr std::string_view kTracedSubject = "start2/more game#2/close";
constexpr std::string_view kTracedDetails = "interstitial_loaded placement=FBInterstitial";

// One record kept in memory. The trace is cleared every 65,536 records, so
// memory stays bounded however many iterations run; the allocations are the
// first round's growth (record vector and text chunks, each doubling),
// averaged over every iteration.
void TracedRecord(benchmark::State& state) {
    World world{classes(), {}};
    const AllocationCounter allocs;
    for (auto _ : state) {
        world.record("state", kTracedSubject, kTracedDetails);
        if (world.trace().records().size() == 65'536) world.trace().clear();
    }
    allocs.report(state);
}
BENCHMARK(TracedRecord);

// One record streamed as the command streams it: nothing kept, its text line
// written into one reused buffer.
void TracedRecordTextSink(benchmark::State& state) {
    World world{classes(), {}};
    world.trace().set_keep(false);
    std::string line;
    world.trace().set_sink([&line](const sim::TraceRecord& r) {
        line.clear();
        sim::append_text(r, line);
        line += '\n';
        benchmark::DoNotOptimize(line.data());
    });
    world.record("state", kTracedSubject, kTracedDetails); // the buffer grows to the line
    const AllocationCounter allocs;
    for (auto _ : state)
        world.record("state", kTracedSubject, kTracedDetails);
    allocs.report(state);
}
BENCHMARK(TracedRecordTextSink);

// One SDK callback recorded as a port records it: two typed arguments, the
// sample configuration's identifiers searched for in every text. The buffer
// is flushed into a sink that drops the bytes whenever it is half full, as
// the simulator's flush point does; nothing is allocated.
void RecordedCallback(benchmark::State& state) {
    struct Discard final : platform::RecordSink {
        void write(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
    } sink;
    platform::Recorder recorder(sink);
    recorder.hide(*sim::prepare(sim::Scenario{})->configuration);
    const platform::RecordArg args[] = {{"placement", "DefaultRewardedVideo"}, {"amount", "25"}};
    std::uint64_t step = 0;
    const AllocationCounter allocs;
    for (auto _ : state) {
        recorder.callback({static_cast<std::int64_t>(step) * 1000, step}, "ironsource", "rewarded", args);
        if (recorder.pending() > recorder.capacity() / 2) recorder.flush();
        ++step;
    }
    allocs.report(state);
}
BENCHMARK(RecordedCallback);

} // namespace
} // namespace adrelay::bench
