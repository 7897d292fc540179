// The reference game under random SDK callbacks of every network (any order,
// repeated, late), scene actions (load a scene, bring in a trigger, destroy,
// deactivate and activate objects, close or skip the ad on screen, pause)
// and time steps, with every invariant checked after each step. A broken
// invariant prints the fault and a scenario that replays the run with
// `adrelay run FILE`, then aborts, so libFuzzer keeps the input.
#include "adrelay/layer.h"
#include "adrelay/sim/fakes.h"
#include "adrelay/sim/invariants.h"
#include "adrelay/sim/recording.h"
#include "adrelay/sim/reference_game.h"
#include "adrelay/sim/replay.h"
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace adrelay;
using nlohmann::ordered_json;

// Steps run by this process, printed at exit: the figure for a long run.
std::uint64_t g_steps = 0;

// Inputs that hold more steps are cut short: a run is one simulated
// session, and a session of thousands of actions adds no new orders.
constexpr int kMaxSteps = 2000;

const std::vector<const sim::NetworkInfo*>& networks() {
    static const std::vector<const sim::NetworkInfo*> out = [] {
        std::vector<const sim::NetworkInfo*> v;
        for (const sim::NetworkInfo* n : sim::FakeSdks::catalogue())
            if (!n->callbacks.empty()) v.push_back(n);
        return v;
    }();
    return out;
}

const std::vector<std::string>& scenes() {
    static const std::vector<std::string> out = [] {
        std::vector<std::string> v;
        for (const sim::SceneSpec& s : sim::reference_game().scenes)
            v.push_back(s.name);
        return v;
    }();
    return out;
}

template <class T> const T& pick(FuzzedDataProvider& in, const std::vector<T>& v) {
    return v[in.ConsumeIntegralInRange<std::size_t>(0, v.size() - 1)];
}

std::string value(FuzzedDataProvider& in, const sim::ArgSpec& arg) {
    switch (arg.kind) {
    case sim::ArgSpec::Kind::Int: return std::to_string(in.ConsumeIntegralInRange(arg.min, arg.max));
    case sim::ArgSpec::Kind::Choice: return std::string(pick(in, arg.choices));
    case sim::ArgSpec::Kind::Text: return in.ConsumeRandomLengthString(24);
    }
    return {};
}

// A script action the world runs next, or one that moves time on (empty).
sim::ScriptAction next_action(FuzzedDataProvider& in, sim::World& world) {
    sim::ScriptAction a;
    switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        const sim::NetworkInfo& n = *pick(in, networks());
        const sim::CallbackSpec& c = n.callbacks[in.ConsumeIntegralInRange<std::size_t>(0, n.callbacks.size() - 1)];
        a.action = "deliver";
        a.target = n.name;
        a.name = std::string(c.name);
        for (const sim::ArgSpec& arg : c.args)
            if (in.ConsumeBool()) a.args[std::string(arg.name)] = value(in, arg);
        if (sim::check_args(c, a.args, nullptr)) a.args.clear(); // what the reader would refuse
        break;
    }
    case 6:
    case 7:
        a.action = "bring";
        a.target = pick(in, sim::reference_triggers());
        break;
    case 8:
    case 9: {
        const std::vector<platform::ObjectHandle> objects = world.objects();
        if (objects.empty()) return a;
        static const std::vector<std::string> kinds = {"destroy", "deactivate", "activate"};
        a.action = pick(in, kinds);
        a.target = std::string(world.name(pick(in, objects)));
        if (a.target.find('/') != std::string::npos) a.action.clear(); // a script cannot name it
        break;
    }
    case 10: a.action = "load_scene", a.target = pick(in, scenes()); break;
    case 11: a.action = in.ConsumeBool() ? "close_ad" : "skip_ad"; break;
    case 12: a.action = in.ConsumeBool() ? "pause" : "resume"; break;
    default: break; // time moves on
    }
    return a;
}

// How far time moves: the same instant, a frame, a few seconds, or past
// the latest answer a policy can give.
double time_step(FuzzedDataProvider& in) {
    static const double steps[] = {0.0, 1.0 / 60, 0.25, 1.0, 3.0, 15.0, 75.0};
    return steps[in.ConsumeIntegralInRange<std::size_t>(0, std::size(steps) - 1)] +
           in.ConsumeIntegralInRange(0, 999) / 1000.0;
}

// The mediation policies, drawn on as often as off.
ordered_json mediation_policies(FuzzedDataProvider& in) {
    ordered_json p = ordered_json::object();
    if (!in.ConsumeBool()) return p;
    if (in.ConsumeBool()) {
        static const std::vector<std::string> networks = {"*",      "ogury",  "admob",    "ironsource", "applovin",
                                                          "vungle", "tapjoy", "adcolony", "facebook"};
        ordered_json timeouts = ordered_json::object();
        for (int i = in.ConsumeIntegralInRange(1, 4); i > 0; --i)
            timeouts[pick(in, networks)] = in.ConsumeIntegralInRange(1, 80);
        p["load_timeout_seconds"] = timeouts;
    }
    if (in.ConsumeBool()) p["interstitial_pacing_seconds"] = in.ConsumeIntegralInRange(0, 90);
    if (in.ConsumeBool()) p["interstitials_per_session"] = in.ConsumeIntegralInRange(1, 8);
    if (in.ConsumeBool()) p["one_reward_per_show"] = in.ConsumeBool();
    return p;
}

ordered_json as_json(const sim::ScriptAction& a) {
    ordered_json j{{"at", static_cast<double>(a.at_us) / 1e6}, {"action", a.action}};
    if (a.action == "deliver") {
        j["network"] = a.target, j["callback"] = a.name;
        if (!a.args.empty()) j["args"] = a.args;
    } else if (a.action == "bring") {
        j["template"] = a.target;
    } else if (a.action == "load_scene") {
        j["scene"] = a.target;
    } else if (!a.target.empty()) {
        j["object"] = a.target;
    }
    return j;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::atexit(
        [] { std::fprintf(stderr, "adrelay world fuzzer: %llu steps\n", static_cast<unsigned long long>(g_steps)); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    ordered_json replay;
    replay["seed"] = in.ConsumeIntegral<std::uint32_t>();
    replay["run_seconds"] = 0;
    replay["viewer"] = {{"watch_seconds", in.ConsumeIntegralInRange(1, 40)}};
    ordered_json policies = ordered_json::object();
    for (const sim::NetworkInfo* n : sim::FakeSdks::catalogue())
        for (const std::string& kind : n->kinds) {
            static const char* answers[] = {"fill", "no_fill", "never"};
            static const double latencies[] = {0, 0.5, 1, 5, 30, 70};
            policies[n->name][kind] = {{"answer", answers[in.ConsumeIntegralInRange(0, 2)]},
                                       {"latency", latencies[in.ConsumeIntegralInRange(0, 5)]}};
        }
    replay["networks"] = policies;
    if (ordered_json mediation = mediation_policies(in); !mediation.empty()) replay["policies"] = mediation;
    const sim::Scenario scenario = sim::parse_scenario(replay.dump(), "fuzz", sim::all_classes());
    const auto prepared = sim::prepare(scenario);
    // Half the worlds are recorded, then replayed from the recording: the
    // same trace, or a fault of recording or replay.
    const bool round_trip = in.ConsumeBool();
    const std::string recording = "/tmp/adrelay-fuzz-world-" + std::to_string(::getpid()) + ".jsonl";
    std::optional<sim::RecordingFile> file;
    std::string trace;

    sim::InvariantChecker checker;
    sim::RunOptions options;
    options.messages = true; // delayed calls and callback runs are what the checker reads
    options.keep_records = false;
    options.sink = [&checker, &trace, round_trip](const sim::TraceRecord& r) {
        checker(r);
        if (round_trip) trace += sim::format_text(r) + "\n";
    };
    if (round_trip) options.before_boot = file.emplace(recording).attach(scenario, "{}");
    checker.set_policies(policy_switches(*prepared->configuration));
    auto world = sim::make_world(prepared, sim::all_classes(), options);
    checker.set_world(world.get());
    ordered_json script = ordered_json::array();
    const auto judge = [&](const char* when) {
        const std::string fault = checker.take();
        if (fault.empty()) return;
        replay["script"] = script;
        std::fprintf(stderr, "broken invariant %s: %s\nreplay with adrelay run FILE --until %.3f:\n%s\n", when,
                     fault.c_str(), static_cast<double>(world->now_us()) / 1e6,
                     replay.dump(1, ' ', false, ordered_json::error_handler_t::replace).c_str());
        std::abort();
    };
    judge("at boot");
    for (int i = 0; i < kMaxSteps && in.remaining_bytes() > 0 && !world->ended(); ++i, ++g_steps) {
        sim::ScriptAction a = next_action(in, *world);
        // Never past a frame at the instant reached: the next input comes
        // before it, as a script's does, which is where a replay puts it.
        if (a.action.empty()) {
            world->run_before_frame_at(world->now_us() + sim::World::to_us(time_step(in)));
        } else {
            a.at_us = world->now_us();
            script.push_back(as_json(a));
            sim::World* w = world.get();
            world->input_at(a.at_us, [w, a] { sim::perform(*w, a); });
            world->run_before_frame_at(a.at_us);
        }
        judge("after a step");
    }
    // Every late answer: a show at the last step holds the screen up to 40 s,
    // and the load after it waits up to 80 s for its time-out (no answer
    // takes more than 70 s).
    if (!world->ended()) world->run_for(120);
    judge("at the end");
    if (!round_trip) return 0;
    file->finish();
    std::string again;
    sim::ReplayOptions replaying;
    replaying.messages = true;
    replaying.keep_records = false;
    replaying.sink = [&again](const sim::TraceRecord& r) { again += sim::format_text(r) + "\n"; };
    const sim::ReplayResult result = sim::replay_recording(recording, sim::all_classes(), replaying);
    if (result.divergence || again != trace) {
        replay["script"] = script;
        std::size_t line = 1, at = 0;
        for (; at < trace.size() && at < again.size() && trace[at] == again[at]; ++at)
            if (trace[at] == '\n') ++line;
        const auto line_of = [at](const std::string& t) {
            const std::size_t start = t.rfind('\n', at == 0 ? 0 : at - 1);
            const std::size_t from = start == std::string::npos ? 0 : start + 1;
            return t.substr(from, t.find('\n', from) - from);
        };
        // The first line that differs, since the traces run to thousands.
        std::fprintf(stderr, "trace line %zu, recorded:\n  %s\nreplayed:\n  %s\n", line, line_of(trace).c_str(),
                     line_of(again).c_str());
        std::fprintf(stderr, "the replay of the recording differs: %s\nthe session:\n%s\n",
                     result.divergence.value_or("another trace").c_str(),
                     replay.dump(1, ' ', false, ordered_json::error_handler_t::replace).c_str());
        std::abort();
    }
    return 0;
}
