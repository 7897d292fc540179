/*
 * Checks what the scenario and configuration readers refuse, what they accept at the edges of
 * their ranges, and how loaded scenarios then run. Bad texts go through one table, where each must
 * raise a ScenarioError that starts with the position of the mistake; nesting gets a generated
 * text because its limit has to be met exactly. Tests that need real files write them to a folder
 * of their own, and the run tests turn the trace into text and look for lines in it. Parsing needs
 * a class registry, so a probe class is added to the usual ones for checks on field types.
 */
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace adrelay::sim {
namespace {

// A class with a field of each number type and a choice, for the checks on
// field values.
class Probe : public platform::BehaviourOf<Probe> {
public:
    // The order has to match the names in shades, since a name stands for the value at its own
    // place: "light green" is second and so is LightGreen.
    enum class Shade { Dark, LightGreen };
    // It is passed as a template argument in describe, so it has to be a constant with static
    // storage. The space in the second name shows that a name need not be a C++ identifier.
    static constexpr std::string_view shades[] = {"dark", "light green"};
    // The names given here are the ones a scenario writes under "fields"; the member's type
    // decides which values are taken.
    static platform::ClassInfo describe() {
        return platform::ClassBuilder<Probe>("Probe")
            .field<&Probe::count>("count")
            .field<&Probe::ratio>("ratio")
            .field<&Probe::shade, shades>("shade")
            .build();
    }
    // The table gives it 4294967296, which is 2 to the 32nd and would become 0 if it were cut to
    // 32 bits.
    std::int32_t count = 0;
    // The table gives it 1e39, which a double holds but a float, ending near 3.4e38, does not.
    float ratio = 0;
    // Starts as Dark so that reading LightGreen later proves the field was set.
    Shade shade = Shade::Dark;
};

const platform::ClassRegistry& classes() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid for each test that uses it.
    static const platform::ClassRegistry registry = [] {
        // Probe goes into this registry alone; tests that call all_classes() themselves do not see
        // it.
        platform::ClassRegistry r = all_classes();
        r.add<Probe>();
        return r;
    }();
    return registry;
}

// One row of the table of refused texts. A row passes only if both the position and the part of
// the message fit, so a refusal for some other reason does not count.
struct BadInput {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* label;
    // A string and not a literal, because some rows build their text, such as the one with 100000
    // brackets.
    std::string text;
    const char* position; // "line:column" of the offending value, which the message must name
    std::string expected; // part of the message
};

// GoogleTest finds this by its name and argument type when it prints a parameter. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.label; }

class BadScenario : public ::testing::TestWithParam<BadInput> {};

// A text that parses fails at once. An exception of another type is not caught here and fails the
// test as well, so a reader that leaks a library error is noticed.
TEST_P(BadScenario, IsRefusedWithPositionAndExpectation) {
    const BadInput& c = GetParam();
    try {
        (void)parse_scenario(c.text, "s.json", classes());
        FAIL() << "accepted: " << c.text;
    } catch (const ScenarioError& e) {
        const std::string msg = e.what();
        // The search can match only at the start of the message. The colon after the position
        // matters: without it a row that expects 1:2 would also accept 1:20.
        EXPECT_EQ(msg.rfind(std::string("s.json:") + c.position + ":", 0), 0u) << msg;
        EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
    }
}

// Positions count from 1 in the raw text and point at a value's first character; an unknown key is
// given at its value, a missing field at the brace of its object. Text that stops too early is
// given just past its end: three full lines lead to 4:1. Numbers must be refused before they are
// narrowed, since 4294967297 cut to 32 bits would pass as 1. Shares are given where the sum goes
// over: 0.6 is fine, and the 0.5 after it is the mistake. The last argument names each case by its
// label.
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
        BadInput{"unknown_template_field",
                 "{\"game\": {\"templates\": [{\"name\": \"x\", \"behaviours\": [{\"class\": \"Create_load\", "
                 "\"fields\": {\"loadReward\": {\"template\": \"ghost\"}}}]}]}}",
                 "1:117", "unknown template \"ghost\""},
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
                 "1:56", "unknown scene \"Moon\""},
        // Numbers a double cannot hold.
        BadInput{"number_out_of_range", "{\"run_seconds\": 1e400}", "1:17", "number out of range: 1e400"},
        BadInput{"negative_number_out_of_range",
                 "{\"game\": {\"templates\": [{\"name\": \"x\", \"position\": [0, -1e999, 0]}]}}", "1:55",
                 "number out of range: -1e999"},
        // Nesting is refused before anything walks it.
        BadInput{"deep_arrays", std::string(100'000, '['), "1:65", "nesting deeper than 64 levels"},
        // Integers are checked, never wrapped or cut.
        BadInput{"setting_2_to_64_minus_1", "{\"settings\": {\"A\": 18446744073709551615}}", "1:20",
                 "at /settings/A: expected an integer from -2147483648 to 2147483647"},
        BadInput{"setting_above_32_bits", "{\"settings\": {\"A\": 2147483648}}", "1:20",
                 "expected an integer from -2147483648 to 2147483647"},
        BadInput{"setting_below_32_bits", "{\"settings\": {\"A\": -2147483649}}", "1:20",
                 "expected an integer from -2147483648 to 2147483647"},
        BadInput{"setting_with_a_slash", "{\"settings\": {\"a/b\": 1.5}}", "1:22",
                 "at /settings/a~1b: expected an integer"},
        BadInput{"frame_rate_2_to_64_minus_1", "{\"frame_rate\": 18446744073709551615}", "1:16",
                 "expected an integer from 1 to 1000"},
        BadInput{"seed_negative", "{\"seed\": -1}", "1:10", "expected an integer from 0 to 18446744073709551615"},
        BadInput{"seed_2_to_64", "{\"seed\": 18446744073709551616}", "1:10", "expected an integer from 0 to"},
        BadInput{"int_field_above_32_bits",
                 "{\"game\": {\"templates\": [{\"name\": \"x\", \"behaviours\": [{\"class\": \"Probe\", \"fields\": "
                 "{\"count\": 4294967296}}]}]}}",
                 "1:93", "expected an integer from -2147483648 to 2147483647"},
        BadInput{"choice_field_of_another_name",
                 "{\"game\": {\"templates\": [{\"name\": \"x\", \"behaviours\": [{\"class\": \"Probe\", \"fields\": "
                 "{\"shade\": \"green\"}}]}]}}",
                 "1:93", "expected one of: \"dark\", \"light green\""},
        BadInput{"float_field_beyond_a_float",
                 "{\"game\": {\"templates\": [{\"name\": \"x\", \"behaviours\": [{\"class\": \"Probe\", \"fields\": "
                 "{\"ratio\": 1e39}}]}]}}",
                 "1:93", "within the range of a float"},
        // Sizes and times that cannot be.
        BadInput{"screen_zero", "{\"screen\": {\"width\": 0}}", "1:22", "expected an integer from 1 to 100000"},
        BadInput{"screen_negative", "{\"screen\": {\"height\": -5}}", "1:23", "expected an integer from 1 to 100000"},
        BadInput{"later_duplicate_key", "{\"screen\": {\"width\": 5}, \"screen\": {\"width\": 0}}", "1:46",
                 "expected an integer from 1"},
        BadInput{"31_february", "{\"start_utc\": \"2026-02-31T00:00:00Z\"}", "1:15", "expected a day from 1 to 28"},
        BadInput{"29_february_of_2025", "{\"start_utc\": \"2025-02-29T00:00:00Z\"}", "1:15",
                 "expected a day from 1 to 28"},
        BadInput{"29_february_of_1900", "{\"start_utc\": \"1900-02-29T00:00:00Z\"}", "1:15",
                 "expected a day from 1 to 28"},
        BadInput{"31_april", "{\"start_utc\": \"2026-04-31T00:00:00Z\"}", "1:15", "expected a day from 1 to 30"},
        BadInput{"month_13", "{\"start_utc\": \"2026-13-01T00:00:00Z\"}", "1:15", "expected a month from 1 to 12"},
        BadInput{"year_0", "{\"start_utc\": \"0000-01-01T00:00:00Z\"}", "1:15", "expected a year from 1 to 9999"},
        BadInput{"hour_24", "{\"start_utc\": \"2026-01-01T24:00:00Z\"}", "1:15", "expected an hour from 0 to 23"},
        BadInput{"negative_hour", "{\"start_utc\": \"2026-01-01T-1:00:00Z\"}", "1:15", "UTC time"},
        BadInput{"negative_minute", "{\"start_utc\": \"2026-01-01T00:-1:00Z\"}", "1:15", "UTC time"},
        BadInput{"negative_second", "{\"start_utc\": \"2026-01-01T00:00:-1Z\"}", "1:15", "UTC time"},
        BadInput{"second_60", "{\"start_utc\": \"2026-01-01T00:00:60Z\"}", "1:15", "expected a second from 0 to 59"},
        // Drawn policies.
        BadInput{"fill_share_above_one", "{\"networks\": {\"admob\": {\"*\": {\"fill\": 1.5}}}}", "1:39",
                 "expected a share from 0 to 1"},
        BadInput{"shares_above_one", "{\"networks\": {\"admob\": {\"*\": {\"fill\": 0.6, \"never\": 0.5}}}}", "1:53",
                 "add up to 1 at most"},
        BadInput{"share_beside_answer", "{\"networks\": {\"admob\": {\"*\": {\"answer\": \"fill\", \"fill\": 0.5}}}}",
                 "1:57", "expected either \"answer\" or the shares"},
        BadInput{"latency_range_backwards",
                 "{\"networks\": {\"admob\": {\"*\": {\"latency\": {\"min\": 3, \"max\": 1}}}}}", "1:60",
                 "no shorter than \"min\""},
        BadInput{"latency_band_without_weight",
                 "{\"networks\": {\"admob\": {\"*\": {\"latency\": [{\"seconds\": 1}]}}}}", "1:43",
                 "expected a field \"weight\""},
        BadInput{"latency_band_zero_weight",
                 "{\"networks\": {\"admob\": {\"*\": {\"latency\": [{\"weight\": 0, \"seconds\": 1}]}}}}", "1:54",
                 "expected an integer from 1 to 1000000"},
        BadInput{"latency_text", "{\"networks\": {\"admob\": {\"*\": {\"latency\": \"slow\"}}}}", "1:42",
                 "expected seconds, {\"min\", \"max\"} or an array"},
        // Prices.
        BadInput{"ecpm_negative", "{\"networks\": {\"admob\": {\"*\": {\"ecpm\": -1}}}}", "1:39",
                 "expected a price of 0 to 100000 per thousand impressions"},
        BadInput{"ecpm_range_backwards", "{\"networks\": {\"admob\": {\"*\": {\"ecpm\": {\"min\": 9, \"max\": 1}}}}}",
                 "1:57", "expected a price no lower than \"min\""},
        BadInput{"ecpm_band_of_seconds",
                 "{\"networks\": {\"admob\": {\"*\": {\"ecpm\": [{\"weight\": 1, \"seconds\": 1}]}}}}", "1:65",
                 "unknown field \"seconds\""},
        // The mediation policies (docs/policies.md).
        BadInput{"policy_not_an_object", "{\"policies\": []}", "1:14", "at /policies: expected an object of policies"},
        BadInput{"policy_unknown_policy", "{\"policies\": {\"pace\": 3}}", "1:23",
                 "at /policies: unknown policy \"pace\"; expected one of: load_timeout_seconds, "
                 "interstitial_pacing_seconds, interstitials_per_session, one_reward_per_show"},
        BadInput{"policy_unknown_network", "{\"policies\": {\"load_timeout_seconds\": {\"nowhere\": 5}}}", "1:51",
                 "at /policies/load_timeout_seconds: unknown network \"nowhere\"; expected one of: *, adcolony"},
        BadInput{"policy_a_network_that_answers_at_once",
                 "{\"policies\": {\"load_timeout_seconds\": {\"zanth_ads\": 5}}}", "1:53",
                 "unknown network \"zanth_ads\""},
        BadInput{"policy_unknown_kind", "{\"policies\": {\"load_timeout_seconds\": {\"vungle\": {\"banner\": 6}}}}",
                 "1:61",
                 "at /policies/load_timeout_seconds/vungle: unknown ad kind \"banner\" of vungle; expected one "
                 "of: *, interstitial, rewarded"},
        BadInput{"policy_every_network_by_kind", "{\"policies\": {\"load_timeout_seconds\": {\"*\": {\"banner\": 6}}}}",
                 "1:56", "\"*\" takes a number of seconds"},
        BadInput{"policy_timeout_zero", "{\"policies\": {\"load_timeout_seconds\": {\"ogury\": 0}}}", "1:49",
                 "at /policies/load_timeout_seconds/ogury: expected a time above 0 seconds, at most 86400"},
        BadInput{"policy_timeout_text", "{\"policies\": {\"load_timeout_seconds\": {\"ogury\": \"5\"}}}", "1:49",
                 "expected a number, true or false, or an object"},
        BadInput{"policy_timeouts_without_networks", "{\"policies\": {\"load_timeout_seconds\": 5}}", "1:39",
                 "expected an object of networks"},
        BadInput{"policy_pacing_negative", "{\"policies\": {\"interstitial_pacing_seconds\": -1}}", "1:46",
                 "expected a time of 0 seconds or more"},
        BadInput{"policy_cap_zero", "{\"policies\": {\"interstitials_per_session\": 0}}", "1:44",
                 "expected an integer from 1 to"},
        BadInput{"policy_cap_fraction", "{\"policies\": {\"interstitials_per_session\": 2.5}}", "1:44",
                 "expected an integer from 1 to"},
        BadInput{"policy_one_reward_as_number", "{\"policies\": {\"one_reward_per_show\": 1}}", "1:38",
                 "expected true or false"},
        BadInput{"policy_name_with_a_dot", "{\"policies\": {\"load_timeout_seconds\": {\"og.ury\": 5}}}", "1:50",
                 "holds a '.'"},
        // An unknown key is named once, printable and cut.
        BadInput{"unknown_key_shown_once", "{\"networks\": {\"nowhere\": {}}}", "1:26",
                 "at /networks: unknown network \"nowhere\""},
        BadInput{"unknown_key_escaped_and_cut", "{\"\\u0001" + std::string(60, 'a') + "\": 1}", "1:72",
                 "at /: unknown field \"\\x01" + std::string(39, 'a') + "...\"; expected one of"}),
    [](const auto& info) { return std::string(info.param.label); });

// A template whose children nest `objects` deep, one object per line. Names
// hold brackets and quotes, which are text and do not nest.
std::string nested_children(int objects) {
    std::string text = "{\"game\": {\"templates\": [\n";
    // Opens every object but the last, each with an array of children left open. The name reads
    // [{" and a number, so a depth count that looked inside strings, or missed the escaped quote,
    // would go wrong.
    for (int i = 1; i < objects; ++i)
        text += "{\"name\": \"[{\\\"" + std::to_string(i) + "\", \"children\": [\n";
    text += "{\"name\": \"last\"}";
    // Closes one array and one object for each that the first loop opened; with a single object
    // neither loop runs.
    for (int i = 1; i < objects; ++i)
        text += "]}";
    // Closes the templates array, the game object and the root.
    return text + "]}}";
}

TEST(ScenarioNesting, SixtyFourLevelsAreReadAndTheSixtyFifthIsRefusedWhereItOpens) {
    // The root, "game" and "templates" are three levels; each object and its
    // "children" two more, the innermost object one.
    const Scenario s = parse_scenario(nested_children(31), "s.json", classes());
    // Follows the first child down from the only template. The count starts at 1 for that template
    // and grows with each step, so 31 means no object was lost on the way. The levels are 3 + 30 *
    // 2 + 1 = 64.
    const ObjectSpec* o = &s.templates.at(0);
    int depth = 1;
    for (; !o->children.empty(); ++depth)
        o = &o->children.front();
    EXPECT_EQ(depth, 31);
    EXPECT_EQ(o->name, "last");

    // One object more is enough: object k opens its children at level 2k + 3, which is 65 for k =
    // 31, before the last object is reached.
    const std::string text = nested_children(32);
    try {
        (void)parse_scenario(text, "s.json", classes());
        FAIL() << "accepted 65 levels";
    } catch (const ScenarioError& e) {
        // Level 65 is the "children" array of the 31st object, at the end of line 32.
        const std::size_t line_start = [&] {
            std::size_t at = 0;
            for (int line = 1; line < 32; ++line)
                at = text.find('\n', at) + 1;
            return at;
        }();
        // The bracket is the last character before the line end. Its offset from the line start is
        // one less than this difference, and columns count from 1, so the difference is its
        // column.
        const std::size_t column = text.find('\n', line_start) - line_start;
        // The whole message is compared here and not only its start, so nothing may follow it.
        EXPECT_EQ(std::string(e.what()),
                  "s.json:32:" + std::to_string(column) + ": nesting deeper than 64 levels of arrays and objects");
    }
}

// The accepting side of the refusals in the table: each number is the last one allowed, and one
// step further is an error there. The date is a real leap day at its last second, where the same
// day in 2025 and in 1900 is refused.
TEST(ScenarioValues, TheEdgesOfEachRangeAreAccepted) {
    const Scenario s = parse_scenario(R"({"seed": 18446744073709551615, "frame_rate": 1000,
        "screen": {"width": 1, "height": 100000}, "start_utc": "2024-02-29T23:59:59Z",
        "settings": {"low": -2147483648, "high": 2147483647}})",
                                      "s.json", classes());
    EXPECT_EQ(s.options.seed, UINT64_MAX);
    EXPECT_EQ(s.options.frame_rate, 1000);
    EXPECT_EQ(s.options.screen.width, 1);
    EXPECT_EQ(s.options.screen.height, 100000);
    EXPECT_EQ(s.options.start_utc_ticks, platform::ticks_of(2024, 2, 29, 23, 59, 59));
    EXPECT_EQ(s.settings.at("low"), INT32_MIN);
    EXPECT_EQ(s.settings.at("high"), INT32_MAX);
}

TEST(ScenarioValues, AChoiceFieldTakesTheValueItsNameStandsFor) {
    const Scenario s = parse_scenario(R"({"game": {"templates": [{"name": "x", "behaviours": [
        {"class": "Probe", "fields": {"shade": "light green"}}]}]}})",
                                      "s.json", classes());
    // The value is checked on a spawned object and not in the parsed scenario, so it has gone
    // through the template and into the member itself.
    const auto world = make_world(s, classes());
    const Probe* probe = world->find_behaviour<Probe>(world->spawn("x"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->shade, Probe::Shade::LightGreen);
}

class Files : public ::testing::Test {
protected:
    // The folder carries the process id, so test processes running side by side do not share
    // files. Each test makes it anew.
    Files() : dir(std::filesystem::temp_directory_path() / ("adrelay_readers_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir);
    }
    // Removes the folder with all that a test put in it, subfolders included.
    ~Files() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes with this statement, so a reader called next finds
        // the full text. An existing file of that name is replaced.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    std::filesystem::path dir;
};

// Calls `read` and returns the message of the ScenarioError it throws.
template <class F> std::string refusal(F read) {
    // Only ScenarioError is caught; anything else leaves the function and fails the test that
    // called it.
    try {
        read();
    } catch (const ScenarioError& e) {
        return e.what();
    }
    // Cannot be taken for a refusal, since the callers expect a message that starts with a path,
    // and it shows plainly in the failure output.
    return "(accepted)";
}

TEST_F(Files, ConfigurationErrorsNameTheFileLineAndColumn) {
    const struct {
        std::string text;
        const char* message; // after the file name
    } cases[] = {
        {"\n\n  [1]", ":3:3: at /: expected an object of identifier strings"},
        {"{\"AppID\":\n 5}", ":2:2: at /AppID: expected a string"},
        {"{\"AppID\": 1e400}", ":1:11: number out of range: 1e400"},
        {"{\"AppID\": ", ":1:11: malformed JSON"},
        {"{\"a\": " + std::string(64, '['), ":1:70: nesting deeper than 64"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file, so it must be read before the next one is written.
        const std::string path = write("c.json", c.text);
        const std::string message = refusal([&] { (void)load_configuration(path); });
        EXPECT_EQ(message.rfind(path + c.message, 0), 0u) << c.text << "\n" << message;
    }
}

TEST_F(Files, PathsTheSystemRefusesAreReportedByName) {
    // A folder with the name of a file: the path exists, yet there is no text to read from it.
    std::filesystem::create_directories(dir / "folder.json");
    // A name of 300 characters is longer than common file systems allow.
    const std::string too_long = (dir / std::string(300, 'x')).string();
    // Uses a plain file as if it were a folder, so the path cannot be followed to its end.
    const std::string in_a_file = write("file.json", "{}") + "/s.json";
    for (const std::string& path : {(dir / "folder.json").string(), too_long, in_a_file}) {
        const std::string scenario = refusal([&] { (void)load_scenario(path, classes()); });
        // Ends at the colon because the reason after it is the system's own wording, which differs
        // between platforms. Both readers must report the path in the same form.
        EXPECT_EQ(scenario.rfind(path + ": cannot read the file: ", 0), 0u) << scenario;
        const std::string config = refusal([&] { (void)load_configuration(path); });
        EXPECT_EQ(config.rfind(path + ": cannot read the file: ", 0), 0u) << config;
    }
}

TEST_F(Files, ARunWhoseSaveFailsGoesOnAndSaysSo) {
    // Ogury answers no fill, so the layer saves its hand-over counter at 3 s.
    const std::string path = write("s.json", R"({"run_seconds": 5, "settings_file": "missing/st.json",
        "networks": {"ogury": {"interstitial": {"answer": "no_fill", "latency": 1}}},
        "script": [{"at": 4, "action": "pause"}]})");
    // The settings path is relative, so it is taken from the scenario's folder. That folder has no
    // "missing" in it, and this is why the save fails.
    const auto world = run_scenario(load_scenario(path, classes()), classes());
    std::string trace;
    for (const auto& r : world->trace().records())
        trace += format_text(r) + "\n";
    // Joined to the save line below, so the failure has to come directly after the save it belongs
    // to and at the same time.
    const std::string failed = "3.000 log save failed: " + (dir / "missing/st.json").string() + ": ";
    EXPECT_NE(trace.find("3.000 save\n" + failed), std::string::npos) << trace;
    // The script's pause a second later shows that the failed save did not end the run.
    EXPECT_NE(trace.find("4.000 pause"), std::string::npos) << trace;
    EXPECT_EQ(world->settings_store().value("FBB"), 1); // kept in memory
}

TEST(ScenarioFile, UnreadableFileIsReported) {
    try {
        (void)load_scenario("/nonexistent/dir/s.json", all_classes());
        FAIL();
    } catch (const ScenarioError& e) {
        // Nothing was read, so no line or column stands between the path and the reason.
        EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/s.json: cannot read"), std::string::npos);
    }
}

TEST(ScenarioFile, PathsAreResolvedAgainstTheScenarioFolder) {
    const auto dir = std::filesystem::temp_directory_path() / "adrelay_scenario_paths";
    std::filesystem::create_directories(dir);
    // Neither of the two named files is written: loading only works out their paths and must not
    // need them to exist.
    std::ofstream(dir / "s.json") << R"({"config_file": "c.json", "settings_file": "st.json"})";
    const Scenario s = load_scenario((dir / "s.json").string(), all_classes());
    EXPECT_EQ(s.config_file, (dir / "c.json").string());
    EXPECT_EQ(s.settings_file, (dir / "st.json").string());
    std::filesystem::remove_all(dir);
}

// One line for each record, in trace order, each ended by a line break so that a search can span
// neighbouring lines. The cast is there to call trace() on a const world; the records are only
// read.
std::string trace_text(const World& world) {
    std::string out;
    for (const auto& r : const_cast<World&>(world).trace().records())
        out += format_text(r) + "\n";
    return out;
}

TEST(ScenarioRun, SameScenarioAndSeedGiveTheSameTraceByteForByte) {
    const Scenario s = parse_scenario(default_scenario_text(), "default", all_classes());
    RunOptions messages;
    // Messages are traced too, so a difference in the order of sends shows up even if the events
    // come out alike.
    messages.messages = true;
    // Both runs start from the same parsed scenario, so the first must leave nothing behind in it
    // that would change the second.
    const auto a = run_scenario(s, all_classes(), messages);
    const auto b = run_scenario(s, all_classes(), messages);
    // Two empty traces would also be equal, and the comparison would then prove nothing.
    EXPECT_FALSE(a->trace().records().empty());
    EXPECT_EQ(trace_text(*a), trace_text(*b));
}

// The run lasts 4 s and the quit comes at 3.5, so the bring at 3.75 is still within the run's
// length. Only the quit can be the reason that it leaves no line.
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
    // The sent message is seen by its effect: the object's method reports the event at the very
    // time the script gave.
    EXPECT_NE(text.find("3.000 event Ogury_Interstitial haveload"), std::string::npos) << text;
    EXPECT_NE(text.find("3.500 end"), std::string::npos) << text;
    // Nothing runs once the process has ended.
    EXPECT_EQ(text.find("3.750"), std::string::npos) << text;
}

} // namespace
} // namespace adrelay::sim
