// What a recording holds and how a bad one is refused.
#include "record_fixture.h"

#include "adrelay/platform/recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

namespace adrelay::testing {
namespace {

// A final newline adds no empty entry: "a\nb\n" gives two lines. joined() puts a newline after
// each line, so the two undo each other for a recording that ends in one.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// Only an InputError counts as a refusal; another exception passes through and fails the test.
// "(taken)" cannot match the path the callers look for.
std::string refusal(const std::string& path) {
    try {
        (void)sim::check_recording(path);
    } catch (const sim::InputError& e) {
        return e.what();
    }
    return "(taken)";
}

TEST(Recording, NoConfiguredIdentifierIsWrittenInClear) {
    const auto config = nlohmann::json::parse(read_text(ADRELAY_SOURCE_DIR "/config/sample.json"));
    for (const auto& entry : std::filesystem::directory_iterator(ADRELAY_SOURCE_DIR "/scenarios")) {
        if (entry.path().extension() != ".json") continue;
        const std::string recording = read_text(record_file(entry.path().string()).recording);
        // Every value of the sample configuration is searched for in every scenario's recording,
        // so the values must all be strings. A failure names the key, not the value.
        for (const auto& [key, value] : config.items())
            EXPECT_EQ(recording.find(value.get<std::string>()), std::string::npos)
                << key << " in the recording of " << entry.path().filename();
    }
}

TEST(Recording, AnIdentifierIsMaskedInWhateverTextItReaches) {
    // An SDK that echoes an identifier back in a callback's text.
    const RecordedRun run = record_text(R"({"run_seconds": 2, "script": [
        {"at": 1, "action": "deliver", "network": "applovin", "callback": "event",
         "args": {"text": "key 8951343 and 32684b27"}}]})",
                                        "echo");
    const std::string recording = read_text(run.recording);
    EXPECT_EQ(recording.find("8951343"), std::string::npos);
    EXPECT_EQ(recording.find("32684b27"), std::string::npos);
    // The mask keeps only the length and leaves the words around it, so the rest of the text stays
    // readable.
    EXPECT_NE(recording.find("key (7 characters) and (8 characters)"), std::string::npos) << recording;
}

TEST(Recording, BytesThatAreNotUtf8ComeBackAsTheyWere) {
    const std::string text = "x\xff\xfe\x01y\"";
    // The text is put into the parsed scenario by hand because JSON text must be valid UTF-8 and
    // could not carry these bytes. It also holds a control character and a quote, which need
    // escaping in the recording.
    sim::Scenario s = sim::parse_scenario(R"({"run_seconds": 2})", "bytes", sim::all_classes());
    sim::ScriptAction a;
    a.at_us = 1'000'000;
    a.action = "deliver";
    a.target = "applovin";
    a.name = "event";
    a.args = {{"text", text}};
    s.script.push_back(a);
    const RecordedRun run = record(s, "bytes");
    const Replayed again = replay(run.recording);
    EXPECT_FALSE(again.divergence);
    EXPECT_EQ(again.trace, run.trace);
}

TEST(Recording, AFullBufferCountsWhatItDrops) {
    struct Collect : platform::RecordSink {
        void write(std::string_view bytes) override { text += bytes; }
        std::string text;
    } sink;
    platform::Recorder recorder(sink, 256);
    for (int i = 0; i < 10; ++i)
        recorder.call({i, 1}, "admob", "request_interstitial");
    EXPECT_GT(recorder.dropped(), 0u);
    // Flushing empties the buffer, so the next call is taken again.
    recorder.flush();
    recorder.call({20, 2}, "admob", "show_interstitial");
    recorder.flush();
    const auto lines = lines_of(sink.text);
    // dropped() keeps its total after a flush. If 3 of the 10 calls were kept, there are 5 lines:
    // the 3 calls, a line with count 7 at index 3, and the later call. The notice thus stands
    // where the gap is.
    const auto kept = static_cast<int>(10 - recorder.dropped());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kept + 2));
    EXPECT_EQ(lines[static_cast<std::size_t>(kept)],
              "{\"k\":\"dropped\",\"count\":" + std::to_string(recorder.dropped()) + "}");
    EXPECT_EQ(lines.back(), R"({"k":"call","t":20,"s":2,"network":"admob","call":"show_interstitial"})");
}

TEST(Recording, ALineMadeMalformedIsRefusedWithItsPlace) {
    const auto lines = lines_of(read_text(record_file(ADRELAY_SOURCE_DIR "/scenarios/menu.json").recording));
    struct Case {
        std::string name, line, refusal;
    };
    // The first case is broken JSON. The others parse but break a rule of the format: a callback
    // the network does not have, text where a number belongs, a result outside the allowed
    // choices, and an unknown kind.
    const std::vector<Case> cases = {
        {"malformed", R"({"k":"call","t":1,)", ":5:"},
        {"unknown callback", R"({"k":"callback","t":0,"s":1,"network":"admob","name":"nope"})", ":5:"},
        {"argument outside its type",
         R"({"k":"callback","t":0,"s":1,"network":"ogury","name":"loaded","args":{"ad":"one"}})", ":5:"},
        {"choice outside its set",
         R"({"k":"callback","t":0,"s":1,"network":"zanth_ads","name":"show_result","args":{"result":"won"}})", ":5:"},
        {"unknown kind", R"({"k":"telemetry"})", ":5:"},
    };
    ASSERT_GE(lines.size(), 5u);
    for (const Case& c : cases) {
        std::vector<std::string> bad = lines;
        bad[4] = c.line;
        const std::string path = temp_path("bad.jsonl");
        write_text(path, joined(bad));
        const std::string why = refusal(path);
        EXPECT_TRUE(why.starts_with(path + c.refusal)) << c.name << ": " << why;
    }
}

TEST(Recording, ALastLineCutShortReplaysWhatCameBefore) {
    const RecordedRun run = record_file(ADRELAY_SOURCE_DIR "/scenarios/menu.json");
    std::string text = read_text(run.recording);
    text.resize(text.size() - 1);                                             // the newline
    // With "aa\nbbbbbb" the last newline is at 2 and the size is 9, so 2 + 1 + 7 / 2 = 6
    // characters stay: "aa\nbbb". The earlier lines remain whole, and the end record is the one
    // cut, hence has_end is false.
    text.resize(text.rfind('\n') + 1 + (text.size() - text.rfind('\n')) / 2); // half the last line
    const std::string path = temp_path("cut.jsonl");
    write_text(path, text);
    const sim::RecordingSummary summary = sim::check_recording(path);
    EXPECT_TRUE(summary.truncated);
    EXPECT_FALSE(summary.has_end);
    const Replayed again = replay(path);
    EXPECT_FALSE(again.divergence) << *again.divergence;
    // Searching from size - 2 steps over the final newline and finds the one before it, so the
    // replay's last line is left out of the comparison: "a\nb\n" is compared as "a".
    EXPECT_TRUE(run.trace.starts_with(again.trace.substr(0, again.trace.rfind('\n', again.trace.size() - 2))));
}

TEST(Recording, ANewerFormatIsRefusedWithTheVersionItNeeds) {
    std::vector<std::string> lines =
        lines_of(read_text(record_file(ADRELAY_SOURCE_DIR "/scenarios/menu.json").recording));
    // The text replaced is exactly 10 characters long, so the rest of the header stays as it was
    // and only the version can cause the refusal.
    lines[0].replace(lines[0].find("\"format\":1"), 10, "\"format\":7");
    const std::string path = temp_path("newer.jsonl");
    write_text(path, joined(lines));
    const std::string why = refusal(path);
    EXPECT_TRUE(why.starts_with(path + ":1:")) << why;
    EXPECT_NE(why.find("format 7"), std::string::npos) << why;
}

// Both files come from the source tree, so a change made to the writer and the reader alike, which
// a fresh recording would not reveal, still shows here.
TEST(Recording, TodaysFormatKeepsReading) {
    // Recorded in format 1; it must replay to its trace in every later
    // version of adrelay.
    const Replayed again = replay(ADRELAY_SOURCE_DIR "/tests/record/fixtures/menu-format1.jsonl");
    EXPECT_FALSE(again.divergence) << *again.divergence;
    expect_same_trace(read_text(ADRELAY_SOURCE_DIR "/tests/record/fixtures/menu-format1.trace"), again.trace);
}

TEST(Divergence, AnotherConfigurationStopsAtTheStartNamingTheLine) {
    const RecordedRun run = record_file(ADRELAY_SOURCE_DIR "/scenarios/default.json");
    auto config = nlohmann::json::parse(read_text(ADRELAY_SOURCE_DIR "/config/sample.json"));
    config["ZanthID"] = "1234567";
    const std::string path = temp_path("other.json");
    write_text(path, config.dump());
    sim::ReplayOptions options;
    options.config_file = path;
    const Replayed again = replay(run.recording, options);
    ASSERT_TRUE(again.divergence);
    EXPECT_TRUE(again.divergence->starts_with(run.recording + ":3: ")) << *again.divergence;
}

TEST(Divergence, AnotherSeedStopsAtTheFirstCallItChanges) {
    const RecordedRun run = record_file(ADRELAY_SOURCE_DIR "/scenarios/default.json");
    sim::ReplayOptions options;
    // Unlike another configuration, another seed is not refused at the start: the replay runs
    // until the new random choices lead to a call that differs from the recorded one.
    options.seed = 59;
    const Replayed again = replay(run.recording, options);
    ASSERT_TRUE(again.divergence);
    EXPECT_NE(again.divergence->find("replay differs at"), std::string::npos) << *again.divergence;
    EXPECT_NE(again.divergence->find("expected call"), std::string::npos) << *again.divergence;
}

TEST(Divergence, ACallTheRecordingDoesNotHoldIsNamed) {
    const RecordedRun run = record_file(ADRELAY_SOURCE_DIR "/scenarios/menu.json");
    std::vector<std::string> lines = lines_of(read_text(run.recording));
    std::size_t line = 0;
    // Zero doubles as "not found yet", which works because the first line is the header and never
    // a call.
    for (std::size_t i = 0; i < lines.size() && line == 0; ++i)
        if (lines[i].find("\"k\":\"call\"") != std::string::npos) line = i;
    // The searched text is 8 characters long, so the x goes in front of the call's name:
    // "show_interstitial" becomes "xshow_interstitial". The line still parses, so the fault
    // appears only when the replayed session makes the real call. The message counts lines from 1,
    // hence line + 1.
    const auto cut = lines[line].find("\"call\":\"") + 8;
    lines[line].insert(cut, "x");
    const std::string path = temp_path("changed.jsonl");
    write_text(path, joined(lines));
    const Replayed again = replay(path);
    ASSERT_TRUE(again.divergence);
    EXPECT_TRUE(again.divergence->starts_with(path + ":" + std::to_string(line + 1) + ": replay differs at"))
        << *again.divergence;
}

} // namespace
} // namespace adrelay::testing
