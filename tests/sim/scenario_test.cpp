#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace adrelay::sim {
namespace {

struct BadInput {
    const char* label;
    const char* text;
    const char* position; // "line:column" of the offending value, which the message must name
    const char* expected; // part of the message
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.label; }

class BadScenario : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadScenario, IsRefusedWithPositionAndExpectation) {
    const BadInput& c = GetParam();
    try {
        (void)parse_scenario(c.text, "s.json", all_classes());
        FAIL() << "accepted: " << c.text;
    } catch (const ScenarioError& e) {
        const std::string msg = e.what();
        EXPECT_EQ(msg.rfind(std::string("s.json:") + c.position + ":", 0), 0u) << msg;
        EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadScenario,
    ::testing::Values(
        BadInput{"malformed", "{\n  \"seed\": 1,\n  \"script\": [\n", "4:1", "malformed JSON"},
        BadInput{"trailing_comma", "{\"seed\": 1,}", "1:12", "malformed JSON"},
        BadInput{"unknown_field", "{\n  \"colour\": 3\n}", "2:13", "unknown field \"colour\""},
        BadInput{"unknown_action", "{\"script\": [\n {\"at\": 1, \"action\": \"fly\"}]}", "2:22",
                 "unknown action \"fly\""},
        BadInput{"negative_time", "{\"script\": [{\"at\": -2, \"action\": \"quit\"}]}", "1:20", "zero seconds or more"},
        BadInput{"text_time", "{\"script\": [{\"at\": \"soon\", \"action\": \"quit\"}]}", "1:20", "number of seconds"},
        BadInput{"missing_field", "{\"script\": [{\"at\": 1, \"action\": \"bring\"}]}", "1:13", "\"template\""},
        BadInput{"unknown_network", "{\"networks\": {\n \"nowhere\": {}}}", "2:13", "unknown network \"nowhere\""},
        BadInput{"unknown_class",
                 "{\"game\": {\"templates\": [{\"name\": \"x\", \"behaviours\": [{\"class\": \"Nope\"}]}]}}", "1:64",
                 "unknown behaviour class \"Nope\""},
        BadInput{"unknown_class_field",
                 "{\"game\": {\"templates\": [{\"name\": \"x\", \"behaviours\": [{\"class\": \"more\", \"fields\": "
                 "{\"speed\": 1}}]}]}}",
                 "1:92", "unknown field \"speed\" of class more"},
        BadInput{"wrong_field_type",
                 "{\"game\": {\"templates\": [{\"name\": \"x\", \"behaviours\": [{\"class\": \"more\", \"fields\": "
                 "{\"start2\": \"many\"}}]}]}}",
                 "1:93", "expected {\"object\""},
        BadInput{"bad_utc", "{\"start_utc\": \"yesterday\"}", "1:15", "UTC time"},
        BadInput{"unknown_template", "{\"script\": [{\"at\": 1, \"action\": \"bring\", \"template\": \"ghost\"}]}",
                 "1:54", "unknown template \"ghost\""},
        BadInput{"unknown_callback_argument",
                 "{\"script\": [{\"at\": 1, \"action\": \"deliver\", \"network\": \"admob\", \"callback\": "
                 "\"rewarded\",\n \"args\": {\"colour\": \"red\"}}]}",
                 "2:21", "unknown argument \"colour\" of rewarded; expected one of: item, amount"},
        BadInput{"callback_value_outside_its_set",
                 "{\"script\": [{\"at\": 1, \"action\": \"deliver\", \"network\": \"zanth_ads\", \"callback\": "
                 "\"show_result\", \"args\": {\"result\": \"watched\"}}]}",
                 "1:114", "expected one of: \"failed\", \"skipped\", \"finished\""},
        BadInput{"callback_integer_out_of_range",
                 "{\"script\": [{\"at\": 1, \"action\": \"deliver\", \"network\": \"admob\", \"callback\": "
                 "\"rewarded\", \"args\": {\"amount\": \"4294967297\"}}]}",
                 "1:107", "expected an integer from -2147483648 to 2147483647"},
        BadInput{"callback_ad_object_not_a_number",
                 "{\"script\": [{\"at\": 1, \"action\": \"deliver\", \"network\": \"ogury\", \"callback\": "
                 "\"loaded\", \"args\": {\"ad\": \"first\"}}]}",
                 "1:101", "expected an integer from 1 to 4294967295"},
        BadInput{"unknown_scene", "{\"script\": [{\"at\": 1, \"action\": \"load_scene\", \"scene\": \"Moon\"}]}",
                 "1:56", "unknown scene \"Moon\""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ScenarioFile, UnreadableFileIsReported) {
    try {
        (void)load_scenario("/nonexistent/dir/s.json", all_classes());
        FAIL();
    } catch (const ScenarioError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/s.json: cannot read"), std::string::npos);
    }
}

TEST(ScenarioFile, PathsAreResolvedAgainstTheScenarioFolder) {
    const auto dir = std::filesystem::temp_directory_path() / "adrelay_scenario_paths";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "s.json") << R"({"config_file": "c.json", "settings_file": "st.json"})";
    const Scenario s = load_scenario((dir / "s.json").string(), all_classes());
    EXPECT_EQ(s.config_file, (dir / "c.json").string());
    EXPECT_EQ(s.settings_file, (dir / "st.json").string());
    std::filesystem::remove_all(dir);
}

std::string trace_text(const World& world) {
    std::string out;
    for (const auto& r : const_cast<World&>(world).trace().records())
        out += format_text(r) + "\n";
    return out;
}

TEST(ScenarioRun, SameScenarioAndSeedGiveTheSameTraceByteForByte) {
    const Scenario s = parse_scenario(default_scenario_text(), "default", all_classes());
    RunOptions messages;
    messages.messages = true;
    const auto a = run_scenario(s, all_classes(), messages);
    const auto b = run_scenario(s, all_classes(), messages);
    EXPECT_FALSE(a->trace().records().empty());
    EXPECT_EQ(trace_text(*a), trace_text(*b));
}

TEST(ScenarioRun, ScriptActionsRunAtTheirTimes) {
    const Scenario s = parse_scenario(R"({"run_seconds": 4, "script": [
        {"at": 1.5, "action": "bring", "template": "RewardA"},
        {"at": 3, "action": "send", "object": "Ogury_Interstitial", "message": "oguryhaveload"},
        {"at": 3.5, "action": "quit"},
        {"at": 3.75, "action": "bring", "template": "RewardA"}]})",
                                      "s", all_classes());
    const auto world = run_scenario(s, all_classes());
    const std::string text = trace_text(*world);
    EXPECT_NE(text.find("1.500 create RewardA"), std::string::npos) << text;
    EXPECT_NE(text.find("3.000 event Ogury_Interstitial haveload"), std::string::npos) << text;
    EXPECT_NE(text.find("3.500 end"), std::string::npos) << text;
    // Nothing runs once the process has ended.
    EXPECT_EQ(text.find("3.750"), std::string::npos) << text;
}

} // namespace
} // namespace adrelay::sim
