// The sessions figures of the policies and of revenue: read off the trace,
// exact over many sessions, in the report only when on.
#include "adrelay/sim/runner.h"
#include "adrelay/sim/sessions.h"

#include <gtest/gtest.h>

#include <string>

namespace adrelay::sim {
namespace {

// Hands records straight to the observer with no run behind them, so the figures rest on the kind,
// subject and details of each record alone.
TEST(PolicyObserver, ReadsTheLayersRecordsAndTheImpressions) {
    PolicyObserver o;
    const auto see = [&](std::string_view kind, std::string_view subject, std::string_view details) {
        o.see(TraceRecord{0, kind, subject, details, 0});
    };
    see("log", "", "timeout ogury interstitial after 5.000 s");
    // An answer that comes after its timeout is not counted as another one: ogury ends at 2, once
    // for its interstitial and once for its rewarded ad.
    see("log", "", "late ogury available: dropped");
    see("log", "", "timeout ogury rewarded after 5.000 s");
    see("log", "", "timeout admob banner after 8.000 s");
    see("log", "", "paced: 12.400 s since the last interstitial");
    see("log", "", "capped: 6 interstitials this session");
    see("log", "", "reward dropped: ironsource already paid for this show");
    see("impression", "admob", "interstitial ecpm=12.50");
    see("impression", "admob", "interstitial ecpm=0.07");
    see("impression", "tapjoy", "Interstitial ecpm=3.00");
    const PolicyFigures f = o.figures();
    EXPECT_EQ(f.timeouts, (std::map<std::string, std::uint64_t>{{"admob", 1}, {"ogury", 2}}));
    EXPECT_EQ(f.paced, 1u);
    EXPECT_EQ(f.capped, 1u);
    EXPECT_EQ(f.rewards_dropped, (std::map<std::string, std::uint64_t>{{"ironsource", 1}}));
    // An ecpm is a price per thousand impressions, so with two decimals one impression is worth a
    // whole number of hundred-thousandths: 12.50 gives 1250 units, 0.07 gives 7 and 3.00 gives
    // 300, together 1557. Whole units add up without rounding, and revenue_text turns the sum back
    // into 0.01557.
    EXPECT_EQ(o.revenue(), 1557);
    EXPECT_EQ(f.revenue_by_network.at("admob").impressions, 2u);
    EXPECT_EQ(f.revenue_by_network.at("admob").units, 1257);
    EXPECT_EQ(revenue_text(o.revenue()), "0.01557");
}

Scenario scenario(const std::string& text) { return parse_scenario(text, "s.json", all_classes()); }

// Runs n sessions on two threads, so the figures the tests check are also those of a merged run. n
// goes into the run and into the report, which then states the number that was run.
SessionsReport sweep(const Scenario& s, std::uint64_t n) {
    SessionsRun run;
    run.n = n;
    run.threads = 2;
    SessionsReport r;
    r.n = n;
    r.slices = {1};
    r.figures = run_sessions(s, all_classes(), run);
    return r;
}

TEST(PolicySessions, RevenuePerSessionIsExact) {
    // Every session shows AdMob's start-up interstitial, and then nothing:
    // 0.0125 each.
    const SessionsReport r = sweep(scenario(R"({"run_seconds": 20, "networks": {
        "ogury": {"interstitial": {"answer": "no_fill"}},
        "admob": {"interstitial": {"ecpm": 12.5}}}})"),
                                   50);
    const auto j = to_json(r);
    ASSERT_TRUE(j.contains("revenue"));
    const auto& per_session = j["revenue"]["per_session"];
    EXPECT_DOUBLE_EQ(per_session["mean"].get<double>(), 0.0125);
    for (const char* q : {"p50", "p90", "p99", "max"})
        EXPECT_DOUBLE_EQ(per_session[q].get<double>(), 0.0125) << q;
    // The keys are a session's revenue in units and the values the number of sessions that earned
    // it: 12.5 per thousand is 1250 units, 50 times over.
    EXPECT_EQ(per_session["counts"], nlohmann::ordered_json({{"1250", 50}}));
    EXPECT_EQ(j["revenue"]["per_network"]["admob"]["impressions"], 50);
    // 50 impressions at 0.0125 each make 0.625.
    EXPECT_DOUBLE_EQ(j["revenue"]["per_network"]["admob"]["total"].get<double>(), 0.625);
    EXPECT_FALSE(j.contains("timeouts"));
    EXPECT_NE(to_text(r).find("revenue per session  mean 0.01250  p50 0.01250"), std::string::npos) << to_text(r);
}

TEST(PolicySessions, EachFigureIsToldOnlyWhenItsPolicyIsOn) {
    const std::string networks = R"("networks": {"ogury": {"interstitial": {"answer": "never"}}})";
    const auto off = to_json(sweep(scenario("{\"run_seconds\": 20, " + networks + "}"), 4));
    for (const char* key : {"timeouts", "paced", "capped", "rewards_dropped", "revenue"})
        EXPECT_FALSE(off.contains(key)) << key;
    const auto on = to_json(sweep(scenario(R"({"run_seconds": 20, "policies": {
        "load_timeout_seconds": {"ogury": 5}, "interstitial_pacing_seconds": 30, "interstitials_per_session": 3,
        "one_reward_per_show": true}, )" + networks +
                                           "}"),
                                  4));
    // Ogury never answers, so its 5 s timeout passes once in each of the four sessions of 20 s.
    EXPECT_EQ(on["timeouts"], nlohmann::ordered_json({{"ogury", 4}}));
    // A policy that is on but had nothing to do is still told, as 0 or as an empty object; that is
    // what tells it apart from one that is off.
    EXPECT_EQ(on["paced"], 0);
    EXPECT_EQ(on["capped"], 0);
    EXPECT_EQ(on["rewards_dropped"], nlohmann::ordered_json::object());
    // No network here has an ecpm, and the policies alone do not bring the revenue figure in.
    EXPECT_FALSE(on.contains("revenue"));
}

TEST(PolicySessions, AReportReadBackIsTheSameReport) {
    SessionsReport r = sweep(scenario(R"({"run_seconds": 30, "policies": {"load_timeout_seconds": {"*": 2}},
        "networks": {"admob": {"interstitial": {"fill": 0.5, "ecpm": {"min": 1, "max": 30}}},
                     "ogury": {"interstitial": {"answer": "never"}}}})"),
                             40);
    // Comparing the dumped texts checks key order and number formatting as well as the values. The
    // drawn fill and price make the sessions differ, so more than one trivial count has to survive
    // the reading.
    const std::string text = to_json(r).dump();
    EXPECT_EQ(to_json(report_from_json(text, "r.json")).dump(), text);
}

} // namespace
} // namespace adrelay::sim
