/*
 * Turns a seed into one session as JSON: an answer for each network and ad kind, in half the cases
 * some policies, and a timed script of callbacks and game actions. scenario draws the setting
 * first, then asks action for each step, which asks value for the callback's arguments. Everything
 * comes from one random stream, so the same seed and tables give the same session, and a draw
 * added, removed or moved changes what follows it. The upper bound of range is exclusive: range(0,
 * 3) indexes three entries.
 */
#pragma once

// Sessions of random policies and a random script of one network's
// callbacks and the game's actions: the random-order check drives the layer
// with them, and the recording tests record and replay them.
#include "adrelay/sim/fakes.h"
#include "adrelay/sim/random.h"
#include "adrelay/sim/reference_game.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace adrelay::testing {

using nlohmann::ordered_json;

class Generator {
public:
    // Keeps a reference to the network, which must outlive the generator.
    Generator(std::uint64_t seed, const sim::NetworkInfo& network) : rng_(seed), network_(network) {}

    // A scenario of random policies and a random script.
    ordered_json scenario(std::uint64_t seed) {
        ordered_json s;
        // Recorded for the replay only: the draws here come from the constructor's seed, so a
        // caller passes the same number to both.
        s["seed"] = seed;
        s["run_seconds"] = 0;
        s["viewer"] = {{"watch_seconds", rng_.range(1, 40)}};
        ordered_json nets = ordered_json::object();
        for (const sim::NetworkInfo* n : sim::FakeSdks::catalogue())
            for (const std::string& kind : n->kinds) {
                static const char* answers[] = {"fill", "no_fill", "never"};
                nets[n->name][kind] = {{"answer", answers[rng_.range(0, 3)]}, {"latency", rng_.range(0, 70)}};
            }
        s["networks"] = nets;
        // Half the sequences with the mediation policies, drawn.
        if (rng_.range(0, 2) == 0) s["policies"] = policies();
        ordered_json script = ordered_json::array();
        double at = 0;
        const int steps = rng_.range(10, 40);
        for (int i = 0; i < steps; ++i) {
            // One step in four shares the time of the step before it; the others follow 0.001 to
            // 14.999 s later. Times never go back, so the script can be run in order.
            at += rng_.range(0, 4) == 0 ? 0.0 : rng_.range(1, 15000) / 1000.0;
            script.push_back(action(at));
        }
        s["script"] = script;
        return s;
    }

private:
    // Each policy is left out half the time, so the result may be an empty object.
    ordered_json policies() {
        ordered_json p = ordered_json::object();
        if (rng_.range(0, 2) == 0) {
            ordered_json timeouts = ordered_json::object();
            static const char* networks[] = {"*",      "ogury",  "admob",    "ironsource", "applovin",
                                             "vungle", "tapjoy", "adcolony", "facebook"};
            // One to three draws. A name drawn twice keeps the later number, so there may be fewer
            // entries than draws.
            for (int i = rng_.range(1, 4); i > 0; --i)
                timeouts[networks[rng_.range(0, static_cast<int>(std::size(networks)))]] = rng_.range(1, 30);
            p["load_timeout_seconds"] = timeouts;
        }
        if (rng_.range(0, 2) == 0) p["interstitial_pacing_seconds"] = rng_.range(0, 60);
        if (rng_.range(0, 2) == 0) p["interstitials_per_session"] = rng_.range(1, 6);
        if (rng_.range(0, 2) == 0) p["one_reward_per_show"] = rng_.range(0, 2) == 0;
        return p;
    }

    ordered_json action(double at) {
        ordered_json a{{"at", at}};
        // From 0 to 99, so the limits below read as percentages: 55 deliver, 17 bring, and so on.
        // A network without callbacks fails the first test, and its picks under 55 become bring.
        const int pick = rng_.range(0, 100);
        if (pick < 55 && !network_.callbacks.empty()) {
            const sim::CallbackSpec& c = network_.callbacks[rng_.range(0, static_cast<int>(network_.callbacks.size()))];
            a["action"] = "deliver";
            a["network"] = network_.name;
            a["callback"] = c.name;
            // An argument is left out one time in three, and with none left the step has no args
            // key.
            ordered_json args = ordered_json::object();
            for (const sim::ArgSpec& arg : c.args)
                if (rng_.range(0, 3) != 0) args[std::string(arg.name)] = value(arg);
            if (!args.empty()) a["args"] = args;
        } else if (pick < 72) {
            a["action"] = "bring";
            a["template"] = pick_of(sim::reference_triggers());
        } else if (pick < 82) {
            a["action"] = rng_.range(0, 2) == 0 ? "close_ad" : "skip_ad";
        } else if (pick < 88) {
            a["action"] = "load_scene";
            a["scene"] = rng_.range(0, 2) == 0 ? "Start" : "Game";
        } else if (pick < 93) {
            // The loaders' objects, as the bootstrap names them.
            static const std::vector<std::string> loaders = {"loadReward",
                                                             "loadReward2",
                                                             "loadReward3",
                                                             "loadReward4",
                                                             "loadReward5",
                                                             "loadReward6",
                                                             "AdMob_Interstitial",
                                                             "Ogury_Interstitial",
                                                             "Interstitial_fillshow",
                                                             "AppBrainload",
                                                             "FBInterstitial",
                                                             "loadReward7",
                                                             "more game",
                                                             "start2"};
            // Nothing here tracks what is still alive, so a script may destroy the same name
            // twice.
            a["action"] = "destroy";
            a["object"] = pick_of(loaders);
        } else if (pick < 97) {
            a["action"] = rng_.range(0, 2) == 0 ? "pause" : "resume";
        } else {
            a["action"] = "send";
            a["object"] = "more";
            a["message"] = "moreload";
        }
        return a;
    }

    std::string value(const sim::ArgSpec& arg) {
        switch (arg.kind) {
        case sim::ArgSpec::Kind::Int: {
            // From -1 to 3, then held within the argument's range: with a minimum of 0, a drawn -1
            // becomes 0. The picks below give each limit a quarter of the draws and this value
            // half.
            const std::int64_t small = std::clamp<std::int64_t>(rng_.range(-1, 4), arg.min, arg.max);
            const std::int64_t picks[] = {arg.min, arg.max, small, small};
            return std::to_string(picks[rng_.range(0, 4)]);
        }
        case sim::ArgSpec::Kind::Choice:
            return std::string(arg.choices[rng_.range(0, static_cast<int>(arg.choices.size()))]);
        case sim::ArgSpec::Kind::Text: return rng_.range(0, 2) == 0 ? std::string(arg.fallback) : "x";
        }
        return {};
    }

    // The vector must not be empty. The reference points into it, so callers copy the string at
    // once, as action does into the JSON.
    const std::string& pick_of(const std::vector<std::string>& v) {
        return v[rng_.range(0, static_cast<int>(v.size()))];
    }

    sim::Random rng_;
    const sim::NetworkInfo& network_;
};

} // namespace adrelay::testing
