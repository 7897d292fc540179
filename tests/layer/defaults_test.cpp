// Policies are off by default: every scenario of scenarios/ runs to the same
// trace, byte for byte, without a "policies" field and with an empty one, and
// the built-in session's is its golden trace.
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace adrelay::testing {
namespace {

// A file that can't be opened gives an empty string, not an error; for a scenario the JSON parser
// then throws on the empty text.
std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string trace_of(const std::string& text, const std::string& source) {
    sim::RunOptions options;
    options.messages = true;
    const auto world =
        sim::run_scenario(sim::parse_scenario(text, source, sim::all_classes()), sim::all_classes(), options);
    std::string out;
    for (const auto& r : world->trace().records())
        out += sim::format_text(r) + "\n";
    return out;
}

std::vector<std::string> scenario_files() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(std::string(ADRELAY_SOURCE_DIR) + "/scenarios"))
        if (e.path().extension() == ".json") out.push_back(e.path().filename().string());
    // Directory order is unspecified, so sorting keeps the order of the test cases stable.
    std::sort(out.begin(), out.end());
    return out;
}

class Defaults : public ::testing::TestWithParam<std::string> {};

TEST_P(Defaults, NoPoliciesAndAnEmptyPoliciesObjectGiveTheSameTrace) {
    const std::string path = std::string(ADRELAY_SOURCE_DIR) + "/scenarios/" + GetParam();
    nlohmann::ordered_json scenario = nlohmann::ordered_json::parse(text_of(path));
    // Erasing an absent key does nothing, so scenarios without the field pass through here too.
    // Both runs take the re-dumped JSON, so the field is the only difference between their inputs.
    scenario.erase("policies");
    const std::string without = trace_of(scenario.dump(), path);
    scenario["policies"] = nlohmann::ordered_json::object();
    EXPECT_EQ(trace_of(scenario.dump(), path), without);
    // Only this scenario is compared with a stored trace; the others are only compared with
    // themselves.
    if (GetParam() == "default.json") {
        EXPECT_EQ(without, text_of(std::string(ADRELAY_GOLDEN_DIR) + "/default.trace"));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Defaults, ::testing::ValuesIn(scenario_files()), [](const auto& info) {
    // Cuts the five characters of ".json", then turns dashes into underscores, because GoogleTest
    // accepts only letters, digits and underscores here: "a-b.json" becomes "a_b". Names that
    // differ only in dash and underscore would collide.
    std::string name = info.param.substr(0, info.param.size() - 5);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

} // namespace
} // namespace adrelay::testing
