// The mediation policies as a configuration file and a scenario give them:
// read into the layer's configuration keys, a mistake in the configuration
// file refused at its file, line and column (a scenario's, with the other
// bad scenarios in scenario_test.cpp).
#include "adrelay/layer.h"
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace adrelay::sim {
namespace {

// Goes both ways through the keys: the JSON must flatten into dotted names with text values, and
// the layer's own reader must then get the same policies back from those names.
TEST(Policies, AreReadIntoTheLayersConfigurationKeys) {
    const Scenario s = parse_scenario(R"({"policies": {
        "load_timeout_seconds": {"*": 8, "ogury": 5, "vungle": {"interstitial": 6.5}},
        "interstitial_pacing_seconds": 30, "interstitials_per_session": 6, "one_reward_per_show": true}})",
                                      "s.json", all_classes());
    // Stops the test here if the scenario gave no policies, because the map is dereferenced below.
    ASSERT_TRUE(s.mediation_policies);
    const std::map<std::string, std::string> expected = {
        {"policies.interstitial_pacing_seconds", "30"},
        {"policies.interstitials_per_session", "6"},
        {"policies.load_timeout_seconds.*", "8"},
        {"policies.load_timeout_seconds.ogury", "5"},
        {"policies.load_timeout_seconds.vungle.interstitial", "6.5"},
        {"policies.one_reward_per_show", "true"},
    };
    EXPECT_EQ(*s.mediation_policies, expected);

    // Only the expected keys are set, so what Policies answers below comes from them and not from
    // the parsed scenario.
    platform::Configuration c;
    for (const auto& [k, v] : expected)
        c.set(k, v);
    const policies::Policies p(c);
    using K = policies::AdKind;
    EXPECT_EQ(p.load_timeout("vungle", K::Interstitial), 6.5);
    // Vungle has a time for interstitials only, so its rewarded ads fall back to the 8 of "*";
    // ogury's plain 5 covers each kind asked of it.
    EXPECT_EQ(p.load_timeout("vungle", K::Rewarded), 8);
    EXPECT_EQ(p.load_timeout("ogury", K::Rewarded), 5);
    EXPECT_EQ(p.load_timeout("admob", K::Banner), 8);
    EXPECT_EQ(p.pacing_seconds(), 30);
    EXPECT_EQ(p.interstitials_per_session(), 6);
    EXPECT_TRUE(p.one_reward_per_show());
}

// For one network the order is its key with the kind, then its ".*" key, then its bare key.
// Admob's banner takes 2 and its interstitial 3, so the bare 4 is not reached.
TEST(Policies, TheNarrowestKeyWins) {
    platform::Configuration c;
    c.set("policies.load_timeout_seconds.admob", "4");
    c.set("policies.load_timeout_seconds.admob.*", "3");
    c.set("policies.load_timeout_seconds.admob.banner", "2");
    c.set("policies.load_timeout_seconds.ogury", "1e1");
    const policies::Policies p(c);
    using K = policies::AdKind;
    EXPECT_EQ(p.load_timeout("admob", K::Banner), 2);
    EXPECT_EQ(p.load_timeout("admob", K::Interstitial), 3);
    // The value is read as a number in any usual notation: "1e1" is 10.
    EXPECT_EQ(p.load_timeout("ogury", K::Interstitial), 10);
    // With no key for vungle and none for "*", there is no timeout at all, which is not the same
    // as a timeout of 0.
    EXPECT_EQ(p.load_timeout("vungle", K::Interstitial), std::nullopt);
    EXPECT_FALSE(p.pacing_seconds());
}

// Here the keys are set as plain text with no JSON reader before them, so check_configuration has
// to find the mistakes itself. It lists them instead of stopping at the first: both the bad time
// and the unknown name must be in the joined text.
TEST(Policies, APortsConfigurationIsCheckedByTheSameRules) {
    platform::Configuration c;
    c.set("policies.load_timeout_seconds.ogury", "five");
    c.set("policies.tempo", "3");
    std::string all;
    for (const std::string& p : check_configuration(c))
        all += p + "\n";
    EXPECT_NE(all.find("policies.load_timeout_seconds.ogury: expected a time above 0 seconds"), std::string::npos)
        << all;
    EXPECT_NE(all.find("policies.tempo: unknown policy"), std::string::npos) << all;
}

class PolicyFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        dir = std::filesystem::temp_directory_path() / ("adrelay-policies-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned. Binary mode keeps line ends as written, and with them the line and
        // column positions.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    std::filesystem::path dir;
};

// Cuts the default configuration at its last closing brace and adds a policies member there. The
// leading comma needs a file whose object already has a member.
std::string with_sample_identifiers(const std::string& policies) {
    std::ifstream in(default_config_path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.substr(0, text.rfind('}')) + ", \"policies\": " + policies + "}";
}

TEST_F(PolicyFiles, TheConfigurationFileHoldsThemAndAScenarioReplacesThemWhole) {
    const std::string config = write("c.json", with_sample_identifiers(R"({"interstitial_pacing_seconds": 30})"));
    const std::string plain = write("s.json", R"({"config_file": "c.json"})");
    const std::string own = write("t.json", R"({"config_file": "c.json", "policies": {"one_reward_per_show": true}})");
    const std::string none = write("u.json", R"({"config_file": "c.json", "policies": {}})");
    // Takes the whole way from scenario file to switches: load, prepare, then read the
    // configuration that the run would get. The scenarios name c.json without a folder, so it is
    // found beside them.
    const auto switched = [](const std::string& scenario) {
        return policy_switches(*prepare(load_scenario(scenario, all_classes()))->configuration);
    };
    EXPECT_TRUE(switched(plain).pacing);
    // The scenario's policies are not merged with the file's: naming only one_reward_per_show
    // drops the pacing of 30, and an empty object drops it too.
    EXPECT_FALSE(switched(own).pacing);
    EXPECT_TRUE(switched(own).one_reward_per_show);
    EXPECT_FALSE(switched(none).pacing);
}

TEST_F(PolicyFiles, AMistakeInTheConfigurationFileIsGivenAtItsLineAndColumn) {
    const std::string path = write("c.json", "{\"policies\": {\n  \"interstitials_per_session\": \"six\"}}");
    try {
        (void)load_configuration(path);
        FAIL() << "accepted";
    } catch (const ScenarioError& e) {
        // Column 32 of the second line is the opening quote of "six", so the value is pointed at
        // and not its key. Searching backwards from position 0 can match only at the start, so the
        // message has to begin with the path.
        EXPECT_EQ(std::string(e.what()).rfind(path + ":2:32: at /policies/interstitials_per_session: expected", 0), 0u)
            << e.what();
    }
}

} // namespace
} // namespace adrelay::sim
