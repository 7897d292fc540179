#include "adrelay/sim/compare.h"
#include "adrelay/sim/json_input.h"
#include "adrelay/sim/random.h"
#include "adrelay/sim/runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

constexpr double kNever = std::numeric_limits<double>::quiet_NaN();

double exponential(Random& r) { return -std::log(1.0 - r.unit()); }

// Pairs of sessions with a known difference: b is a plus 0.3 for a share
// `same` of the sessions and a fresh draw plus 0.3 for the rest, so both
// are exponential, b shifted by 0.3. `never`: the shares of a and b with no
// value (0.2 and 0.3, as correlated).
struct Pairs {
    std::vector<double> a, b;
};
Pairs known_pairs(std::uint64_t seed, std::size_t n, bool never, double same = 0.5) {
    Random r(seed);
    Pairs p;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = exponential(r);
        const bool paired = r.unit() < same;
        const double b = (paired ? a : exponential(r)) + 0.3;
        bool a_never = false, b_never = false;
        if (never) {
            a_never = r.unit() < 0.2;
            b_never = paired ? (a_never ? r.unit() < 0.9 : r.unit() < 0.15) : r.unit() < 0.3;
        }
        p.a.push_back(a_never ? kNever : a);
        p.b.push_back(b_never ? kNever : b);
    }
    return p;
}

bool covers(const std::optional<Interval>& i, double truth) { return i && i->low <= truth && truth <= i->high; }

TEST(Intervals, NormalIntervalsOfMeansCoverTheTrueDifference) {
    // The unpaired interval ignores what the sessions share, so it is
    // honest only where they share nothing.
    for (const bool never : {false, true})
        for (const bool paired : {true, false}) {
            constexpr int kReps = 1000;
            int covered = 0;
            for (int rep = 0; rep < kReps; ++rep) {
                const Pairs p = known_pairs(100 + rep, 200, never, paired ? 0.5 : 0.0);
                covered += covers(mean_interval(p.a, p.b, paired), 0.3) ? 1 : 0;
            }
            // 95 % of 1000: 950, give or take 7 for one standard deviation.
            EXPECT_NEAR(covered / double(kReps), 0.95, 0.025) << "never " << never << ", paired " << paired;
        }
}

TEST(Intervals, BootstrapIntervalsCoverTheTrueDifference) {
    const std::vector<Statistic> stats = {
        {Statistic::Quantile, 0.5}, {Statistic::Quantile, 0.9}, {Statistic::NeverShare, 0}};
    const double truth[] = {0.3, 0.3, 0.1};
    constexpr int kReps = 200;
    int covered[3] = {};
    for (int rep = 0; rep < kReps; ++rep) {
        const Pairs p = known_pairs(5000 + rep, 300, true);
        const auto intervals = bootstrap_intervals(p.a, p.b, stats, true, 4);
        for (std::size_t s = 0; s < stats.size(); ++s)
            covered[s] += covers(intervals[s], truth[s]) ? 1 : 0;
    }
    // 95 % of 200: 190, give or take 3 for one standard deviation.
    for (std::size_t s = 0; s < stats.size(); ++s)
        EXPECT_NEAR(covered[s] / double(kReps), 0.95, 0.045) << "statistic " << s;
}

TEST(Intervals, PairingNarrowsTheIntervalOfTheSameData) {
    const Pairs p = known_pairs(7, 400, true);
    const auto width = [](const std::optional<Interval>& i) { return i->high - i->low; };
    EXPECT_LT(width(mean_interval(p.a, p.b, true)), 0.8 * width(mean_interval(p.a, p.b, false)));
    const std::vector<Statistic> median = {{Statistic::Quantile, 0.5}};
    EXPECT_LT(width(bootstrap_intervals(p.a, p.b, median, true, 2)[0]),
              0.8 * width(bootstrap_intervals(p.a, p.b, median, false, 2)[0]));
}

TEST(Intervals, EdgeCases) {
    const std::vector<double> same = {1, 5, 2, kNever, 3};
    const std::vector<Statistic> median = {{Statistic::Quantile, 0.5}};
    // Identical sessions: every difference is 0, and so is the interval.
    const auto i = mean_interval(same, same, true);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->low, 0);
    EXPECT_EQ(i->high, 0);
    EXPECT_FALSE(i->excludes_zero());
    const auto b = bootstrap_intervals(same, same, median, true, 3)[0];
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->excludes_zero());
    // The same shift in every session: an interval of no width, away from 0.
    const auto shifted = mean_interval({1, 2, 3}, {2, 3, 4}, true);
    EXPECT_DOUBLE_EQ(shifted->low, 1);
    EXPECT_TRUE(shifted->excludes_zero());
    // Nothing to compare.
    EXPECT_FALSE(mean_interval({1}, {2}, true));
    EXPECT_FALSE(mean_interval({kNever, kNever}, {1, 2}, true));
    EXPECT_FALSE(bootstrap_intervals({kNever, kNever}, {1, 2}, median, true, 1)[0]);
    // Nearest-rank statistics, as the sessions report gives them.
    EXPECT_EQ(quantile_of({4, kNever, 1, 3, 2}, 0.5), 2);
    EXPECT_EQ(quantile_of({4, kNever, 1, 3, 2}, 0.99), 4);
    EXPECT_DOUBLE_EQ(never_share_of({4, kNever, 1, 3}), 0.25);
    EXPECT_DOUBLE_EQ(mean_of({4, kNever, 2}), 3);
}

TEST(Intervals, TheBootstrapIsTheSameOnEveryNumberOfThreads) {
    const Pairs p = known_pairs(3, 150, true);
    const std::vector<Statistic> stats = {{Statistic::Quantile, 0.99}, {Statistic::NeverShare, 0}};
    const auto one = bootstrap_intervals(p.a, p.b, stats, true, 1);
    for (unsigned t : {2u, 7u}) {
        const auto many = bootstrap_intervals(p.a, p.b, stats, true, t);
        for (std::size_t s = 0; s < stats.size(); ++s) {
            EXPECT_EQ(one[s]->low, many[s]->low) << t;
            EXPECT_EQ(one[s]->high, many[s]->high) << t;
        }
    }
}

// --- sweeps ---

// The default scenario with some of it changed.
Scenario default_with(const std::function<void(nlohmann::json&)>& change) {
    nlohmann::json j = nlohmann::json::parse(default_scenario_text());
    change(j);
    return parse_scenario(j.dump(), "changed.json", all_classes());
}

Samples sweep(const Scenario& s, std::uint64_t n, unsigned threads = 6, std::uint64_t k = 1, std::uint64_t m = 1) {
    SessionsRun run;
    run.n = n;
    run.threads = threads;
    run.shard = k;
    run.shards = m;
    run.keyed_draws = true;
    return run_samples(s, all_classes(), run);
}

const Figure& named(const std::vector<Figure>& figures, const std::string& name) {
    for (const Figure& f : figures)
        if (f.name == name) return f;
    throw std::runtime_error("no figure " + name);
}

TEST(Compare, KeyedDrawsKeepOtherNetworksAnswersWhenOneChanges) {
    // Under keyed draws the k-th request of a network and kind meets the
    // same answer whatever other networks were asked in between.
    const auto answers = [](bool admob_first) {
        platform::ClassRegistry classes;
        WorldOptions options;
        options.keyed_draws = true;
        options.seed = 42;
        World world(classes, GameSpec{}, options);
        AdPolicy drawn;
        drawn.fill_share = 0.5;
        drawn.latencies = {{1, 100, 5000}};
        std::vector<double> out;
        for (int i = 0; i < 5; ++i) {
            if (admob_first) (void)world.fakes().draw(drawn, "admob", "interstitial");
            const auto o = world.fakes().draw(drawn, "ogury", "interstitial");
            out.push_back(o.latency + (o.answer == AdPolicy::Answer::Fill ? 1000 : 0));
        }
        return out;
    };
    EXPECT_EQ(answers(true), answers(false));
}

TEST(Compare, AScenarioAgainstItselfMarksNothing) {
    const Scenario s = default_with([](nlohmann::json&) {});
    const Samples a = sweep(s, 120);
    const std::vector<Figure> figures = compare_figures(a, sweep(s, 120), 4);
    EXPECT_GT(figures.size(), 10u);
    for (const Figure& f : figures) {
        EXPECT_FALSE(f.significant) << f.name;
        EXPECT_EQ(f.difference.value_or(0), 0) << f.name;
    }
}

TEST(Compare, ASilentNetworkDelaysTheFirstInterstitial) {
    const Scenario a = default_with([](nlohmann::json&) {});
    const Scenario b = default_with([](nlohmann::json& j) {
        j["networks"]["admob"]["interstitial"] = {{"answer", "never"}};
    });
    const std::vector<Figure> figures = compare_figures(sweep(a, 300), sweep(b, 300), 4);
    for (const char* name : {"first_interstitial_ms.mean", "first_interstitial_ms.p50"}) {
        const Figure& f = named(figures, name);
        EXPECT_TRUE(f.significant) << name;
        EXPECT_GT(f.ci95->low, 0) << name; // later, not earlier
    }
    EXPECT_LT(named(figures, "impressions.admob").ci95->high, 0);
}

TEST(Compare, PairingNarrowsTheIntervalsOfSimulatedSessions) {
    // AdMob filling more often: a pair differs only where AdMob's answer
    // does, so the pairs share most of their luck.
    const Scenario a = default_with([](nlohmann::json&) {});
    const Scenario b = default_with([](nlohmann::json& j) { j["networks"]["admob"]["interstitial"]["fill"] = 0.85; });
    const std::vector<double> fa = sweep(a, 300).columns.at("first_interstitial_ms").values;
    const std::vector<double> fb = sweep(b, 300).columns.at("first_interstitial_ms").values;
    const auto width = [](const std::optional<Interval>& i) { return i->high - i->low; };
    EXPECT_LT(width(mean_interval(fa, fb, true)), 0.6 * width(mean_interval(fa, fb, false)));
    const std::vector<Statistic> median = {{Statistic::Quantile, 0.5}};
    EXPECT_LT(width(bootstrap_intervals(fa, fb, median, true, 4)[0]),
              0.6 * width(bootstrap_intervals(fa, fb, median, false, 4)[0]));
}

TEST(Compare, AnAaComparisonUnderAnotherSeedMarksAboutOneFigureInTwenty) {
    // Two hundred comparisons of the default scenario with itself under
    // another seed, each seed's sweep compared with the next seed's: every
    // difference is chance, so a 95 % interval should exclude 0 about one
    // time in twenty, figure by figure.
    constexpr int kComparisons = 200;
    std::map<std::string, int> marked;
    int all = 0, all_marked = 0;
    const auto seeded = [](int seed) {
        return sweep(default_with([&](nlohmann::json& j) { j["seed"] = 1000 + seed; }), 100, 8);
    };
    Samples previous = seeded(0);
    for (int c = 0; c < kComparisons; ++c) {
        Samples next = seeded(c + 1);
        for (const Figure& f : compare_figures(previous, next, 8)) {
            // A figure whose sessions never vary cannot be marked; it says nothing.
            if (f.name == "first_interstitial_ms.never" || f.name.find("appbrain") != std::string::npos) continue;
            marked[f.name] += f.significant ? 1 : 0;
            ++all;
            all_marked += f.significant ? 1 : 0;
        }
        previous = std::move(next);
    }
    // About 5 %: with 200 comparisons a figure is marked 10 times, give or
    // take 3; over all figures together the rate is held tighter.
    EXPECT_NEAR(all_marked / double(all), 0.05, 0.015);
    for (const auto& [name, m] : marked)
        EXPECT_LE(m, 24) << name << " marked in " << m << " of " << kComparisons;
}

TEST(Compare, ThePoliciesFiguresArePairedToo) {
    // Ogury late one time in five, priced ads; B adds a 5 s load time-out
    // on Ogury.
    const auto late = [](bool timeout) {
        return default_with([timeout](nlohmann::json& j) {
            j["networks"]["ogury"]["interstitial"]["latency"] = {{{"weight", 4}, {"min", 0.5}, {"max", 2.5}},
                                                                 {{"weight", 1}, {"min", 20}, {"max", 60}}};
            j["networks"]["ogury"]["interstitial"]["ecpm"] = {{"min", 4}, {"max", 9}};
            j["networks"]["admob"]["interstitial"]["ecpm"] = 12.5;
            if (timeout) j["policies"] = {{"load_timeout_seconds", {{"ogury", 5}}}};
        });
    };
    const std::vector<Figure> figures = compare_figures(sweep(late(false), 200), sweep(late(true), 200), 4);
    EXPECT_GT(named(figures, "timeouts.ogury").ci95->low, 0);
    EXPECT_LT(named(figures, "first_interstitial_ms.mean").ci95->high, 0); // earlier
    for (const char* name : {"revenue.mean", "revenue.p50", "revenue.p90", "revenue.p99", "revenue.admob"})
        EXPECT_TRUE(named(figures, name).a) << name;
}

TEST(Compare, FiguresAreTheSameForAnyThreadsAndSlices) {
    const Scenario a = default_with([](nlohmann::json&) {});
    const Scenario b = default_with([](nlohmann::json& j) { j["networks"]["ogury"]["interstitial"]["fill"] = 0.9; });
    const auto json_of = [](const Samples& x, const Samples& y) {
        ComparisonReport r;
        r.n = x.sessions;
        r.slices.push_back({1, x, y});
        return to_json(r, compare_figures(x, y, 3)).dump();
    };
    const std::string whole = json_of(sweep(a, 41, 1), sweep(b, 41, 1));
    EXPECT_EQ(json_of(sweep(a, 41, 5), sweep(b, 41, 7)), whole);

    // Four slices, each through its JSON, merged in another order.
    std::vector<ComparisonReport> parts;
    std::vector<std::string> names;
    for (std::uint64_t k : {2u, 4u, 1u, 3u}) {
        ComparisonReport r;
        r.n = 41;
        r.shards = 4;
        r.slices.push_back({k, sweep(a, 41, 2, k, 4), sweep(b, 41, 2, k, 4)});
        names.push_back("part" + std::to_string(k));
        const std::vector<Figure> figures = compare_figures(r.slices[0].a, r.slices[0].b, 1);
        parts.push_back(comparison_from_json(to_json(r, figures).dump(), names.back()));
    }
    const ComparisonReport merged = merge_comparisons(parts, names);
    EXPECT_EQ(to_json(merged, compare_figures(merged.joined_a(), merged.joined_b(), 2)).dump(), whole);
}

TEST(Compare, SamplesAgreeWithTheSessionsFigures) {
    const Scenario s = default_with([](nlohmann::json&) {});
    SessionsRun run;
    run.n = 60;
    run.threads = 3;
    SessionFigures figures;
    const Samples samples = run_samples(s, all_classes(), run, &figures);
    EXPECT_EQ(nlohmann::json(to_json(SessionsReport{"d", 1, 60, 1, {1}, figures})),
              nlohmann::json(to_json(SessionsReport{"d", 1, 60, 1, {1}, run_sessions(s, all_classes(), run)})));
    const std::vector<double>& first = samples.columns.at("first_interstitial_ms").values;
    for (const double q : {0.5, 0.9, 0.99})
        EXPECT_EQ(quantile_of(first, q), static_cast<double>(figures.first_interstitial.quantile(q))) << q;
    double finds = 0;
    for (const double v : samples.columns.at("waterfall_finds.admob").values)
        finds += v;
    EXPECT_EQ(finds, static_cast<double>(figures.waterfall_finds.at("admob")));
}

TEST(Compare, OnlySlicesOfOneComparisonMerge) {
    const Scenario s = default_with([](nlohmann::json&) {});
    ComparisonReport part;
    part.n = 8;
    part.shards = 2;
    part.slices.push_back({1, sweep(s, 8, 1, 1, 2), sweep(s, 8, 1, 1, 2)});
    ComparisonReport other_b = part;
    other_b.b.seed = 9;
    const struct {
        const char* label;
        ComparisonReport second;
        const char* expected;
    } cases[] = {
        {"same slice twice", part, "b.json: slice 1 of 2 is merged twice"},
        {"another B", other_b, "b.json: scenario B differs from that of a.json"},
    };
    for (const auto& c : cases) {
        try {
            (void)merge_comparisons({part, c.second}, {"a.json", "b.json"});
            ADD_FAILURE() << c.label << ": merged";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.label << ": " << e.what();
        }
    }
    // A report whose values do not fit its slice is refused with the place.
    nlohmann::ordered_json j = to_json(part, {});
    j["samples"][0]["a"]["columns"]["interstitials_shown"]["values"].erase(0);
    try {
        (void)comparison_from_json(j.dump(), "p.json");
        ADD_FAILURE() << "read";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("p.json:1:"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("expected an array of 4 values"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace adrelay::sim
