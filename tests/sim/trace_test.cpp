#include "adrelay/sim/trace.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace adrelay::sim
