// The faults real networks and scenes show: a network that never answers,
// every callback twice, callbacks after a scene change, shows with nothing
// loaded, scenes without the objects the layer addresses, a bootstrap with
// an empty template field. Every run is judged by the invariant checker
// after each script step and at its end, besides what each case expects.
#include "fixture.h"

#include "adrelay/sim/fakes.h"
#include "adrelay/sim/invariants.h"
#include "adrelay/sim/scenario.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace adrelay::testing {
namespace {

using nlohmann::ordered_json;

std::string line_of(const sim::TraceRecord& r) {
    // The text line without its time.
    return sim::format_text({0, r.kind, r.subject, r.details, 0}).substr(std::string_view("0.000 ").size());
}

// One run of a scenario, checked step by step.
struct Played {
    std::unique_ptr<sim::World> world;
    std::string fault;
    [[nodiscard]] bool has(const std::string& line) const {
        const auto& rs = world->trace().records();
        return std::any_of(rs.begin(), rs.end(), [&](const sim::TraceRecord& r) { return line_of(r) == line; });
    }
    [[nodiscard]] int count(const std::string& line) const {
        const auto& rs = world->trace().records();
        return static_cast<int>(
            std::count_if(rs.begin(), rs.end(), [&](const sim::TraceRecord& r) { return line_of(r) == line; }));
    }
};

Played play(const ordered_json& scenario, const std::function<void(sim::Scenario&)>& edit = {}) {
    sim::Scenario parsed = sim::parse_scenario(scenario.dump(), "faults", sim::all_classes());
    if (edit) edit(parsed);
    sim::InvariantChecker checker;
    sim::RunOptions options;
    options.messages = true;
    options.sink = [&checker](const sim::TraceRecord& r) { checker(r); };
    Played p;
    p.world = sim::make_world(parsed, sim::all_classes(), options);
    checker.set_world(p.world.get());
    for (const sim::ScriptAction& a : parsed.script) {
        p.world->run_until(a.at_us);
        if (p.fault = checker.take(); !p.fault.empty()) return p;
    }
    p.world->run_until(sim::World::to_us(parsed.run_seconds));
    p.fault = checker.take();
    p.world->trace().set_sink({});
    return p;
}

// Every network of the start-up chain without an ad: no fill from each.
ordered_json chain_without_ads() {
    ordered_json nets = ordered_json::object();
    for (const ChainStep& s : startup_chain())
        nets[s.network][s.kind] = {{"answer", "no_fill"}, {"latency", 1}};
    nets["vungle"]["init"] = {{"answer", "fill"}, {"latency", 1}};
    return nets;
}

// --- A network that never answers ------------------------------------------

struct Silent {
    const char* network;
    // Where the chain stops: the step whose ask is the last, or 0 when the
    // network's ask is answered at once and the chain goes past it.
    int stalls_at;
};
void PrintTo(const Silent& s, std::ostream* os) { *os << s.network; }

class NeverAnswers : public ::testing::TestWithParam<Silent> {};

TEST_P(NeverAnswers, TheChainStopsAtItsAskAndStartUpModeStays) {
    const Silent silent = GetParam();
    ordered_json s;
    s["run_seconds"] = 150;
    s["settings"] = {{"FBB", 2}}; // Facebook's step is in the chain
    s["networks"] = chain_without_ads();
    const std::vector<ChainStep> chain = startup_chain();
    int silent_step = 0;
    for (const ChainStep& c : chain)
        if (std::string(c.network) == silent.network) {
            s["networks"][c.network][c.kind] = {{"answer", "never"}, {"latency", 1}};
            silent_step = c.number;
        }
    const Played p = play(s);
    ASSERT_TRUE(p.fault.empty()) << p.fault;

    const std::vector<ChainStep> configured = startup_chain();
    int last = 0;
    for (const sim::TraceRecord& r : p.world->trace().records())
        for (const ChainStep& c : configured)
            if (c.asked_by(r)) last = std::max(last, c.number);
    if (silent.stalls_at != 0) {
        EXPECT_EQ(last, silent.stalls_at);
        EXPECT_FALSE(p.world->find("Load").empty()) << "the loading cover stays";
        EXPECT_FALSE(p.has("event CreateBanner CreateBanner"));
        EXPECT_FALSE(p.has("activate AppBrainload/aaa2"));
    } else {
        // Answered at once as having nothing: the chain runs to its end.
        EXPECT_GT(silent_step, 0);
        EXPECT_EQ(last, 11);
        EXPECT_TRUE(p.has("activate AppBrainload/aaa2"));
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, NeverAnswers,
                         ::testing::Values(Silent{"ogury", 1}, Silent{"facebook", 3}, Silent{"admob", 4},
                                           Silent{"ironsource", 5}, Silent{"zanth_ads", 0}, Silent{"applovin", 7},
                                           Silent{"vungle", 8}, Silent{"tapjoy", 9}, Silent{"adcolony", 10},
                                           Silent{"appbrain", 0}),
                         [](const auto& info) { return std::string(info.param.network); });

// --- Every callback twice ----------------------------------------------------

class CallbacksTwice : public ::testing::TestWithParam<std::string> {};

TEST_P(CallbacksTwice, EveryExampleStaysSound) {
    std::ifstream file(std::string(ADRELAY_SOURCE_DIR) + "/scenarios/" + GetParam() + ".json");
    ordered_json s = ordered_json::parse(file);
    s["faults"] = {{"callbacks_twice", true}};
    s.erase("config_file");
    const Played p = play(s);
    EXPECT_TRUE(p.fault.empty()) << p.fault;
}

// Every example in scenarios/, by its file's name, so a new one joins by
// being there.
std::vector<std::string> examples() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(ADRELAY_SOURCE_DIR) + "/scenarios"))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Examples, CallbacksTwice, ::testing::ValuesIn(examples()),
                         [](const auto& info) { return info.param; });

TEST(CallbacksTwiceAtStartUp, ALoadReportTwiceShowsTwiceAndEndsStartUpModeOnce) {
    ordered_json s;
    s["run_seconds"] = 30;
    s["faults"] = {{"callbacks_twice", true}};
    s["networks"] = {{"ogury", {{"interstitial", {{"answer", "no_fill"}, {"latency", 1}}}}},
                     {"admob", {{"interstitial", {{"answer", "fill"}, {"latency", 2}}}}}};
    s["viewer"] = {{"watch_seconds", 8}};
    const Played p = play(s);
    ASSERT_TRUE(p.fault.empty()) << p.fault;
    // The second report finds start-up mode still on and shows again; the
    // second ad covers the first, whose close ends start-up mode.
    EXPECT_EQ(p.count("ad admob interstitial on screen"), 2);
    EXPECT_EQ(p.count("ad admob interstitial closed"), 1);
    EXPECT_EQ(p.count("event CreateBanner CreateBanner"), 1);
    EXPECT_TRUE(p.world->find("Load").empty());
}

// --- Callbacks after a scene change -----------------------------------------

class AfterSceneChange : public ::testing::TestWithParam<std::string> {};

// Each show trigger brought in, the scene left while its ad plays, then
// every callback of the network delivered into the new scene.
TEST_P(AfterSceneChange, LateCallbacksReachOnlyLiveBehaviours) {
    const sim::NetworkInfo* network = sim::FakeSdks::find(GetParam());
    ASSERT_NE(network, nullptr);
    for (const char* scene : {"Menu", "Game"}) {
        ordered_json s;
        s["run_seconds"] = 200;
        s["viewer"] = {{"watch_seconds", 20}};
        ordered_json script = ordered_json::array();
        double at = 20;
        for (const std::string& t : sim::reference_triggers())
            script.push_back({{"at", at}, {"action", "bring"}, {"template", t}});
        script.push_back({{"at", at + 1}, {"action", "load_scene"}, {"scene", scene}});
        at += 5;
        for (const sim::CallbackSpec& c : network->callbacks) {
            script.push_back({{"at", at}, {"action", "deliver"}, {"network", network->name}, {"callback", c.name}});
            at += 0.5;
        }
        s["script"] = script;
        const Played p = play(s);
        ASSERT_TRUE(p.fault.empty()) << scene << ": " << p.fault;
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, AfterSceneChange, ::testing::ValuesIn(networks_with_callbacks()),
                         [](const auto& info) { return info.param; });

// --- Shows with no ad loaded ----------------------------------------------

TEST(ShowWithNothingLoaded, EveryTriggerShowsNothingAndPaysNothing) {
    ordered_json nets = ordered_json::object();
    for (const sim::NetworkInfo* n : sim::FakeSdks::catalogue())
        for (const std::string& kind : n->kinds)
            nets[n->name][kind] = {{"answer", "no_fill"}, {"latency", 1}};
    for (const char* answer : {"no_fill", "never"}) {
        for (auto& [name, kinds] : nets.items())
            for (auto& [kind, policy] : kinds.items())
                policy["answer"] = answer;
        ordered_json s;
        s["run_seconds"] = 200;
        s["networks"] = nets;
        ordered_json script = ordered_json::array();
        double at = 20;
        for (const std::string& t : sim::reference_triggers()) {
            script.push_back({{"at", at}, {"action", "bring"}, {"template", t}});
            at += 3;
        }
        s["script"] = script;
        const Played p = play(s);
        ASSERT_TRUE(p.fault.empty()) << answer << ": " << p.fault;
        for (const sim::TraceRecord& r : p.world->trace().records()) {
            EXPECT_FALSE(r.kind == "ad" && r.details.ends_with(" on screen")) << answer << ": " << line_of(r);
            EXPECT_FALSE(r.kind == "create" && (r.subject == "RewardA" || r.subject == "RewardB"))
                << answer << ": " << line_of(r);
            EXPECT_FALSE(r.kind == "var") << answer << ": " << line_of(r);
        }
    }
}

// --- Scenes without the objects the layer addresses --------------------------

struct Missing {
    const char* object;
    const char* scene; // the scene that lacks it
    ordered_json scenario;
    std::string effect;  // what the object shows when it is there
    std::string dropped; // the record left in its place
};
void PrintTo(const Missing& m, std::ostream* os) { *os << m.object; }

void remove_object(std::vector<sim::ObjectSpec>& objects, const std::string& name) {
    std::erase_if(objects, [&](const sim::ObjectSpec& o) { return o.name == name; });
}

class SceneLacks : public ::testing::TestWithParam<Missing> {};

TEST_P(SceneLacks, WhatWouldReachItIsDroppedAndTheRestGoesOn) {
    const Missing& m = GetParam();
    const Played with = play(m.scenario);
    ASSERT_TRUE(with.fault.empty()) << with.fault;
    EXPECT_TRUE(with.has(m.effect)) << "the scenario does not reach " << m.object;

    const Played without = play(m.scenario, [&](sim::Scenario& s) {
        for (sim::SceneSpec scene : sim::reference_game().scenes)
            if (scene.name == m.scene) {
                remove_object(scene.objects, m.object);
                s.scenes.push_back(scene);
            }
    });
    ASSERT_TRUE(without.fault.empty()) << without.fault;
    EXPECT_FALSE(without.has(m.effect));
    EXPECT_TRUE(without.has(m.dropped));
}

ordered_json startup_then(ordered_json script) {
    return {{"run_seconds", 60},
            {"networks", {{"ogury", {{"interstitial", {{"answer", "no_fill"}, {"latency", 1}}}}}}},
            {"viewer", {{"watch_seconds", 5}}},
            {"script", std::move(script)}};
}

INSTANTIATE_TEST_SUITE_P(
    Objects, SceneLacks,
    ::testing::Values(
        Missing{"CreateBanner", "Start", startup_then(ordered_json::array()), "event CreateBanner CreateBanner",
                "drop event CreateBanner to an empty handle"},
        Missing{
            "Reward14", "Start",
            startup_then(
                {{{"at", 30}, {"action", "deliver"}, {"network", "ironsource"}, {"callback", "offerwall_credited"}}}),
            "var Reward14 wallint=10", "drop var wallint on a missing object"},
        Missing{"Reward7", "Start",
                startup_then(
                    {{{"at", 30}, {"action", "deliver"}, {"network", "pollfish"}, {"callback", "survey_completed"}}}),
                "var Reward7 wallint=900", "drop var wallint on a missing object"},
        Missing{"box_Touch_test",
                "Menu",
                {{"run_seconds", 5},
                 {"authoring_tool", true},
                 {"script", {{{"at", 1}, {"action", "load_scene"}, {"scene", "Menu"}}}}},
                "event box_Touch_test box_Touch_test",
                "drop event box_Touch_test to an empty handle"}),
    [](const auto& info) { return std::string(info.param.object); });

// --- An empty template field in the bootstrap --------------------------------

// The "Start" scene with one of the bootstrap's template fields left empty.
std::function<void(sim::Scenario&)> without_template(std::string field) {
    return [field = std::move(field)](sim::Scenario& sc) {
        for (sim::SceneSpec scene : sim::reference_game().scenes)
            if (scene.name == "Start") {
                for (sim::ObjectSpec& o : scene.objects)
                    for (sim::BehaviourSpec& b : o.behaviours)
                        if (b.class_name == "Create_load")
                            std::erase_if(b.fields, [&](const auto& f) { return f.first == field; });
                sc.scenes.push_back(scene);
            }
    };
}

class EmptyTemplateField : public ::testing::TestWithParam<std::string> {};

// Each of the twelve loader templates left out in turn, through a whole
// session with every network filling: the start-up chain, a waterfall run,
// rewards on both slots, the scene reloaded.
TEST_P(EmptyTemplateField, ThatLoaderIsMissingAndTheGameGoesOn) {
    const std::string& field = GetParam();
    ordered_json s;
    s["run_seconds"] = 150;
    s["settings"] = {{"FBB", 2}};
    ordered_json script = ordered_json::array();
    double at = 20;
    for (const std::string& t : sim::reference_triggers()) {
        script.push_back({{"at", at}, {"action", "bring"}, {"template", t}});
        at += 2;
    }
    script.push_back({{"at", at}, {"action", "load_scene"}, {"scene", "Game"}});
    s["script"] = script;
    const Played p = play(s, without_template(field));
    ASSERT_TRUE(p.fault.empty()) << field << ": " << p.fault;
    const auto& rs = p.world->trace().records();
    EXPECT_TRUE(std::any_of(rs.begin(), rs.end(), [&](const sim::TraceRecord& r) {
        return r.kind == "log" && r.details.starts_with("Create_load: template " + field + " is empty;");
    })) << field;
}

// Without "FBInterstitial", Facebook's step of the start-up chain asks
// nobody and nothing answers.
TEST(EmptyTemplateFieldAtStartUp, WithoutFacebooksLoaderItsStepIsDropped) {
    ordered_json s;
    s["run_seconds"] = 60;
    s["settings"] = {{"FBB", 2}};
    s["networks"] = chain_without_ads();
    s["networks"]["admob"]["interstitial"]["answer"] = "fill";
    const Played p = play(s, without_template("loadReward11"));
    ASSERT_TRUE(p.fault.empty()) << p.fault;
    // Facebook's failure is what hands the chain on, so it stops there, as
    // at a network that never answers.
    EXPECT_TRUE(p.has("drop message LoadInterstitial to an empty handle"));
    EXPECT_FALSE(p.has("sdk admob request_interstitial"));
    EXPECT_FALSE(p.world->find("Load").empty());
}

// Named after the field, as Create_load knows it.
std::vector<std::string> template_fields() {
    std::vector<std::string> fields{"loadReward"};
    for (int i = 2; i <= 12; ++i)
        fields.push_back("loadReward" + std::to_string(i));
    return fields;
}

INSTANTIATE_TEST_SUITE_P(Templates, EmptyTemplateField, ::testing::ValuesIn(template_fields()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace adrelay::testing
