// Every ```json block of the documentation, fed to what it illustrates, so an
// example cannot drift from the readers.
//
// A block is read by its shape: an object with "name" is a scene object; any
// other object is a scenario; object members without their braces are part of
// a scenario; JSON Lines records with "time_us" are trace records, which the
// trace writes back as they stand. A word after `json` on the fence says what
// it is instead: `configuration` (the identifier configuration), `sessions`
// (what `sessions --json` writes and `merge` reads) or `output` (any other
// output: it only has to be JSON, one value or one per line).
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/sessions.h"
#include "adrelay/sim/trace.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

using nlohmann::json;

struct Block {
    std::string where; // "docs/scenario.md:40", the fence's line
    std::string marker;
    std::string text;
};

std::vector<Block> json_blocks(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> files{root / "README.md"};
    for (const auto& entry : std::filesystem::directory_iterator(root / "docs"))
        if (entry.path().extension() == ".md") files.push_back(entry.path());
    std::vector<Block> blocks;
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file);
        std::string line;
        int number = 0;
        Block* open = nullptr;
        while (std::getline(in, line)) {
            ++number;
            if (open != nullptr) {
                if (line.starts_with("```"))
                    open = nullptr;
                else
                    open->text += line + "\n";
            } else if (line.starts_with("```json")) {
                std::string marker = line.substr(7);
                marker.erase(0, marker.find_first_not_of(' '));
                blocks.push_back(
                    {std::filesystem::relative(file, root).string() + ":" + std::to_string(number), marker, ""});
                open = &blocks.back();
            }
        }
        EXPECT_EQ(open, nullptr) << file << ": a ```json block is never closed";
    }
    return blocks;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Each line a record as the trace's JSON Lines form writes it.
void check_trace_lines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const json j = json::parse(line);
        const std::string kind = j.at("kind"), subject = j.at("subject"), details = j.at("details");
        const TraceRecord r{j.at("time_us"), kind, subject, details, j.value("depth", 0)};
        EXPECT_EQ(format_json(r), line) << "the trace writes this record otherwise";
    }
}

void read_block(const Block& b) {
    const std::string source = b.where + " (documentation example)";
    if (b.marker == "configuration") {
        (void)parse_configuration(b.text, source);
        return;
    }
    if (b.marker == "sessions") {
        (void)report_from_json(b.text, source);
        return;
    }
    if (b.marker == "output") {
        if (json::accept(b.text)) return;
        for (const std::string& line : lines_of(b.text))
            EXPECT_TRUE(json::accept(line)) << "not JSON: " << line;
        return;
    }
    ASSERT_EQ(b.marker, "") << "unknown kind of example; known: configuration, sessions, output";

    const std::vector<std::string> lines = lines_of(b.text);
    if (!lines.empty() && std::all_of(lines.begin(), lines.end(), [](const std::string& l) {
            return json::accept(l) && json::parse(l).contains("time_us");
        })) {
        check_trace_lines(lines);
        return;
    }
    if (!json::accept(b.text)) {
        // Members of a scenario, shown without the braces around them.
        (void)parse_scenario("{\n" + b.text + "}\n", source, all_classes());
        return;
    }
    const json j = json::parse(b.text);
    ASSERT_TRUE(j.is_object()) << "an example is an object, object members, or JSON Lines";
    if (j.contains("name")) {
        json scenario;
        scenario["game"]["scenes"] = json::array({{{"name", "Docs"}, {"objects", json::array({j})}}});
        (void)parse_scenario(scenario.dump(), source, all_classes());
    } else {
        (void)parse_scenario(b.text, source, all_classes());
    }
}

TEST(DocExamples, EveryJsonBlockIsReadByWhatItIllustrates) {
    const std::vector<Block> blocks = json_blocks(ADRELAY_SOURCE_DIR);
    ASSERT_FALSE(blocks.empty()) << "no ```json block under " << ADRELAY_SOURCE_DIR;
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.where);
        try {
            read_block(b);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

} // namespace
} // namespace adrelay::sim
