/*
 * Feeds hand-written trace records to the invariant checker and compares the fault it reports with
 * the expected one. The checker is called once per record, in order, and remembers what earlier
 * records said; take() then hands over the fault as text, empty when there is none. The tables
 * therefore describe short histories, and each history gets a checker of its own. The tests cover
 * state records, the fate of callbacks, and the policies on time-outs, pacing and rewards, which
 * are switched on before the first record.
 */
#include "adrelay/sim/invariants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

// The owner and details of a state record.
struct State {
    // Becomes the record's subject; the loop supplies the time and the kind "state".
    const char* owner;
    // Pairs of key=value with a space between them, so one record can set several values.
    const char* details;
};

// A run of records and the fault the checker finds in it.
template <class Record> struct Case {
    // Names the case in the failure message.
    const char* what;
    // In the order the checker sees them, which is what gives them their meaning.
    std::vector<Record> records;
    const char* fault; // a part of the fault, or "" when none
};

// The empty string is found in every text, so a plain search would accept any fault for a case
// that wants none; that case is compared for equality instead.
void expect_fault(const std::string& fault, const char* wanted, const char* what) {
    if (*wanted == '\0')
        EXPECT_EQ(fault, "") << what;
    else
        EXPECT_NE(fault.find(wanted), std::string::npos) << what << ": " << fault;
}

TEST(InvariantChecker, JudgesStateRecords) {
    // Several cases differ only in the name of the flag: vunglefail may go up, down and up again,
    // while OguryRewardFail may be raised only once. The numbers are bounded too: 11 is too high
    // for fill and 3 for fillfirst, and fillfirst may go from 2 back to 1 but not back to 0.
    const Case<State> cases[] = {
        {"a full cycle of modes",
         {{"interstitial", "fill=3 fillfirst=1 fillmore=1"}, {"interstitial", "fill=0 fillfirst=2 fillmore=0"}},
         ""},
        {"fill out of range", {{"interstitial", "fill=11 fillfirst=0 fillmore=0"}}, "fill=11"},
        {"fillfirst out of range", {{"interstitial", "fill=0 fillfirst=3 fillmore=0"}}, "fillfirst=3"},
        {"back to start-up",
         {{"interstitial", "fill=0 fillfirst=1 fillmore=0"}, {"interstitial", "fill=0 fillfirst=0 fillmore=0"}},
         "back to 0"},
        {"a fallback flag set once", {{"OguryLoadreward", "OguryRewardFail=true"}}, ""},
        {"a start-up candidate raised, lowered and raised again",
         {{"Vungleload", "vunglefail=true"}, {"Vungleload", "vunglefail=false"}, {"Vungleload", "vunglefail=true"}},
         ""},
        {"a fallback flag raised again",
         {{"OguryLoadreward", "OguryRewardFail=true"},
          {"OguryLoadreward", "OguryRewardFail=false"},
          {"OguryLoadreward", "OguryRewardFail=true"}},
         "OguryLoadreward.OguryRewardFail"},
        {"the first banner source back",
         {{"AdMobBanner", "FB_Banner=false ADMOBBanner=true"}, {"AdMobBanner", "FB_Banner=true ADMOBBanner=true"}},
         "FB_Banner"},
        {"a flag that may toggle",
         {{"Vungleload", "vunglefail2=true"}, {"Vungleload", "vunglefail2=false"}, {"Vungleload", "vunglefail2=true"}},
         ""},
    };
    for (const auto& c : cases) {
        // A new checker for each case, as flags remembered from one history would count against
        // the next.
        InvariantChecker checker;
        // Each record has time 0, so these rules are judged by order alone.
        for (const State& s : c.records)
            checker({0, "state", s.owner, s.details});
        expect_fault(checker.take(), c.fault, c.what);
    }
}

// The record that follows a callback settles it. A drop accounts for it, while an unrelated log
// leaves it open and is a fault.
TEST(InvariantChecker, WantsEveryCallbackToTheLayerReceivedOrDropped) {
    InvariantChecker checker;
    checker({0, "callback", "admob", "interstitial_loaded"});
    checker({0, "drop", "callback", "admob interstitial_loaded: no receiver"});
    // The same checker goes on after this, with nothing left over from the first callback.
    EXPECT_EQ(checker.take(), "");
    checker({0, "callback", "admob", "interstitial_loaded"});
    checker({0, "log", "", "something else"});
    EXPECT_NE(checker.take().find("reached nobody"), std::string::npos);
}

// A record as a run writes it: time in milliseconds, depth, kind, subject, details.
struct Line {
    // Multiplied by 1000 when the record is built, as the trace counts in microseconds.
    std::int64_t ms;
    // 0 for what the loop starts itself, 1 for what happens inside it.
    int depth;
    const char* kind;
    const char* subject;
    const char* details;
};

TEST(InvariantChecker, JudgesThePoliciesByTheRecordsOfTheRun) {
    // A request of 5 s, then its answer or none, then the time-out.
    const std::vector<Line> asked = {
        {2000, 1, "sdk", "ogury", "load ad 1"},
        {2000, 1, "call", "Ogury_Interstitial/Ogury_Interstitial", "schedule load_timeout at 7.000"},
    };
    // The log is one level below the call that ran load_timeout, and names the network and the 5 s
    // that lie between 2 s and 7 s.
    const std::vector<Line> timed_out = {
        {7000, 0, "call", "Ogury_Interstitial/Ogury_Interstitial", "run load_timeout"},
        {7000, 1, "log", "", "timeout ogury interstitial after 5.000 s"},
    };
    // Joined after `asked`, this answers the request. Joined before it, it belongs to an earlier
    // request, although 3 s is later than 2 s: the place in the list decides.
    const std::vector<Line> answered = {
        {3000, 0, "callback", "ogury", "not_available ad 1"},
        {3000, 0, "callback-run", "Ogury_Interstitial/Ogury_Interstitial", "ogury not_available"},
    };
    // Puts the parts one after another as given and does not sort them by time.
    const auto join = [](std::initializer_list<std::vector<Line>> parts) {
        std::vector<Line> out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // A trigger's show at `ms`, and an interstitial's end with its close heard or not.
    const auto shown = [](std::int64_t ms) {
        return std::vector<Line>{{ms, 0, "message", "Interstitial_fillshow", "fill3"},
                                 {ms, 1, "sdk", "admob", "show_interstitial"},
                                 {ms, 1, "ad", "admob", "interstitial on screen"}};
    };
    // Both outcomes follow the callback with a record that accounts for it, a run or a drop, so
    // the rule that callbacks must not vanish stays quiet and only pacing is judged.
    const auto ended = [](std::int64_t ms, bool heard) {
        return std::vector<Line>{{ms, 0, "ad", "admob", "interstitial completed"},
                                 {ms, 0, "callback", "admob", "interstitial_closed"},
                                 heard ? Line{ms, 0, "callback-run", "AdMob_Interstitial/AdMobBannerInterstitial",
                                              "admob interstitial_closed"}
                                       : Line{ms, 0, "drop", "callback", "admob interstitial_closed: no receiver"}};
    };
    // The window of 30 s counts from the last end that was heard, or from the last show when the
    // end was dropped. An end heard at 15 s allows a show at 45 s, exactly 30 s later, but not at
    // 40 s, which is 25 s. With the end unheard, a show at 39 s is measured from the one at 10 s
    // and is 29 s after it. For rewards, the second one placed without another show is the fault.
    const Case<Line> cases[] = {
        {"a time-out of a request never answered", join({asked, timed_out}), ""},
        {"a time-out after an answer", join({asked, answered, timed_out}), "fired after its request was answered"},
        {"a time-out after an answer to an earlier request", join({answered, asked, timed_out}), ""},
        // A second object of the same name came: the first is labelled #1 from then on.
        {"a time-out of an asker since labelled apart from a namesake",
         join({answered,
               asked,
               {{7000, 0, "call", "Ogury_Interstitial#1/Ogury_Interstitial", "run load_timeout"},
                {7000, 1, "log", "", "timeout ogury interstitial after 5.000 s"}}}),
         ""},
        {"a trigger's show a window after the last", join({shown(10000), ended(15000, true), shown(45000)}), ""},
        {"a trigger's show inside the window after a heard end", join({shown(10000), ended(15000, true), shown(40000)}),
         "25.000 s after the last interstitial, inside the pacing window"},
        {"a trigger's show inside the window after the last show",
         join({shown(10000), ended(15000, false), shown(39000)}), "29.000 s after"},
        {"one reward per rewarded show",
         {{1000, 0, "sdk", "ironsource", "show_rewarded_video"}, {9000, 1, "create", "RewardA", ""}},
         ""},
        {"a second reward for one show",
         {{1000, 0, "sdk", "ironsource", "show_rewarded_video"},
          {9000, 1, "create", "RewardA", ""},
          {9500, 1, "create", "RewardB", ""}},
         "2 rewards placed for 1 rewarded ads shown"},
    };
    for (const auto& c : cases) {
        InvariantChecker checker;
        // Set before the first record, so that the whole history is judged under these policies.
        checker.set_policies(
            {.load_timeouts = true, .pacing = true, .one_reward_per_show = true, .pacing_seconds = 30});
        for (const Line& l : c.records)
            checker({l.ms * 1000, l.kind, l.subject, l.details, l.depth});
        // Taken once, after the last record, so a fault found anywhere in the history must still
        // be there at its end.
        expect_fault(checker.take(), c.fault, c.what);
    }
}

} // namespace
} // namespace adrelay::sim
