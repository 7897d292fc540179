#include "adrelay/sim/summary.h"

#include "adrelay/sim/runner.h"
#include "adrelay/sim/world.h"

#include <gtest/gtest.h>

namespace adrelay::sim {
namespace {

std::string summary_of(const Trace& trace, std::int64_t stopped_us) {
    RunSummary s;
    for (const TraceRecord& r : trace.records())
        s.see(r);
    return s.text(stopped_us);
}

// The built-in session, from its trace as the command prints it: every line
// says what the story did.
TEST(RunSummary, TellsTheDefaultSessionInAFewLines) {
    RunOptions options;
    options.keep_records = false;
    RunSummary summary;
    options.sink = [&summary](const TraceRecord& r) { summary.see(r); };
    const auto world =
        run_scenario(parse_scenario(default_scenario_text(), "default", all_classes()), all_classes(), options);
    EXPECT_EQ(summary.text(world->now_us()),
              "summary of the run\n"
              "  ended      at 116.000 s: process ended by the app\n"
              "  scenes     Start 0.000, Menu 15.000, Game 22.000, Menu 112.000\n"
              "  start-up   \"Load\" gone at 5.238 s under admob's interstitial; first interstitial at 5.238 s\n"
              "  waterfall  2 finds: ironsource 1, ogury 1\n"
              "  ads shown  admob interstitial 1, ironsource interstitial 1, ogury interstitial 1, ogury rewarded 1, "
              "pollfish survey 1, tapjoy wall 1, zanth_ads rewardedVideo 1\n"
              "  rewards    slot A: zanth_ads 1; slot B: ogury 1\n"
              "  payouts    offerwall: tapjoy 25; survey: pollfish 900\n");
}

// A payout is the value its state machine holds when the event comes, put
// down to the network heard last; a value set without the event pays
// nothing, and a variable of another object is no payout.
TEST(RunSummary, AddsPayoutsPerNetworkAndSaysWhatNeverHappened) {
    Trace trace; // keeps the texts, as a run's trace does
    const auto rec = [&trace](double seconds, std::string_view kind, std::string_view subject,
                              std::string_view details) {
        trace.add(World::to_us(seconds), kind, subject, details, 0);
    };
    rec(0, "scene", "Start", "loaded");
    rec(1, "callback", "ironsource", "offerwall_credited credits=10");
    rec(1, "var", "Reward14", "wallint=10");
    rec(1, "event", "Reward14", "wallevent");
    rec(2, "callback", "tapjoy", "earned coins amount=25");
    rec(2, "var", "Reward14", "wallint=25");
    rec(2, "event", "Reward14", "wallevent");
    rec(3, "callback", "ironsource", "offerwall_credited credits=5");
    rec(3, "var", "Reward14", "wallint=5");
    rec(3, "event", "Reward14", "wallevent");
    rec(4, "var", "Reward14", "wallint=99");
    rec(4, "var", "Reward7", "n=3");
    rec(5, "var", "CreateBanner", "wallint=7");
    rec(5, "event", "CreateBanner", "wallevent");
    rec(6, "drop", "callback", "zanth_ads show_result: no receiver");
    EXPECT_EQ(summary_of(trace, World::to_us(8)), "summary of the run\n"
                                                  "  ended      still running when stopped at 8.000 s\n"
                                                  "  scenes     Start 0.000\n"
                                                  "  start-up   \"Load\" never removed; no interstitial shown\n"
                                                  "  waterfall  nothing found\n"
                                                  "  ads shown  none\n"
                                                  "  rewards    none placed\n"
                                                  "  payouts    offerwall: ironsource 15, tapjoy 25\n"
                                                  "  dropped    1 (the trace's drop records)\n");
}

} // namespace
} // namespace adrelay::sim
