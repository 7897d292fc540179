#include "adrelay/sim/trace.h"

#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

// A kept record's texts are the Trace's own: they outlive the strings they
// were made from and stay put while later records fill new chunks, also
// after a clear() reuses the room (a text longer than any chunk included).
TEST(Trace, KeptTextsOutliveTheirSourcesAndTheArenaGrowing) {
    Trace trace;
    for (const std::size_t big : {std::size_t{100}, std::size_t{20'000}}) {
        trace.clear();
        std::vector<std::string> wanted;
        for (int i = 0; i < 2000; ++i) {
            std::string subject = "object " + std::to_string(i);
            std::string details(i % 500 == 7 ? big : static_cast<std::size_t>(i % 40), static_cast<char>('a' + i % 26));
            trace.add(i * 1000, i % 3 == 0 ? "log" : "state", i % 5 == 0 ? "" : subject, details, i % 2);
            wanted.push_back(format_text(trace.records().back()));
            subject.assign(subject.size(), '#');
            details.assign(details.size(), '#');
        }
        ASSERT_EQ(trace.records().size(), wanted.size());
        for (std::size_t i = 0; i < wanted.size(); ++i)
            ASSERT_EQ(format_text(trace.records()[i]), wanted[i]) << "record " << i << ", big " << big;
    }
}

// Unkept records reach the sink as the caller's texts; nothing is kept.
TEST(Trace, WithoutKeepingTheSinkSeesTheCallersTexts) {
    Trace trace;
    trace.set_keep(false);
    const std::string details = "the caller's own text";
    const char* seen = nullptr;
    trace.set_sink([&seen](const TraceRecord& r) { seen = r.details.data(); });
    trace.add(0, "log", "", details, 0);
    EXPECT_EQ(seen, details.data());
    EXPECT_TRUE(trace.records().empty());
}

// A reader that says what it reads gets those kinds and, where it reads
// them, their details; the rest never reaches it. A kept trace keeps all.
TEST(Trace, AnInterestPassesOnlyWhatItsReaderReads) {
    const TraceInterest reads{{"sdk", "end"}, {"ad", "end"}};
    Trace trace;
    trace.set_keep(false);
    trace.set_interest(&reads);
    std::vector<std::string> seen;
    trace.set_sink([&seen](const TraceRecord& r) { seen.push_back(format_text(r)); });
    for (const char* kind : {"sdk", "ad", "end", "state", "s", "sdkx", "", "adx"})
        trace.add(1000, kind, "who", "what", 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"0.001 sdk who", "0.001 ad who what", "0.001 end who what"}));
    EXPECT_TRUE(trace.wants("sdk"));
    EXPECT_FALSE(trace.wants_details("sdk"));
    EXPECT_FALSE(trace.wants("state"));

    trace.set_keep(true);
    trace.add(0, "state", "who", "what", 0);
    EXPECT_EQ(trace.records().size(), 1u);
    EXPECT_TRUE(trace.wants_details("state"));
    // Two kinds the quick test cannot tell apart are refused when named.
    EXPECT_THROW((TraceInterest{{"scene", "sleep"}, {}}), std::invalid_argument);
}

// A reader is handed what its interest names, each by its kind's place
// there (a kind named twice by its first), and nothing is kept.
TEST(Trace, AReaderGetsEachKindByItsPlace) {
    const TraceInterest reads{{"sdk", "end"}, {"ad", "end"}};
    struct Reader final : TraceReader {
        std::vector<std::string> seen;
        void read(unsigned place, const TraceRecord& r) override {
            seen.push_back(std::to_string(place) + " " + format_text(r));
        }
    } reader;
    Trace trace;
    trace.set_reader(&reader, reads);
    for (const char* kind : {"sdk", "ad", "end", "state", "s", "adx"})
        trace.add(1000, kind, "who", "what", 0);
    EXPECT_EQ(reader.seen,
              (std::vector<std::string>{"1 0.001 sdk who", "3 0.001 ad who what", "2 0.001 end who what"}));
    EXPECT_TRUE(trace.records().empty());
    EXPECT_FALSE(trace.wants("state"));
    EXPECT_EQ(reads.place("state"), 0u);
}

TEST(Trace, SecondsRoundToTheMillisecond) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.000"},
        {499, "0.000"},
        {500, "0.001"},
        {999'499, "0.999"},
        {999'500, "1.000"},
        {5'238'000, "5.238"},
        {116'000'000, "116.000"},
        {-1'500, "-0.002"},
        {-400, "0.000"},
        {3'600'000'000'000, "3600000.000"},
    };
    for (const auto& [us, text] : cases) {
        EXPECT_EQ(format_seconds(us), text) << us;
        std::string out = "at ";
        append_seconds(us, out);
        EXPECT_EQ(out, std::string("at ") + text);
    }
}

// What a JSON line means, as a document: the written line must parse to it
// and read exactly as the document's own dump.
nlohmann::ordered_json document_of(const TraceRecord& r) {
    nlohmann::ordered_json j;
    j["t"] = format_seconds(r.time_us);
    j["time_us"] = r.time_us;
    j["kind"] = r.kind;
    j["subject"] = r.subject;
    j["details"] = r.details;
    if (r.depth != 0) j["depth"] = r.depth;
    return j;
}

TEST(TraceJson, EveryExampleScenarioWritesTheLinesADocumentWould) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(ADRELAY_SOURCE_DIR "/scenarios"))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    ASSERT_FALSE(files.empty());
    RunOptions options;
    options.messages = true; // nested records, with their depth
    std::size_t lines = 0;
    for (const auto& file : files) {
        const auto world = run_scenario(load_scenario(file.string(), all_classes()), all_classes(), options);
        std::string line;
        for (const TraceRecord& r : world->trace().records()) {
            line.clear();
            append_json(r, line);
            const nlohmann::ordered_json wanted = document_of(r);
            ASSERT_EQ(nlohmann::ordered_json::parse(line), wanted) << file << ": " << line;
            ASSERT_EQ(line, wanted.dump()) << file;
            ++lines;
        }
    }
    EXPECT_GT(lines, 1000u);
}

// Escapes as the JSON library writes them, and bytes that are not UTF-8 as
// U+FFFD, one for each maximal broken sequence, the byte that broke it read
// again on its own.
TEST(TraceJson, StringsAreEscapedAndBrokenUtf8Replaced) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain / text", "plain / text"},
        {"\"q\" \\ b", R"(\"q\" \\ b)"},
        {"\b\f\n\r\t", R"(\b\f\n\r\t)"},
        {std::string_view("\x00\x01\x1f\x7f", 4), "\\u0000\\u0001\\u001f\x7f"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                 // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                 // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // past U+10FFFF
        {"\xE2\x82"
         "A",
         "\xEF\xBF\xBD"
         "A"},                                    // cut short, then ASCII
        {"\xE2\x82\"", "\xEF\xBF\xBD\\\""},       // cut short by a quote
        {"end \xF0\x9F\x8E", "end \xEF\xBF\xBD"}, // cut short by the end
    };
    for (const auto& [text, written] : cases) {
        std::string out = "<";
        append_json_string(text, out);
        EXPECT_EQ(out, "<" + std::string(written))
            << nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    }
}

// Any bytes at all give a valid line, the one the JSON library writes with
// its replacing error handler; the record is never refused.
TEST(TraceJson, AnyBytesMakeTheLineTheJsonLibraryWrites) {
    std::mt19937 random(28);
    // Bytes around the edges of UTF-8's ranges, so that broken sequences
    // are common.
    const unsigned char alphabet[] = {0x00, 0x09, 0x1f, ' ',  '"',  '\\', 'a',  0x7f, 0x80, 0x8f, 0x90, 0x9f,
                                      0xa0, 0xbf, 0xc0, 0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
    for (int round = 0; round < 20'000; ++round) {
        std::string text(random() % 12, ' ');
        for (char& c : text)
            c = static_cast<char>(alphabet[random() % sizeof alphabet]);
        const TraceRecord r{round, "log", text, text, round % 3};
        const std::string line = format_json(r);
        const auto wanted =
            nlohmann::ordered_json(document_of(r)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        ASSERT_EQ(line, wanted) << nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    }
}

// Plain text is checked in blocks, the last one read overlapping: a byte to
// escape at any place of a text of any length up to a few blocks is seen.
TEST(TraceJson, OneByteToEscapeAnywhereInPlainText) {
    for (std::size_t size = 1; size <= 40; ++size)
        for (std::size_t at = 0; at < size; ++at)
            for (const char special : {'"', '\\', '\n', '\x01', '\xc3'}) {
                std::string text(size, 'a');
                text[at] = special;
                const TraceRecord r{7, "log", "subject", text, 0};
                ASSERT_EQ(format_json(r), nlohmann::ordered_json(document_of(r))
                                              .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                    << "size " << size << ", at " << at;
            }
    // Lines past the writer's stack room, plain and not.
    for (const std::size_t size : {400, 500, 2000})
        for (const bool plain : {true, false}) {
            std::string text(size, 'b');
            if (!plain) text[size / 2] = '"';
            const TraceRecord r{-1500, "log", "subject", text, 3};
            ASSERT_EQ(
                format_json(r),
                nlohmann::ordered_json(document_of(r)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
                << "size " << size << (plain ? ", plain" : "");
        }
}

} // namespace
} // namespace adrelay::sim
