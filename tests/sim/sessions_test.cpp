/*
 * Tests running one scenario as many sessions with differing seeds, and gathering the figures of
 * all of them. A scenario with drawn fills and latencies is swept, its figures become JSON text,
 * and the texts are compared across thread counts and between a whole run and its merged slices.
 * Other tests feed the observer records directly, or check the parts the sweep rests on:
 * quantiles, slice ranges and session seeds. Merges that must be refused and malformed reports
 * have to throw InputError with a text that names the file at fault.
 */
#include "adrelay/sim/runner.h"
#include "adrelay/sim/sessions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

// A start-up where each network fills only sometimes, after a drawn
// latency, and a waterfall run and a reward to count.
const char* const kDrawn = R"({
  "seed": 11,
  "run_seconds": 90,
  "networks": {
    "ogury": {"interstitial": {"fill": 0.3, "never": 0.1, "latency": {"min": 0.5, "max": 2}}},
    "admob": {"interstitial": {"fill": 0.6, "latency": [{"weight": 9, "min": 1, "max": 3}, {"weight": 1, "seconds": 60}]}},
    "zanth_ads": {"rewardedVideo": {"fill": 0.8, "latency": 20}}
  },
  "viewer": {"watch_seconds": 5},
  "script": [
    {"at": 20, "action": "bring", "template": "moreshow"},
    {"at": 70, "action": "bring", "template": "zanthadsshow"}
  ]
})";

Scenario drawn() { return parse_scenario(kDrawn, "drawn.json", all_classes()); }

// Runs slice k of m over n sessions and returns the report as text, so one string comparison
// covers every figure. The thread count goes into the run but not into the report's own fields, so
// texts for different counts can differ only through the figures.
std::string figures_of(const Scenario& s, std::uint64_t n, unsigned threads, std::uint64_t k = 1, std::uint64_t m = 1) {
    SessionsRun run;
    run.n = n;
    run.threads = threads;
    run.shard = k;
    run.shards = m;
    SessionsReport r;
    r.scenario_digest = "d";
    r.n = n;
    r.shards = m;
    r.slices = {k};
    r.figures = run_sessions(s, all_classes(), run);
    return to_json(r).dump();
}

TEST(Sessions, DrawnPoliciesSpreadTheFigures) {
    const auto j = nlohmann::json::parse(figures_of(drawn(), 60, 2));
    EXPECT_EQ(j["run"], 60);
    // Different seeds per session: neither every start-up nor every time alike.
    EXPECT_GT(j["startup_end"].size(), 1u) << j["startup_end"];
    EXPECT_GT(j["load_gone_ms"]["counts"].size(), 3u);
    EXPECT_LE(j["load_gone_ms"]["p50"].get<int>(), j["load_gone_ms"]["p90"].get<int>());
    EXPECT_LE(j["load_gone_ms"]["p99"].get<int>(), j["load_gone_ms"]["max"].get<int>());
}

TEST(Sessions, FiguresAreTheSameWhateverTheThreads) {
    const Scenario s = drawn();
    const std::string one = figures_of(s, 40, 1);
    // 64 threads for 40 sessions also covers having more threads than there is work for.
    for (unsigned t : {2u, 3u, 8u, 64u})
        EXPECT_EQ(figures_of(s, 40, t), one) << t << " threads";
}

TEST(Sessions, FourSlicesMergedAreTheWholeRun) {
    const Scenario s = drawn();
    const std::string whole = figures_of(s, 41, 3); // 41: slices of unequal size
    std::vector<SessionsReport> parts;
    std::vector<std::string> names;
    // Slices are made out of order, so the merge may not rely on the order of its input. Each one
    // passes through JSON text and back, so a figure lost on the way would show in the comparison
    // with the whole run.
    for (std::uint64_t k : {3u, 1u, 4u, 2u}) {
        names.push_back("part" + std::to_string(k) + ".json");
        parts.push_back(report_from_json(figures_of(s, 41, 2, k, 4), names.back()));
    }
    EXPECT_EQ(to_json(merge_reports(parts, names)).dump(), whole);

    // Three of four: a partial report, which says which slices it holds.
    parts.pop_back();
    // Slice 2 was added last, so it is the one removed from both lists. What is left was merged as
    // 3, 1, 4 but has to be listed in ascending order.
    names.pop_back();
    const auto partial = to_json(merge_reports(parts, names));
    EXPECT_EQ(partial["shard"]["slices"], nlohmann::json({1, 3, 4}));
}

TEST(Sessions, OnlyDisjointSlicesOfOneSweepMerge) {
    const Scenario s = drawn();
    // The two altered copies each change one field and still hold slice 1, so their errors must
    // name the seed or the slicing, not the repeated slice.
    const SessionsReport a = report_from_json(figures_of(s, 8, 1, 1, 2), "a.json");
    SessionsReport other_seed = a;
    other_seed.seed = 2;
    SessionsReport other_slicing = a;
    other_slicing.shards = 3;
    const struct {
        const char* label;
        SessionsReport second;
        const char* expected;
    } cases[] = {
        {"same slice twice", a, "b.json: slice 1 of 2 is merged twice"},
        {"another seed", other_seed, "b.json: the seed differs from that of a.json"},
        {"another slicing", other_slicing, "the number of slices differs"},
    };
    for (const auto& c : cases) {
        try {
            (void)merge_reports({a, c.second}, {"a.json", "b.json"});
            ADD_FAILURE() << c.label << ": merged";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.label << ": " << e.what();
        }
    }
}

// A sweep builds only the records its observer reads, and hands them over
// by their kinds' places: what the observer reads so is what it reads off
// the whole trace, in every example scenario and with the policies' records
// too.
TEST(Sessions, TheObserverReadsTheSameOffTheRecordsItAsksFor) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(ADRELAY_SOURCE_DIR "/scenarios"))
        files.push_back(entry.path());
    // Without this, an empty folder would let the loops below pass having compared nothing.
    ASSERT_GT(files.size(), 5u);
    for (const auto& file : files) {
        const auto prepared = prepare(load_scenario(file.string(), all_classes()));
        for (std::uint64_t seed : {1, 2, 3}) {
            // Runs one seed with the observer attached as the sweep's reader or as a plain sink,
            // and returns its figures and named values as one text. Neither way keeps the records,
            // so the observer has to take what it needs as they arrive.
            const auto values = [&](bool as_a_sweep) {
                SessionObserver observer;
                RunOptions options;
                options.seed = seed;
                options.keep_records = false;
                if (as_a_sweep) {
                    options.interest = &SessionObserver::interest();
                    options.reader = &observer;
                } else {
                    options.sink = [&observer](const TraceRecord& r) { observer.see(r); };
                }
                const auto world = run_scenario(prepared, all_classes(), options);
                observer.stopped_at(world->now_us());
                std::vector<SessionValue> out;
                observer.values(out);
                SessionsReport report;
                observer.finish(report.figures);
                std::string text = to_json(report).dump();
                for (const SessionValue& v : out)
                    text += "\n" + v.name + "=" + std::to_string(v.value);
                return text;
            };
            EXPECT_EQ(values(true), values(false)) << file << " seed " << seed;
        }
    }
}

// A find goes to the network of the latest call or callback, whatever the
// length of its name (short names are copied in place a few bytes at a
// time, long ones not), also after a longer or a shorter one.
TEST(SessionObserver, AFindGoesToTheLatestActorShortOrLong) {
    SessionObserver observer;
    const auto see = [&observer](std::string_view kind, std::string_view subject) {
        observer.see(TraceRecord{0, kind, subject, {}, 0});
    };
    std::map<std::string, std::uint64_t> expected;
    // Lengths differ, so every name is distinct: size 3 gives "def", size 4 "efgh". The sizes go
    // from 40 to 1 and from 33 to 6, so letters left over from a longer name would show.
    for (const std::size_t size : {40, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 6}) {
        std::string name;
        for (std::size_t i = 0; i < size; ++i)
            name += static_cast<char>('a' + (size + i) % 26);
        see(size % 2 == 0 ? "sdk" : "callback", name);
        see("create", "more game");
        see("state", "other");
        see("create", "more game");
        // Two finds, because the "state" record between them must not take over as the latest
        // actor. The name dies with this pass of the loop while the figures are read after it, so
        // the observer needs a copy of its own.
        expected[name] += 2;
    }
    SessionFigures f;
    observer.finish(f);
    EXPECT_EQ(f.waterfall_finds, expected);
}

TEST(Sessions, ABadReportIsNamedWithItsPosition) {
    try {
        (void)report_from_json("{\"scenario\": \"d\", \"seed\": 1,\n \"sessions\": -3}", "r.json");
        FAIL();
    } catch (const InputError& e) {
        // Column 14 is the minus sign: a space, the ten characters of the quoted key, a colon and
        // a space come before it.
        EXPECT_EQ(std::string(e.what()).rfind("r.json:2:14: at /sessions: expected a count", 0), 0u) << e.what();
    }
}

TEST(SessionFigures, QuantilesAreNearestRankOverExactCounts) {
    MillisHistogram h;
    // An empty histogram answers -1, which no recorded duration here can be mistaken for.
    EXPECT_EQ(h.quantile(0.5), -1);
    for (std::int64_t ms = 1; ms <= 100; ++ms)
        h.add(ms);
    const struct {
        double q;
        // The rank is q times the count, rounded up: 0.001 of 100 values is 0.1, so rank 1 and the
        // value 1.
        std::int64_t expected;
    } cases[] = {{0.5, 50}, {0.9, 90}, {0.99, 99}, {1.0, 100}, {0.001, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(h.quantile(c.q), c.expected) << c.q;
    MillisHistogram one;
    one.add(7);
    EXPECT_EQ(one.quantile(0.99), 7);
}

TEST(SessionFigures, SlicesCoverEveryIndexOnce) {
    for (std::uint64_t n : {0u, 1u, 5u, 41u, 1000u})
        for (std::uint64_t m : {1u, 2u, 4u, 7u, 13u}) {
            // The index the next slice must begin at. Slices count from 1 and exclude their end,
            // so each begins where the last ended, and the final end must be n. With 5 sessions in
            // 7 slices some are empty, which is why begin may equal end.
            std::uint64_t expect = 0;
            for (std::uint64_t k = 1; k <= m; ++k) {
                const IndexRange r = shard_range(n, k, m);
                EXPECT_EQ(r.begin, expect) << n << " " << k << "/" << m;
                EXPECT_LE(r.begin, r.end);
                expect = r.end;
            }
            EXPECT_EQ(expect, n);
        }
}

// A seed depends on both the sweep's seed and the session's index, and on nothing else, so a
// session can be repeated in another slice or thread.
TEST(SessionFigures, SessionSeedsDiffer) {
    EXPECT_NE(session_seed(1, 0), session_seed(1, 1));
    EXPECT_NE(session_seed(1, 0), session_seed(2, 0));
    EXPECT_EQ(session_seed(9, 4), session_seed(9, 4));
}

} // namespace
} // namespace adrelay::sim
